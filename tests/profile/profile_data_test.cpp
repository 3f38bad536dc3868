/*
 * Tests the profile classes against JSON files in a temporary folder that holds a small factory
 * profile. Each object is pointed at a factory path and a profile path. LoadActiveSection reads
 * section 0 of "Device", falling back to the factory section and writing it when the profile lacks
 * one. Getters read narrowed values from that cached section, setters change it in memory, and
 * Save writes it back under the profile's file lock. Damaged or hostile files are kept aside with
 * a notice, and failed saves leave the disk as it was.
 */
#include "profile/profile_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "profile/default_light.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// The check fails the current test and prints the text when the text does not parse; the function
// still returns whatever the parser left in value.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(text, value)) << text;
    return value;
}

// A profile folder with a small factory profile.
class ProfileFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The section carries "DPIStages" with "StageDPIs", so FactoryProfileProblem accepts it
        // for a mouse, as the last factory test checks.
        factorySection_ = Parse(R"({
            "LightInfo": {"SelectItem": 2, "Light": 4, "Speed": 1, "Red": 255},
            "KeyList": [{"Assignment": 1048832, "DefaultAssignment": 1048832}],
            "DPIStages": {"StageActive": 1, "StageDPIs": [{"StageActive": 1, "StageDPIX": 7}]}
        })");
        Json::Value factory;
        factory["Device"][0] = factorySection_;
        factory["profilename"] = "factory";
        WriteText(FactoryPath(), StyledJsonText(factory));
    }

    [[nodiscard]] std::string FactoryPath() const { return folder_ / "factory.Json"; }
    [[nodiscard]] std::string ProfilePath() const { return folder_ / "p.Json"; }

    // Writes text as the profile, points a fresh profile of the given type at both files and loads
    // section 0. The profile path is set before loading because Save writes there.
    template <typename Profile>
    Profile Loaded(const std::string& text) {
        WriteText(ProfilePath(), text);
        Profile profile;
        profile.SetDefaultPath(FactoryPath());
        profile.SetProfilePath(ProfilePath());
        profile.LoadActiveSection(ProfilePath());
        return profile;
    }

    TempFolder folder_;
    Json::Value factorySection_;
};

TEST_F(ProfileFiles, FirstLoadWritesExactlyTheStyledFactorySection) {
    CBasicProfiledata profile;
    profile.SetDefaultPath(FactoryPath());
    profile.SetProfilePath(ProfilePath());
    // The profile file does not exist yet, so the factory section is returned and written as the
    // profile's only section.
    EXPECT_EQ(profile.LoadActiveSection(ProfilePath()), factorySection_);
    Json::Value expected;
    expected["Device"][0] = factorySection_;
    EXPECT_EQ(ReadText(ProfilePath()), StyledJsonText(expected));

    // A file without a section is completed; what it held stays.
    WriteText(ProfilePath(), R"({"profilename": "Game", "Device": [null]})");
    profile.LoadActiveSection(ProfilePath());
    Json::Value completed = Parse(R"({"profilename": "Game"})");
    completed["Device"][0] = factorySection_;
    EXPECT_EQ(ReadText(ProfilePath()), StyledJsonText(completed));

    // With no factory profile either, nothing is written and getters give
    // their defaults.
    CMouseProfiledata bare;
    bare.SetDefaultPath(folder_ / "none.Json");
    EXPECT_TRUE(bare.LoadActiveSection(folder_ / "q.Json").isNull());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "q.Json"));
    EXPECT_EQ(bare.GetLightInfo(), LightSetting{});
    EXPECT_TRUE(bare.GetKeyList().empty());
    EXPECT_FALSE(bare.Save());
}

TEST_F(ProfileFiles, SaveKeepsUnknownMembersAndOtherElements) {
    const std::string original = R"({
        "profilename": "Game", "profileUUID": "2021_03_04_05_06_07_089", "extra": [1, {"a": 2}],
        "Device": [
            {"LightInfo": {"Red": 1}, "Future": {"x": 1},
             "KeyList": [{"Assignment": 1, "DefaultAssignment": 1048832, "Note": "keep"}]},
            {"second": true}
        ]
    })";
    // Save replaces only the members it knows in section 0. "Future", "Note", the root's "extra"
    // and the second element stay as they were read.
    auto profile = Loaded<CMouseProfiledata>(original);
    LightSetting light;
    light.red = 9;
    profile.SetLightInfo(light);
    std::vector<KeyListEntry> keys = profile.GetKeyList();
    keys[0].current.SetPacked(0x130100);
    // Defaults change in memory only; the file keeps "DefaultAssignment" 1048832.
    keys[0].defaults.SetPacked(0x200004);  // never written
    // The appended entry has no element in the file, so the saved element holds "Assignment"
    // alone, as expected["Device"][0]["KeyList"][1] shows.
    keys.push_back(keys[0]);               // a new element gets "Assignment" only
    profile.SetKeyList(keys);
    ASSERT_TRUE(profile.Save());

    Json::Value expected = Parse(original);
    Json::Value& section = expected["Device"][0];
    // SetLightInfo writes every light member, zeros included, not only the changed "Red".
    section["LightInfo"] = Parse(R"({"SelectItem": 0, "Light": 0, "Speed": 0, "Fx": 0,
        "MultiColor": 0, "Red": 9, "Green": 0, "Blue": 0, "ZZCCLedMode": 0, "CustomGroup": 0,
        "OldLedmode": 0})");
    section["KeyList"][0]["Assignment"] = 0x130100;
    section["KeyList"][1]["Assignment"] = 0x130100;
    EXPECT_EQ(ReadJsonFile(ProfilePath()), expected);

    // The other section goes to its own file and leaves the active one alone.
    const std::string otherPath = folder_ / "other.Json";
    WriteText(otherPath, original);
    // The other section is cached apart from the active one. Saving it touches only otherPath, and
    // the last check shows the active file unchanged.
    profile.LoadOtherSection(otherPath);
    std::vector<KeyListEntry> other = profile.GetOtherKeyList();
    other[0].current = other[0].defaults;
    profile.SetOtherKeyList(other);
    ASSERT_TRUE(profile.SaveOtherSectionTo(otherPath));
    // 1048832 is the stored "DefaultAssignment", copied into current above.
    EXPECT_EQ(json::Int(ReadJsonFile(otherPath)["Device"][0]["KeyList"][0]["Assignment"]), 1048832);
    EXPECT_EQ(ReadJsonFile(ProfilePath()), expected);
}

TEST_F(ProfileFiles, ReadsNarrowBoolReadAndDefaultValues) {
    auto profile = Loaded<CMouseProfiledata>(R"({"Device": [{
        "LightInfo": {"SelectItem": 300, "Light": 2.9, "Speed": "3", "Fx": true,
                      "MultiColor": 7, "Red": -1, "Green": null, "Blue": 5000000000,
                      "CustomGroup": [1], "OldLedmode": 1e300},
        "LightList": [null, {"LEDDirection": 2, "LEDMultiColor": 0.5, "red": 10}, 5],
        "KeyList": [{"Assignment": 1048832, "DefaultAssignment": 1049088},
                    {"Assignment": "x"}, 7],
        "SystemStages": {"DoubleClickTime": 70000, "MouseSpeed": 10, "ScorllPage": 1,
                         "WheelScorlllinse": {}},
        "CorrectInfo": [{"CorrectPixThresh": 3, "CorrectSelect": 1, "CorrectName": 5},
                        {"CorrectName": "Ä"}]
    }]})");

    const LightSetting light = profile.GetLightInfo();
    // 300 - 256 = 44: values are cut to the field's width, not clamped.
    EXPECT_EQ(light.mode, 44);       // 300 cut to a byte
    EXPECT_EQ(light.brightness, 2);  // cut toward zero
    // The string "3" is not converted and reads as 0.
    EXPECT_EQ(light.speed, 0);       // a text is not a number
    // The boolean true in "Fx" gives a direction of 1.
    EXPECT_EQ(light.direction, 1);
    EXPECT_EQ(light.multiColor, 1);  // bool-read
    // -1 cut to a byte gives 255.
    EXPECT_EQ(light.red, 255);
    EXPECT_EQ(light.green, 0);
    // Only the low byte of 0x12A05F200 survives, which is 0x00.
    EXPECT_EQ(light.blue, 0x00);  // 5000000000 = 0x12A05F200
    EXPECT_EQ(light.zzccLedMode, 0);
    // An array and 1e300 both read as 0 instead of throwing.
    EXPECT_EQ(light.customGroup, 0);
    EXPECT_EQ(light.previousMode, 0);

    // Elements that are null or not objects still take a slot, holding default settings, so
    // positions match the file.
    const std::vector<LightSetting> list = profile.GetLightList();
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0], LightSetting{});
    // "LEDDirection" 2 reads as 1 here, while effect files keep the same key's 2.
    EXPECT_EQ(list[1].direction, 1);  // bool-read here
    EXPECT_EQ(list[1].multiColor, 1);
    EXPECT_EQ(list[1].red, 10);
    // present is set for the element that was an object; null and 5 leave it at the default.
    EXPECT_EQ(list[1].present, 1);
    EXPECT_EQ(list[2], LightSetting{});

    const std::vector<KeyListEntry> keys = profile.GetKeyList();
    ASSERT_EQ(keys.size(), 3U);
    // 1048832 is 0x100100 and 1049088 is 0x100200: the packed value is the file's integer
    // unchanged.
    EXPECT_EQ(keys[0].current.Packed(), 0x100100U);
    EXPECT_EQ(keys[0].defaults.Packed(), 0x100200U);
    EXPECT_EQ(keys[2].current.entry.Get(), 2);
    EXPECT_EQ(keys[2].defaults.entry.Get(), 2);
    EXPECT_EQ(keys[1].current.Packed(), 0U);

    const MouseSystemSettings system = profile.GetMouseSystemSettings();
    // 70000 does not fit 16 bits and is kept as 70000 & 0xFFFF = 4464; the object in
    // "WheelScorlllinse" reads as 0.
    EXPECT_EQ(system, (MouseSystemSettings{70000 & 0xFFFF, 10, 0, 1, 0, 0}));

    const std::vector<CorrectionEntry> corrections = profile.GetCorrectionList();
    ASSERT_EQ(corrections.size(), 2U);
    // A number in "CorrectName" gives an empty name, and the non-ASCII name comes back as the same
    // UTF-8 text.
    EXPECT_EQ(corrections[0], (CorrectionEntry{3, 0, 1, ""}));
    EXPECT_EQ(corrections[1].name, "Ä");

    // Whole members of the wrong type read as defaults too.
    auto wrong = Loaded<CKeyboardProfiledata>(
        R"({"Device": [{"LightInfo": "abc", "KeyList": {"0": 1}, "AudioLightInfo": [1],
                        "SystemStages": 5, "CustomLightMode": "x"}]})");
    // Members of the wrong JSON type give the default struct, an empty list or 0 instead of a
    // partial read.
    EXPECT_EQ(wrong.GetLightInfo(), LightSetting{});
    EXPECT_TRUE(wrong.GetKeyList().empty());
    EXPECT_EQ(wrong.GetAudioLightInfo(), AudioLightSetting{});
    EXPECT_EQ(wrong.GetKeyboardSystemSettings(), KeyboardSystemSettings{});
    EXPECT_EQ(wrong.GetCustomLightGroup(), 0);
}

// Damaged files give the factory profile, throw nothing and are kept aside
// byte for byte; files that only hold odd values are used as they are.
TEST_F(ProfileFiles, HostileFilesGiveDefaultsAndAreKeptAside) {
    struct Case {
        const char* name;
        std::string text;
        bool keptAside;
    };
    // 5000 nested arrays; this case expects the file to be treated as damaged and kept aside.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const Case cases[] = {
        {"truncated", R"({"Device": [{"LightInfo": {"Red": 1)", true},
        {"empty", "", true},
        {"Device not an array", R"({"Device": {"0": {}}})", true},
        {"section not an object", R"({"Device": ["text"]})", true},
        {"root an array", R"([{"Device": []}])", true},
        {"nesting 5000 deep", R"({"Device": [{"LightInfo": )" + deep + "}]}", true},
        {"byte-order mark", "\xEF\xBB\xBF{\"Device\": [{\"LightInfo\": {\"Red\": 7}}]}", false},
        {"wrong member types", R"({"Device": [{"LightInfo": 5, "KeyList": "x"}]})", false},
    };
    for (const Case& c : cases) {
        test::NoticeRecorder notices;
        // Copies kept aside by earlier cases are removed so that each case counts only its own.
        for (const std::string& name : folder_.Names()) {
            if (name.find(".bad-") != std::string::npos) {
                std::filesystem::remove(folder_ / name);
            }
        }
        // profile and section live outside the no-throw block so the checks after it can use them.
        CKeyboardProfiledata profile;
        Json::Value section;
        EXPECT_NO_THROW({
            profile = Loaded<CKeyboardProfiledata>(c.text);
            section = profile.ActiveSection();
            profile.GetLightInfo();
            profile.GetKeyList();
            profile.GetCustomLightColors(0, 4);
        }) << c.name;
        std::vector<std::string> aside;
        for (const std::string& name : folder_.Names()) {
            // Kept-aside copies are named after the profile file followed by ".bad-" and a suffix.
            if (name.rfind("p.Json.bad-", 0) == 0) {
                aside.push_back(name);
            }
        }
        if (c.keptAside) {
            EXPECT_EQ(section, factorySection_) << c.name;
            ASSERT_EQ(aside.size(), 1U) << c.name;
            EXPECT_EQ(ReadText(folder_ / aside[0]), c.text) << c.name;
            EXPECT_EQ(notices.Count(kMessageFileKeptAside), 1U) << c.name;
            // On disk, the damaged profile is replaced by the factory section.
            EXPECT_EQ(ReadJsonFile(ProfilePath())["Device"][0], factorySection_) << c.name;
        } else {
            EXPECT_TRUE(aside.empty()) << c.name;
            EXPECT_TRUE(notices.notices.empty()) << c.name;
        }
    }
    // Loaded again to check the value read past the byte-order mark: 7 from "Red".
    auto bom = Loaded<CBasicProfiledata>(cases[6].text);
    EXPECT_EQ(bom.GetLightInfo().red, 7);

    // A 100 MB file is refused unread (it is sparse here).
    WriteText(ProfilePath(), "{}");
    // truncate extends "{}" to 104857600 bytes without writing them; the load refuses the file by
    // size and returns the factory section.
    ASSERT_EQ(::truncate(ProfilePath().c_str(), 100L * 1024 * 1024), 0);
    CBasicProfiledata huge;
    huge.SetDefaultPath(FactoryPath());
    EXPECT_EQ(huge.LoadActiveSection(ProfilePath()), factorySection_);
}

TEST_F(ProfileFiles, HugeIndexesSizeNothing) {
    // 4294967296000 does not fit 32 bits, and the group reads as 0 instead of a wrapped value.
    auto profile = Loaded<CKeyboardProfiledata>(R"({"Device": [{"CustomLightMode": {
        "CustomLightModeGroupIndex": 4294967296000,
        "LightColorInfo": [[{"Red": 1, "Green": 2, "Blue": 3, "Alpha": 4}]]}}]})");
    EXPECT_EQ(profile.GetCustomLightGroup(), 0);
    const Json::Value before = profile.ActiveSection();
    // An out-of-range group and count give a fixed 170 default colours and leave the section as it
    // was, as the check two lines down confirms.
    EXPECT_EQ(profile.GetCustomLightColors(INT_MAX, 1000000), std::vector<LightColour>(170));
    // Group 16 and group -1 are refused with false.
    EXPECT_FALSE(profile.SetCustomLightColors(std::vector<LightColour>(3), 16));
    EXPECT_FALSE(profile.SetCustomLightGroup(-1));
    EXPECT_EQ(profile.ActiveSection(), before);
    EXPECT_EQ(profile.GetCustomLightColors(0, 1)[0], (LightColour{1, 2, 3, 4}));
}

TEST_F(ProfileFiles, DpiStagesReadOverTheCache) {
    auto mouse = Loaded<CMouseProfiledata>(R"({"Device": [{"DPIStages": {"StageActive": 3,
        "StageDPIs": [{"StageDPIX": 1}, {"StageDPIX": 2}, {"StageDPIX": 3}, {"StageDPIX": 4},
                      {"StageDPIX": 5}, {"StageDPIX": 6}]}}]})");
    std::vector<DpiStage> five = mouse.GetDpiStages();
    // The file has six stages, but only kMaxDpiStages are read.
    ASSERT_EQ(five.size(), kMaxDpiStages);  // the sixth is beyond the device's stages
    EXPECT_EQ(mouse.GetActiveDpiStage(), 3);

    // Three stages from the file over five cached: five, the first three new.
    WriteText(ProfilePath(), R"({"Device": [{"DPIStages": {"StageActive": 9,
        "StageDPIs": [{"StageDPIX": 70000, "StageDPIY": 9, "StageXY": 1,
                       "StageColorR": 255}, {}, {}]}}]})");
    // Reading merges over the cache: the file's three stages replace the first three, and the
    // cached fourth and fifth remain.
    mouse.LoadActiveSection(ProfilePath());
    const std::vector<DpiStage> read = mouse.GetDpiStages();
    ASSERT_EQ(read.size(), 5U);
    // 70000 & 0xFFFF = 4464: the DPI is kept in 16 bits.
    EXPECT_EQ(read[0].dpiX.Get(), 70000 & 0xFFFF);
    EXPECT_EQ(read[0].dpiY.Get(), 9);
    EXPECT_EQ(read[0].xy, 1);
    EXPECT_EQ(read[0].red, 255);
    // An empty stage object reads as zero, not as the cached value 2.
    EXPECT_EQ(read[1].dpiX.Get(), 0);
    EXPECT_EQ(read[3].dpiX.Get(), 4);
    EXPECT_EQ(read[4].dpiX.Get(), 5);
    // StageActive 9 names no stage, so the active stage reads as 0.
    EXPECT_EQ(mouse.GetActiveDpiStage(), 0);  // 9 is no stage

    // Without "DPIStages" the cache stays.
    WriteText(ProfilePath(), R"({"Device": [{"LightInfo": {}}]})");
    mouse.LoadActiveSection(ProfilePath());
    EXPECT_EQ(mouse.GetDpiStages(), read);

    // Writing sets all seven members of every cached stage.
    mouse.SetDpiStages(read);
    // With five stages, 4 is the last valid index and 5 is refused.
    EXPECT_TRUE(mouse.SetActiveDpiStage(4));
    EXPECT_FALSE(mouse.SetActiveDpiStage(5));
    const Json::Value& stage = mouse.ActiveSection()["DPIStages"]["StageDPIs"][4];
    // Every written stage gets all seven members, even when the file never had them.
    EXPECT_EQ(stage.getMemberNames().size(), 7U);
    EXPECT_EQ(json::Int(stage["StageDPIX"]), 5);
    EXPECT_EQ(json::Int(mouse.ActiveSection()["DPIStages"]["StageActive"]), 4);
}

TEST_F(ProfileFiles, CustomColoursNeverStoredAreWrittenAsZeros) {
    auto keyboard = Loaded<CKeyboardProfiledata>(R"({"Device": [{"CustomLightMode": {
        "LightColorInfo": [[{"Red": 1, "Green": 2, "Blue": 3, "Alpha": 4}, null, 7]]}}]})");
    // Group 2 was never stored. Reading it writes three zero colours into the section, so Save
    // stores them.
    EXPECT_EQ(keyboard.GetCustomLightColors(2, 3), std::vector<LightColour>(3));
    const Json::Value& stored = keyboard.ActiveSection()["CustomLightMode"]["LightColorInfo"];
    ASSERT_EQ(stored[2].size(), 3U);
    EXPECT_EQ(stored[2][1], Parse(R"({"Red": 0, "Green": 0, "Blue": 0, "Alpha": 0})"));

    // Position by position within a stored group.
    const std::vector<LightColour> group0 = keyboard.GetCustomLightColors(0, 4);
    EXPECT_EQ(group0[0], (LightColour{1, 2, 3, 4}));
    EXPECT_EQ(group0[1], LightColour{});
    EXPECT_TRUE(stored[0][1].isObject());
    EXPECT_TRUE(stored[0][2].isObject());  // a wrong-typed element is replaced
    EXPECT_EQ(stored[0].size(), 4U);

    // The zero group created by the getter reaches the file.
    ASSERT_TRUE(keyboard.Save());
    EXPECT_EQ(ReadJsonFile(ProfilePath())["Device"][0]["CustomLightMode"]["LightColorInfo"][2],
              stored[2]);
}

TEST_F(ProfileFiles, HeadsetEqualiserSlots) {
    auto headset = Loaded<CHs6533Profiledata>(R"({"Device": [{
        "EQHzValueInfo": [null, [{"value": 1}, {"value": -2}], null, "x"],
        "CustomEQNameInfo": [{"Name": "Bass"}, {"Name": 3}],
        "SystemSetStages": {"CustomEqSeletIndex": -1, "EqType": 13, "MicInValue": 3000000000}
    }]})");
    const Json::Value before = headset.ActiveSection();
    // Slot 13 is out of range: the getter returns nothing and the setter changes nothing.
    EXPECT_TRUE(headset.GetEqValues(13).empty());
    headset.SetEqValues(13, std::vector<int>(10, 5));
    EXPECT_EQ(headset.ActiveSection(), before);

    const std::vector<int> slot1 = {1, -2, 0, 0, 0, 0, 0, 0, 0, 0};
    // Indexes 0, 20 and -4 all return the values held at position 1, padded to ten with zeros, and
    // the section is left unchanged.
    EXPECT_EQ(headset.GetEqValues(0), slot1);
    EXPECT_EQ(headset.GetEqValues(20), slot1);
    EXPECT_EQ(headset.GetEqValues(-4), slot1);
    EXPECT_EQ(headset.ActiveSection(), before);  // read where stored

    // The string at position 3 is replaced in the section by ten zeros.
    EXPECT_EQ(headset.GetEqValues(3), std::vector<int>(10, 0));  // "x" is replaced
    EXPECT_EQ(headset.ActiveSection()["EQHzValueInfo"][3].size(), 10U);
    headset.SetEqValues(12, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(headset.GetEqValues(12), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // An index equal to kMaxCustomEqualisers gives no values.
    EXPECT_TRUE(headset.GetCustomEqValues(kMaxCustomEqualisers).empty());
    // A number in "Name" reads as an empty name.
    EXPECT_EQ(headset.GetCustomEqNames(), (std::vector<std::string>{"Bass", ""}));
    // Setting one name replaces the whole list.
    headset.SetCustomEqNames(std::vector<std::string>{"Voice"});
    EXPECT_EQ(headset.GetCustomEqNames(), std::vector<std::string>{"Voice"});

    const HeadsetSettings settings = headset.GetHeadsetSettings();
    // Position 2 holds "EqType", 3 holds "CustomEqSeletIndex" and 5 holds "MicInValue"; 3000000000
    // wraps to a negative int32.
    EXPECT_EQ(settings[2], 13);
    EXPECT_EQ(settings[3], -1);
    EXPECT_EQ(settings[5], static_cast<int32_t>(3000000000U));
}

TEST_F(ProfileFiles, EffectStepsComeFromTheProfileFolderOnly) {
    auto profile = Loaded<CBasicProfiledata>(R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})");
    // Light config entries name effect files by "Guid": "../a" points outside the folder, and "fx"
    // names the fx.light beside it.
    const std::string config = folder_ / "zentor_light.config";
    WriteText(config, R"({"LightInfo": [[{"LightName": "a", "Guid": "../a"},
                                         {"LightName": "b", "Guid": "fx"}]]})");
    WriteText(folder_ / "fx.light", R"({"LEDEffectList": [
        {"LEDREGMode": 3, "LEDDirection": 2, "LEDMultiColor": 2, "red": 300, "Time": 1500,
         "Cyle": -1}]})");
    profile.SetLightConfigPath(config);
    profile.LoadLightConfig(config);
    EXPECT_TRUE(profile.GetEffectSteps().empty());  // no mode read yet: entry 0, "../a"

    // GetLightInfo also records mode 1, which picks the entry whose "Guid" is "fx".
    profile.GetLightInfo();  // mode 1
    const std::vector<EffectStep> steps = profile.GetEffectSteps();
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].mode, 3);
    EXPECT_EQ(steps[0].direction, 2);  // not bool-read in effect files
    EXPECT_EQ(steps[0].multiColor, 2);
    // 300 cut to a byte is 44, as for profile colours.
    EXPECT_EQ(steps[0].red, 44);
    EXPECT_EQ(steps[0].time, 1500);
    EXPECT_EQ(steps[0].cycle, -1);

    // A relative configuration path never reaches the current folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    CBasicProfiledata relative;
    relative.SetLightConfigPath("zentor_light.config");
    relative.LoadLightConfig("zentor_light.config");
    relative.SetLightInfo(LightSetting{1});
    EXPECT_TRUE(relative.GetEffectSteps().empty());
    // Restores the working folder so that later tests run where they started.
    std::filesystem::current_path(cwd);
}

TEST_F(ProfileFiles, FailedAndUnsafeSavesChangeNothing) {
    test::NoticeRecorder notices;
    // Never loaded: refused.
    WriteText(ProfilePath(), R"({"Device": [{"LightInfo": {"Red": 1}}]})");
    CBasicProfiledata unloaded;
    unloaded.SetProfilePath(ProfilePath());
    unloaded.SetLightInfo(LightSetting{});
    EXPECT_FALSE(unloaded.Save());
    // "Red" is still 1, so the refused save wrote nothing.
    EXPECT_EQ(json::Int(ReadJsonFile(ProfilePath())["Device"][0]["LightInfo"]["Red"]), 1);

    // The folder is gone when the write happens: reported, false.
    auto profile = Loaded<CBasicProfiledata>(R"({"Device": [{}]})");
    const std::string moved = folder_ / "moved";
    std::filesystem::create_directory(moved);
    // "sub" does not exist under moved, so the write fails and the notice names that exact path.
    const std::string elsewhere = moved + "/sub/p.Json";
    profile.SetProfilePath(elsewhere);
    EXPECT_FALSE(profile.Save());
    EXPECT_EQ(notices.Count(kMessageFileWriteFailed), 1U);
    EXPECT_EQ(notices.notices.back().path, elsewhere);

    // A profile path that cannot be read is left alone: the factory section
    // is used in memory and nothing is written.
    std::filesystem::create_directory(folder_ / "dir.Json");
    CBasicProfiledata blocked;
    blocked.SetDefaultPath(FactoryPath());
    EXPECT_EQ(blocked.LoadActiveSection(folder_ / "dir.Json"), factorySection_);
    EXPECT_EQ(notices.Count(kMessageFileUnreadable), 1U);
    blocked.SetProfilePath(folder_ / "dir.Json");
    EXPECT_FALSE(blocked.Save());
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "dir.Json"));
}

// A factory profile without a usable section for the device makes no
// profile: nothing is written, the user is told, and a later Save refuses.
TEST_F(ProfileFiles, AFactoryProfileWithoutAUsableSectionMakesNoProfile) {
    struct Case {
        const char* factory;
        const char* says;
    };
    const Case cases[] = {
        {R"({"Device": {"a": 1}})", "its \"Device\" is not an array"},
        {R"({"Device": [3]})", "its \"Device\" has no section 0"},
        {R"({"Device": [{"a": 1}]})", "no \"DPIStages\" with \"StageDPIs\""},
        {R"({"Device": [{"DPIStages": {"StageDPIs": []}}]})", "no \"DPIStages\""},
        {R"({"Device": [{"DPIStages": {"StageDPIs": [{}, 7]}}]})", "no \"DPIStages\""},
        {R"({"Device": [{"DPIStages": {"StageDPIs": [{)", "does not parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factory);
        WriteText(FactoryPath(), c.factory);
        std::filesystem::remove(ProfilePath());
        test::NoticeRecorder notices;
        CMouseProfiledata mouse;
        mouse.SetDefaultPath(FactoryPath());
        mouse.SetProfilePath(ProfilePath());
        // The profile is removed on each pass, so the load must turn to the factory profile and
        // find it unusable.
        EXPECT_TRUE(mouse.LoadActiveSection(ProfilePath()).isNull());
        ASSERT_EQ(notices.Count(kMessageFileUnreadable), 1U);
        EXPECT_EQ(notices.notices[0].path, FactoryPath());
        EXPECT_NE(notices.notices[0].detail.find(c.says), std::string::npos)
            << notices.notices[0].detail;
        // The damaged factory profile is neither kept aside nor rewritten.
        EXPECT_EQ(ReadText(FactoryPath()), c.factory);
        // What the setters leave in memory never reaches the disk.
        mouse.SetDpiStages(mouse.GetDpiStages());
        mouse.SetLightInfo(LightSetting{});
        EXPECT_FALSE(mouse.Save());
        EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
    }
    // Other device types need a section object only; the fixture's factory
    // and the shipped one serve the mouse.
    EXPECT_EQ(FactoryProfileProblem(Parse(R"({"Device": [{"a": 1}]})"), "keyboard", 0), "");
    EXPECT_EQ(FactoryProfileProblem(Parse(R"({"Device": [{"a": 1}]})"), "", 0), "");
    Json::Value factory;
    factory["Device"][0] = factorySection_;
    EXPECT_EQ(FactoryProfileProblem(factory, "mouse", 0), "");
    EXPECT_EQ(
        FactoryProfileProblem(ReadJsonFile(std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/mouse.Json"),
                              "mouse", 0),
        "");
}

// While another holder has the profile's lock, a save waits, then fails
// with "in use" and leaves the file as it was; once let go, it succeeds.
TEST_F(ProfileFiles, SavesTakeTheProfilesLockAndGiveUpWhenItStaysHeld) {
    using namespace std::chrono_literals;
    auto profile = Loaded<CMouseProfiledata>(R"({"Device": [{"LightInfo": {"Red": 1}}]})");
    const std::string before = ReadText(ProfilePath());
    // Loading created a lock file beside the profile, named with a leading dot and ".lock".
    EXPECT_TRUE(std::filesystem::exists(folder_ / ".p.Json.lock"));
    // Shortens how long a save waits for the lock so the failing save returns quickly; it is set
    // back to 5000ms below.
    platform::SetFileLockWait(100ms);
    std::promise<void> release;
    std::promise<bool> taken;
    // The holder takes the lock on another thread and keeps it until release is set; taken reports
    // whether it got the lock.
    std::thread holder([&] {
        std::optional<platform::CFileLock> lock =
            platform::CFileLock::Acquire(ProfilePath(), nullptr, nullptr);
        taken.set_value(lock.has_value());
        release.get_future().wait();
    });
    ASSERT_TRUE(taken.get_future().get());
    {
        test::NoticeRecorder notices;
        LightSetting light{};
        light.red = 9;
        profile.SetLightInfo(light);
        EXPECT_FALSE(profile.Save());
        ASSERT_EQ(notices.Count(kMessageFileWriteFailed), 1U);
        EXPECT_EQ(notices.notices[0].detail, "the profile is in use by another program");
        EXPECT_EQ(ReadText(ProfilePath()), before);
        CMouseProfiledata other;
        other.SetDefaultPath(FactoryPath());
        // A load while the lock is held also fails: it returns null and reports the file as
        // unreadable instead of using the factory section.
        EXPECT_TRUE(other.LoadActiveSection(ProfilePath()).isNull());
        EXPECT_EQ(notices.Count(kMessageFileUnreadable), 1U);
    }
    release.set_value();
    holder.join();
    platform::SetFileLockWait(5000ms);
    // Once the lock is let go, the same profile's save succeeds and writes the changed colour.
    EXPECT_TRUE(profile.Save());
    EXPECT_EQ(json::Int(ReadJsonFile(ProfilePath())["Device"][0]["LightInfo"]["Red"]), 9);
}

// The light mode list is factory data: a damaged one is reported and read
// as nothing, and stays where it is.
TEST_F(ProfileFiles, ADamagedLightModeListIsReported) {
    const std::string path = folder_ / kDefaultLightFileName;
    const struct {
        const char* text;
        const char* says;  // nothing: loads
    } cases[] = {
        {R"({"DefaultLightName": [[{"LightName": "a", "value": 3}]]})", nullptr},
        {R"({"DefaultLightName": [[{"LightName": "a", )", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"DefaultLightName": 3})", "its \"DefaultLightName\" is not an array"},
        {R"({"DefaultLightName": [], "AreaLightName": {}})", "\"AreaLightName\" is not an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::NoticeRecorder notices;
        WriteText(path, c.text);
        // On damage, LoadDefaultLight returns null and sends a notice, and the file stays where it
        // is.
        const Json::Value document = LoadDefaultLight(path);
        if (c.says == nullptr) {
            // The first mode of group 0 reads with value 3.
            EXPECT_EQ(ReadDefaultLightNames(document, 0).at(0).value, 3);
            EXPECT_TRUE(notices.notices.empty());
            continue;
        }
        EXPECT_TRUE(document.isNull());
        ASSERT_EQ(notices.Count(kMessageFileUnreadable), 1U);
        EXPECT_NE(notices.notices[0].detail.find(c.says), std::string::npos)
            << notices.notices[0].detail;
        EXPECT_EQ(ReadText(path), c.text);
    }
    // A missing list is not a damaged one.
    test::NoticeRecorder notices;
    EXPECT_TRUE(LoadDefaultLight(folder_ / "none.json").isNull());
    EXPECT_TRUE(notices.notices.empty());
}

}  // namespace
}  // namespace vextar
