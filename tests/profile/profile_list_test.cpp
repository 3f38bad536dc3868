/*
 * Tests ProfileListFile, which keeps a profile list in a folder and makes the first profile from a
 * factory profile. When the list is missing, damaged or empty, Init adopts unlisted profile files
 * or makes "profile1" from the factory. It then writes the profile and the list, and its Status
 * tells which path was taken. Damaged lists are kept aside with a notice, and nothing is written
 * without a usable factory profile.
 */
#include "profile/profile_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

class ProfileListFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory profile sits in its own folder so that the profile folder starts empty.
        WriteText(factory_ / "mouse.Json",
                  R"({"Device": [{"LightInfo": {"Red": 5}}], "profilename": "factory"})");
    }
    // Each call makes a new object over the same folders, so a later Init reads what an earlier
    // one wrote.
    ProfileListFile List() { return ProfileListFile(folder_.Path(), factory_ / "mouse.Json"); }

    TempFolder folder_;
    TempFolder factory_;
};

TEST_F(ProfileListFiles, FirstUseMakesProfile1FromTheFactoryProfile) {
    ProfileListFile list = List();
    ASSERT_EQ(list.Init(), ProfileListFile::Status::Created);
    ASSERT_EQ(list.Entries().size(), 1U);
    EXPECT_EQ(list.Entries()[0].name, "profile1");
    EXPECT_EQ(list.Selected(), 0);
    const std::string id = list.Entries()[0].id;
    // A profile's file name is its id followed by ".Json".
    EXPECT_EQ(list.ProfilePathAt(0), folder_ / (id + ".Json"));

    const Json::Value profile = ReadJsonFile(list.ProfilePathAt(0));
    EXPECT_EQ(json::String(profile["profilename"]), "profile1");
    EXPECT_EQ(json::String(profile["profileUUID"]), id);
    EXPECT_EQ(json::Int(profile["Device"][0]["LightInfo"]["Red"]), 5);

    const Json::Value stored = ReadJsonFile(list.ListPath());
    EXPECT_EQ(stored["profilelist"][0], ([&] {
                  Json::Value e;
                  e["profilename"] = "profile1";
                  e["profileUUID"] = id;
                  e["profileislink"] = 0;
                  e["profilelinkmame"] = "";
                  return e;
              }()));
    EXPECT_EQ(json::Int(stored["profileselect"]), 0);

    // Later uses read what is there.
    const std::vector<std::string> before = folder_.Names();
    ProfileListFile again = List();
    EXPECT_EQ(again.Init(), ProfileListFile::Status::Ok);
    EXPECT_EQ(again.Entries()[0].id, id);
    // Init on an existing list creates no files.
    EXPECT_EQ(folder_.Names(), before);
}

TEST_F(ProfileListFiles, DamagedListIsKeptAsideAndOddEntriesAreNotUsed) {
    test::NoticeRecorder notices;
    WriteText(folder_ / kProfileListFileName, R"({"profilelist": [{"profilename": "A", )");
    // "{}" has no name or id, so old.Json is not adopted and is left untouched.
    WriteText(folder_ / "old.Json", "{}");
    ProfileListFile list = List();
    ASSERT_EQ(list.Init(), ProfileListFile::Status::Created);
    EXPECT_EQ(notices.Count(kMessageFileKeptAside), 1U);
    EXPECT_EQ(ReadText(notices.notices[0].detail), R"({"profilelist": [{"profilename": "A", )");
    EXPECT_EQ(ReadText(folder_ / "old.Json"), "{}");

    WriteText(folder_ / kProfileListFileName, R"({"profileselect": 7, "keep": 1, "profilelist": [
        {"profilename": "A", "profileUUID": "../../etc/passwd"},
        {"profilename": "B", "profileUUID": "2021_01_01_00_00_00_000"}, 3]})");
    ProfileListFile odd = List();
    // Read parses the list without creating anything; odd entries stay in the list but get no
    // path.
    ASSERT_EQ(odd.Read(), ProfileListFile::Status::Ok);
    ASSERT_EQ(odd.Entries().size(), 3U);
    // 7 is past the three entries, so the selection falls back to 0.
    EXPECT_EQ(odd.Selected(), 0);  // 7 is no profile
    EXPECT_EQ(odd.ProfilePathAt(0), "");
    // The id with path parts gives an empty path, and ProfilePaths skips it along with the number
    // 3.
    EXPECT_EQ(odd.ProfilePaths(),
              std::vector<std::string>{folder_ / "2021_01_01_00_00_00_000.Json"});

    // A list without profiles gets its first one; its other members stay.
    WriteText(folder_ / kProfileListFileName, R"({"profilelist": [], "keep": 1})");
    ASSERT_EQ(List().Init(), ProfileListFile::Status::Created);
    EXPECT_EQ(json::Int(ReadJsonFile(folder_ / kProfileListFileName)["keep"]), 1);
}

TEST_F(ProfileListFiles, WithoutAFactoryProfileNothingIsWritten) {
    ProfileListFile list(folder_.Path(), factory_ / "none.Json");
    EXPECT_EQ(list.Init(), ProfileListFile::Status::NoFactoryProfile);
    // Lock files are not counted.
    EXPECT_TRUE(folder_.NamesButLocks().empty());
    // -1 means that no profile is selected.
    EXPECT_EQ(list.Selected(), -1);
}

// The list is made but its first profile is not (the factory profile has
// no usable mouse section): nothing is written.
TEST_F(ProfileListFiles, ADamagedFactoryProfileMakesNoList) {
    for (const char* factory : {R"({"Device": {"a": 1}})", R"({"Device": [{"a": 1}]})",
                                R"({"Device": [{"DPIStages": {"StageDPIs": [1]}}]})"}) {
        SCOPED_TRACE(factory);
        WriteText(factory_ / "mouse.Json", factory);
        test::NoticeRecorder notices;
        // The third argument names the device, so the factory section is checked as a mouse
        // section.
        ProfileListFile list(folder_.Path(), factory_ / "mouse.Json", "mouse");
        EXPECT_EQ(list.Init(), ProfileListFile::Status::NoFactoryProfile);
        EXPECT_EQ(notices.Count(kMessageFileUnreadable), 1U);
        EXPECT_TRUE(folder_.NamesButLocks().empty());
    }
}

// Profile files that no list names (a run killed between its first profile
// and the list, a list kept aside) are adopted when they carry a text name
// and their own identifier; no other profile is made.
TEST_F(ProfileListFiles, UnlistedProfilesAreAdoptedInsteadOfMakingAnother) {
    ProfileListFile first = List();
    ASSERT_EQ(first.Init(), ProfileListFile::Status::Created);
    const std::string id = first.Entries()[0].id;
    std::filesystem::remove(first.ListPath());  // killed before the list was written
    const struct {
        const char* file;
        const char* text;
    } refused[] = {
        {"other.Json", R"({"profilename": "P", "profileUUID": "another"})"},
        {"number.Json", R"({"profilename": 3, "profileUUID": "number"})"},
        {"blank.Json", R"({"profilename": "", "profileUUID": "blank"})"},
        {"id.Json", R"({"profilename": "P", "profileUUID": 7})"},
        {"device.Json", R"({"profilename": "P", "profileUUID": "device", "Device": 1})"},
        {"cut.Json", R"({"profilename": "P", "profileUUID": "cut")"},
        {"dir.Json", nullptr},
    };
    for (const auto& r : refused) {
        if (r.text == nullptr) {
            std::filesystem::create_directory(folder_ / r.file);
        } else {
            WriteText(folder_ / r.file, r.text);
        }
    }
    const std::vector<std::string> before = folder_.NamesButLocks();

    ProfileListFile again = List();
    ASSERT_EQ(again.Init(), ProfileListFile::Status::Created);
    ASSERT_EQ(again.Entries().size(), 1U);
    EXPECT_EQ(again.Entries()[0].id, id);
    EXPECT_EQ(again.Entries()[0].name, "profile1");
    EXPECT_EQ(again.Selected(), 0);
    std::vector<std::string> after = folder_.NamesButLocks();
    // The list file itself is the only new name in the folder.
    std::erase(after, std::string(kProfileListFileName));
    EXPECT_EQ(after, before);  // no new profile, nothing moved
    EXPECT_EQ(json::String(ReadJsonFile(again.ListPath())["profilelist"][0]["profileUUID"]), id);

    // Several are adopted in file name order.
    std::filesystem::remove(again.ListPath());
    // "0001.Json" sorts before profile1's id, so "Early" comes first.
    WriteText(folder_ / "0001.Json", R"({"profilename": "Early", "profileUUID": "0001"})");
    ProfileListFile both = List();
    ASSERT_EQ(both.Init(), ProfileListFile::Status::Created);
    ASSERT_EQ(both.Entries().size(), 2U);
    EXPECT_EQ(both.Entries()[0].name, "Early");
    EXPECT_EQ(both.Entries()[1].id, id);
}

// A list whose identifier is not text was not written by us: it is kept
// aside and made again, from the profiles the folder holds.
TEST_F(ProfileListFiles, AListWhoseIdentifierIsNotTextIsKeptAsideAndRebuilt) {
    WriteText(folder_ / "2021_01_01_00_00_00_000.Json",
              R"({"profilename": "Mine", "profileUUID": "2021_01_01_00_00_00_000",
                  "Device": [{"LightInfo": {"Red": 9}}]})");
    // None of these is a string: a number, null, an object, an array and a boolean.
    for (const char* id : {"2021", "null", "{}", "[\"a\"]", "true"}) {
        SCOPED_TRACE(id);
        const std::string text =
            std::string(
                R"({"profileselect": 0, "profilelist": [{"profilename": "A", "profileUUID": )") +
            id + "}]}";
        WriteText(folder_ / kProfileListFileName, text);
        // IsProfileListDocument rejects a list whose entry id is not text.
        EXPECT_FALSE(IsProfileListDocument(ReadJsonFile(folder_ / kProfileListFileName)));
        test::NoticeRecorder notices;
        ProfileListFile list = List();
        ASSERT_EQ(list.Init(), ProfileListFile::Status::Created);
        ASSERT_EQ(notices.Count(kMessageFileKeptAside), 1U);
        EXPECT_EQ(ReadText(notices.notices[0].detail), text);
        ASSERT_EQ(list.Entries().size(), 1U);
        EXPECT_EQ(list.Entries()[0].name, "Mine");
        // The rebuilt list adopts the existing profile under its own id.
        EXPECT_EQ(list.ProfilePathAt(0), folder_ / "2021_01_01_00_00_00_000.Json");
    }
}

}  // namespace
}  // namespace vextar
