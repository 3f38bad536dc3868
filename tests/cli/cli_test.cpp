/*
 * Exercises the vextarctl command line end to end by calling its Run entry point in-process and
 * checking the exit status, standard output and error text of each run. Device commands use
 * simulated devices chosen with --simulate; giving the same --sim-state folder to several runs
 * keeps one device's stored bytes between them, and the read command prints those bytes as a
 * fingerprint of what was last sent. The VextarctlSettings fixture points the profile paths at a
 * fresh temporary data root and at the factory data in the source tree, and clears both after each
 * test. One test forks the built vextarctl binary so that two real processes race, and another
 * holds a profile's file lock from a thread while a run tries to write.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/paths.h"
#include "profile/profile_list.h"
#include "support/runtime_folder.h"
#include "support/settings_files.h"

namespace vextar::cli {
namespace {

// Result of one in-process run: the value Run returned, plus everything it wrote to its output and
// error streams.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command with fresh string streams, so no output leaks between calls, and returns the
// status with both captured texts.
Outcome RunCli(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = Run(args, out, err);
    return {status, out.str(), err.str()};
}

std::string DataFile(const std::string& name) {
    // VEXTAR_TEST_DATA comes from the build; descriptor samples live under its hid folder.
    return std::string(VEXTAR_TEST_DATA) + "/hid/" + name;
}

// Each descriptor line gives the collection's usage page and usage, its report IDs ("none" when
// the descriptor uses none) and its input, output and feature report sizes.
TEST(VextarctlHidDescribe, PrintsOneLinePerCollection) {
    const Outcome r = RunCli({"hid-describe", DataFile("command_interface.bin")});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(
        r.out,
        "collection 1 usage_page=0x0001 usage=0x0006 report_ids=1 input=9 output=0 feature=0\n"
        "collection 2 usage_page=0x0001 usage=0x0080 report_ids=2 input=2 output=0 feature=0\n"
        "collection 3 usage_page=0x000c usage=0x0001 report_ids=3 input=3 output=0 feature=0\n"
        "collection 4 usage_page=0xff1c usage=0x0092 report_ids=4 input=64 output=64 "
        "feature=0\n");
    const Outcome mouse = RunCli({"hid-describe", DataFile("boot_mouse.bin")});
    EXPECT_EQ(mouse.out,
              "collection 1 usage_page=0x0001 usage=0x0002 report_ids=none input=5 output=0 "
              "feature=0\n");
    const Outcome headset = RunCli({"hid-describe", DataFile("headset.bin")});
    // Only a substring is checked here, to confirm that several report IDs are listed in order,
    // separated by commas.
    EXPECT_NE(headset.out.find("report_ids=1,4,255 input=64 output=64"), std::string::npos);
}

TEST(VextarctlHidDescribe, RejectsMalformedAndMissingFiles) {
    // The process ID in the name keeps concurrent test processes from writing the same temporary
    // file.
    const std::filesystem::path bad = std::filesystem::temp_directory_path() /
                                      ("vextar_bad_descriptor_" + std::to_string(::getpid()));
    {
        std::ofstream f(bad, std::ios::binary);
        // A deliberately incomplete descriptor, which the tool is expected to reject as malformed,
        // with "never closed" in the message.
        const char bytes[] = {0x05, 0x01, 0x09, 0x02, static_cast<char>(0xA1), 0x01};
        f.write(bytes, sizeof bytes);
    }
    const Outcome malformed = RunCli({"hid-describe", bad.string()});
    // The file is removed before the assertions, so a failing check does not leave it behind.
    std::filesystem::remove(bad);
    // Malformed content is a usage error, while an unreadable path below is a device-or-file
    // error; the two statuses must stay distinct.
    EXPECT_EQ(malformed.status, kExitUsage);
    EXPECT_TRUE(malformed.out.empty());
    EXPECT_NE(malformed.err.find("malformed report descriptor: "), std::string::npos);
    EXPECT_NE(malformed.err.find("never closed"), std::string::npos);

    EXPECT_EQ(RunCli({"hid-describe", "/nonexistent/descriptor.bin"}).status, kExitDeviceOrFile);
}

TEST(VextarctlHidList, ListsSimulatedDevices) {
    // Simulating "all" devices puts each simulated device's collections in the listing, one line
    // per collection.
    const Outcome r = RunCli({"--simulate", "all", "hid-list"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        all.push_back(line);
    }
    // mouse 5 (boot mouse + 4 collections), keyboard 5, mouse pad 4, headset 1
    ASSERT_EQ(all.size(), 15U);
    // find returning 0 means the line's first space-separated field, its device path, begins with
    // the expected simulated path prefix.
    EXPECT_EQ(all[4].substr(0, all[4].find(' ')).find("sim#vid_320f&pid_7074&mi_01&col04#"), 0U);
    EXPECT_NE(all[4].find(" 320f:7074 ff1c:0092 in=64 out=64 feat=0"), std::string::npos);

    // The option also accepts the "--simulate=LIST" form, not only a separate argument.
    const Outcome receiver = RunCli({"--simulate=mouse-receiver", "hid-list"});
    EXPECT_NE(receiver.out.find("320f:221d ff1c:0092"), std::string::npos);
}

TEST(VextarctlUsage, ReportsUsageErrorsWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs a bad command line with a fragment that the error text must contain; all of
    // them must end with the usage status.
    const std::vector<Case> cases = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"--bogus", "hid-list"}, "unknown option"},
        {{"--simulate"}, "needs a LIST"},
        {{"--simulate", "toaster", "hid-list"}, "unknown simulated device 'toaster'"},
        {{"hid-describe"}, "one FILE"},
        {{"hid-list", "extra"}, "no arguments"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitUsage) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(RunCli({"--help"}).status, kExitOk);
    // rfind with start position 0 is a starts-with check on the version line.
    EXPECT_EQ(RunCli({"--version"}).out.rfind("vextarctl ", 0), 0U);
}

// Each command answers --help with its own lines of the usage, and does
// nothing else: `send --help` sends no message named "--help".
TEST(VextarctlUsage, EveryCommandAnswersHelpWithItsOwnUsage) {
    // notShown is a piece of another command's usage, so finding it would mean the whole usage
    // text was printed instead of just this command's lines.
    const struct {
        std::vector<std::string> args;
        const char* shows;
        const char* notShown;
    } cases[] = {
        {{"send", "--help"}, "send NAME [WPARAM [LPARAM]]", "tool-query"},
        {{"dpi", "mouse", "--help"}, "--stage N", "polling mouse"},
        {{"polling", "-h"}, "125, 250, 500", "light mouse"},
        {{"sim", "plug", "mouse", "--help"}, "sim notify DEVICE CODE", "status "},
    };
    for (const auto& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitOk) << c.args[0];
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.notShown), std::string::npos) << r.out;
    }
    // An unknown command is still refused even when it is followed by --help.
    EXPECT_EQ(RunCli({"frobnicate", "--help"}).status, kExitUsage);
}

// A fresh per-user folder with the shipped factory data.
class VextarctlSettings : public ::testing::Test {
  protected:
    // Later tests join names straight onto home_.Path() (for example "mouse/"), so the root
    // carries its own trailing separator.
    void SetUp() override {
        paths::SetDataRoot(home_.Path());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
    }
    void TearDown() override {
        // Clearing both paths stops later tests from reading or writing this fixture's temporary
        // folder after it is gone.
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
    }
    // Owns the temporary per-user folder, which is removed when the fixture ends.
    test::TempFolder home_;
};

TEST_F(VextarctlSettings, ProfileShowPrintsTheFactoryProfileOnFirstUse) {
    // On first use no profile exists yet, so the command creates one from the factory data and
    // prints it as JSON.
    const Outcome first = RunCli({"profile", "show", "mouse"});
    ASSERT_EQ(first.status, kExitOk) << first.err;
    Json::Value shown;
    ASSERT_TRUE(ParseJsonText(first.out, shown));
    const Json::Value factory =
        ReadJsonFile(std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/mouse.Json");
    EXPECT_EQ(shown["Device"], factory["Device"]);
    EXPECT_EQ(json::String(shown["profilename"]), "profile1");
    // Device type names match regardless of case: "MOUSE" prints exactly the same profile.
    EXPECT_EQ(RunCli({"profile", "show", "MOUSE"}).out, first.out);
    EXPECT_EQ(RunCli({"profile", "show", "headset"}).status, kExitOk);

    // A damaged profile is kept aside, reported, and replaced by the factory
    // section.
    const std::string id = json::String(shown["profileUUID"]);
    // Profiles are stored as <root>mouse/<profileUUID>.Json, so the test can find the file it just
    // created and damage it.
    const std::string path = home_.Path() + "mouse/" + id + ".Json";
    // Truncated JSON that cannot be parsed.
    test::WriteText(path, "{\"Device\": [{\"LightInfo\": ");
    const Outcome damaged = RunCli({"profile", "show", "mouse"});
    EXPECT_EQ(damaged.status, kExitOk);
    EXPECT_NE(damaged.err.find("[message_file_kept_aside]"), std::string::npos) << damaged.err;
    // The kept-aside copy is named after the damaged path plus a ".bad-" suffix, and the error
    // text gives that name.
    EXPECT_NE(damaged.err.find(path + ".bad-"), std::string::npos);
    Json::Value again;
    ASSERT_TRUE(ParseJsonText(damaged.out, again));
    EXPECT_EQ(again["Device"], factory["Device"]);

    // The keyboard has no profile yet, so pointing the factory folder at a path that does not
    // exist leaves nothing to build one from.
    paths::SetDefaultDataFolder(home_.Path() + "nowhere");
    const Outcome noFactory = RunCli({"profile", "show", "keyboard"});
    EXPECT_EQ(noFactory.status, kExitDeviceOrFile);
    EXPECT_NE(noFactory.err.find("no factory profile"), std::string::npos);
}

// The profile commands over a simulated mouse: a change of the selected
// profile reaches the mouse as a switch sends it; refusals change nothing.
TEST_F(VextarctlSettings, ProfileCommandsChangeTheListAndSendTheSelectedProfile) {
    const test::ScopedRuntimeDir runtime;  // no vextar to forward to
    const std::string state = home_.Path() + "sim";
    std::filesystem::create_directories(state);
    // Prepends the simulation options, so every call talks to the same simulated mouse, whose
    // state is kept in the shared folder.
    const auto mouse = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--simulate", "mouse", "--sim-state", state});
        return RunCli(std::move(args));
    };
    // The read output is used as a fingerprint of the profile data last sent to the mouse.
    const auto record = [&] { return mouse({"read", "mouse", "0", "71"}).out; };
    ASSERT_EQ(mouse({"profile", "add", "mouse", "Work"}).status, kExitOk);
    ASSERT_EQ(mouse({"dpi", "mouse", "--stage", "1", "--dpi", "1200"}).status, kExitOk);
    // Work was just created and selected by the add above, so this fingerprint holds Work's DPI
    // change.
    const std::string work = record();
    // Profile names match regardless of case: "PROFILE1" selects profile1.
    const Outcome back = mouse({"profile", "select", "mouse", "PROFILE1"});
    ASSERT_EQ(back.status, kExitOk) << back.err;
    EXPECT_EQ(back.out, "selected profile 1 'profile1'\nthe mouse took the profile\n");
    // Switching back must resend profile1, so the fingerprint changes; switching to Work again
    // below must restore Work's fingerprint exactly.
    EXPECT_NE(record(), work);
    ASSERT_EQ(mouse({"profile", "select", "mouse", "work"}).status, kExitOk);
    EXPECT_EQ(record(), work);

    const Outcome list = mouse({"profile", "list", "mouse"});
    ASSERT_EQ(list.status, kExitOk);
    const std::string folder = home_.Path() + "mouse/";
    ProfileListFile stored(folder, "");
    ASSERT_EQ(stored.Read(), ProfileListFile::Status::Ok);
    // Each list line holds the number, name and ID of a profile, with "*" marking the selected one
    // and "-" marking the others.
    EXPECT_EQ(list.out, "1\tprofile1\t" + stored.Entries()[0].id + "\t-\n2\tWork\t" +
                            stored.Entries()[1].id + "\t*\n");

    const std::string exported = home_.Path() + "work.json";
    // The export target already exists with known text, so the test can prove a refused export
    // leaves it untouched.
    test::WriteText(exported, "mine");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"profile", "add", "mouse", "WORK"}, "[message_text_5]"},
        {{"profile", "add", "mouse", " "}, "[message_text_25]"},
        {{"profile", "rename", "mouse", "work", "Profile1"}, "[message_text_5]"},
        {{"profile", "export", "mouse", "work", exported}, "[message_profile_export_exists]"},
        {{"profile", "delete", "mouse", "nobody"}, "no mouse profile is named 'nobody'"},
        {{"profile", "import", "mouse", home_.Path() + "none.json"},
         "[message_profile_import_refused]"},
        {{"profile", "export", "mouse", "work", exported, "--forcE"}, "usage: profile export"},
    };
    // A snapshot of the list file; after all the refusals it must be byte-identical, and the
    // mouse's fingerprint must be unchanged.
    const std::string listText = test::ReadText(stored.ListPath());
    for (const auto& r : refused) {
        // A refused case is identified in the failure output by its subcommand.
        SCOPED_TRACE(r.args[1]);
        const Outcome o = mouse(r.args);
        EXPECT_EQ(o.status, kExitUsage);
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    }
    EXPECT_EQ(test::ReadText(stored.ListPath()), listText);
    EXPECT_EQ(test::ReadText(exported), "mine");
    EXPECT_EQ(record(), work);

    // With --force, spelled in lower case, the export overwrites the file with exactly the stored
    // file of the second profile (index 1), which is Work.
    ASSERT_EQ(mouse({"profile", "export", "mouse", "work", exported, "--force"}).status, kExitOk);
    EXPECT_EQ(test::ReadText(exported), test::ReadText(stored.ProfilePathAt(1)));
    ASSERT_EQ(mouse({"profile", "delete", "mouse", "profile1"}).status, kExitOk);
    // After profile1 is deleted, Work is the only profile left, and the last profile cannot be
    // deleted.
    const Outcome last = mouse({"profile", "delete", "mouse", "work"});
    EXPECT_EQ(last.status, kExitUsage);
    EXPECT_NE(last.err.find("[message_profile_last_one]"), std::string::npos);

    // Without a device only the files change, and the command says so.
    const Outcome alone = RunCli({"profile", "add", "mouse"});
    EXPECT_EQ(alone.status, kExitOk) << alone.err;
    EXPECT_EQ(alone.out,
              "added profile 2 'profile1'\nno mouse is connected: only the files changed\n");
}

// Light: a mode the mouse does not offer is refused with the modes it
// offers; the music lighting is kept in the profile.
TEST_F(VextarctlSettings, LightRefusesHiddenModesAndKeepsTheMusicLighting) {
    const test::ScopedRuntimeDir runtime;
    const std::string state = home_.Path() + "sim";
    std::filesystem::create_directories(state);
    // Sends the same prefixed simulation options as in the profile test, so all runs share one
    // simulated mouse's stored bytes.
    const auto mouse = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--simulate", "mouse", "--sim-state", state});
        return RunCli(std::move(args));
    };
    // Fingerprint taken before the refused changes; it must be unchanged afterward.
    const std::string record = mouse({"read", "mouse", "0", "9"}).out;
    const Outcome hidden = mouse({"light", "mouse", "--mode", "9"});
    EXPECT_EQ(hidden.status, kExitUsage);
    // The refusal lists the modes the mouse offers; the two fragments checked come from the start
    // and the end of that list.
    EXPECT_NE(hidden.err.find("its modes: 0 wave,"), std::string::npos) << hidden.err;
    EXPECT_NE(hidden.err.find("10 off, 11 music"), std::string::npos);
    EXPECT_EQ(mouse({"light", "mouse", "--music-mode", "4"}).status, kExitUsage);
    EXPECT_EQ(mouse({"read", "mouse", "0", "9"}).out, record);

    ASSERT_EQ(mouse({"light", "mouse", "--music-mode", "2", "--music-fg", "ff0000",
                     "--music-multicolour", "on"})
                  .status,
              kExitOk);
    // With no options, light prints the current settings, including the music lighting saved by
    // the run above.
    const Outcome shown = mouse({"light", "mouse"});
    EXPECT_NE(shown.out.find("music-mode=2 music-bg=000000 music-fg=ff0000 music-multicolour=on"),
              std::string::npos)
        << shown.out;
}

TEST_F(VextarctlSettings, PaletteCommandsKeepCollectedColours) {
    const test::ScopedRuntimeDir runtime;
    // Colours are given in either case and printed in lower case.
    const Outcome kept = RunCli({"palette", "collect", "3", "0099FF"});
    ASSERT_EQ(kept.status, kExitOk) << kept.err;
    EXPECT_EQ(kept.out, "collected 3: 0099ff\n");
    const Outcome list = RunCli({"palette", "list"});
    EXPECT_NE(list.out.find("preset 1: ff0000 *\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("collected 3: 0099ff *\n"), std::string::npos);
    EXPECT_NE(list.out.find("collected 4: -\n"), std::string::npos);
    // Slots 0 and 21, a colour with only four digits, and the unknown subcommand "show" must each
    // be refused with the usage status.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"palette", "collect", "0", "0099ff"},
          {"palette", "collect", "21", "0099ff"},
          {"palette", "collect", "2", "99ff"},
          {"palette", "show"}}) {
        EXPECT_EQ(RunCli(bad).status, kExitUsage) << bad[1];
    }
    // "none" empties the slot, which is then printed as "-".
    EXPECT_EQ(RunCli({"palette", "collect", "3", "none"}).out, "collected 3: -\n");
    EXPECT_NE(RunCli({"palette", "list"}).out.find("collected 3: - *\n"), std::string::npos);
}

// The mouse pad's lighting through vextarctl: a change reaches the profile
// and the pad's record; a refusal writes nothing; a device error is status 1.
TEST_F(VextarctlSettings, TheMousePadsLightingReachesThePadAndRefusalsWriteNothing) {
    const test::ScopedRuntimeDir runtime;  // no vextar to forward to
    const std::string state = home_.Path() + "sim";
    std::filesystem::create_directories(state);
    // Sends the same prefixed simulation options as the mouse tests, but for the mouse pad,
    // sharing one state folder.
    const auto pad = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--simulate", "mousepad", "--sim-state", state});
        return RunCli(std::move(args));
    };
    const auto record = [&] { return pad({"read", "mousepad", "0", "21"}).out; };
    const Outcome factory = pad({"light", "mousepad"});
    ASSERT_EQ(factory.status, kExitOk) << factory.err;
    // The first run, with no profile yet, prints the factory lighting for the pad.
    EXPECT_EQ(factory.out,
              "mode=0 brightness=4 speed=2 direction=0 multicolour=on colour=ff0000\n");

    const std::string before = record();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--mode", "5"},
         "--mode 5 is not a mode of the mouse pad; its modes: 0 wave, 1 spectrum, 2 breathing, "
         "3 static, 4 flash, 6 reactive, 7 streak, 8 off"},
        {{"--mode", "9"}, "--mode must be 0 to 8"},
        {{"--brightness", "5"}, "--brightness must be 0 to 4"},
        {{"--direction", "2"}, "--direction must be 0 to 1"},
        {{"--colour", "12345"}, "--colour takes RRGGBB"},
        {{"--multicolour", "yes"}, "--multicolour takes on or off"},
        {{"--fx", "1"}, "unknown option '--fx'"},
        {{"--speed"}, "unexpected argument '--speed'"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> args = {"light", "mousepad"};
        // Appends the case's options after "light mousepad" to build the full command line.
        args.insert(args.end(), r.args.begin(), r.args.end());
        const Outcome o = pad(args);
        EXPECT_EQ(o.status, kExitUsage) << r.args[0];
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    }
    // No refusal reached the pad or changed the profile: both the record and the printed settings
    // match their earlier values.
    EXPECT_EQ(record(), before);
    EXPECT_EQ(pad({"light", "mousepad"}).out, factory.out);

    const Outcome set = pad({"light", "mousepad", "--mode", "7", "--direction", "1", "--speed", "1",
                             "--colour", "12ab34", "--multicolour", "off"});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    // Each byte prints as two hex digits and a space, so the first 27 characters cover nine bytes;
    // the first six characters used below cover two.
    EXPECT_EQ(record().substr(0, 27), "00 07 04 03 01 00 12 ab 34 ");
    EXPECT_EQ(pad({"light", "mousepad"}).out,
              "mode=7 brightness=4 speed=1 direction=1 multicolour=off colour=12ab34\n");

    // A profile switch sends the pad the profile's lighting.
    const Outcome added = pad({"profile", "add", "mousepad", "Work"});
    // Adding a profile also selects it and sends its lighting, so the pad's record no longer
    // starts with the "00 07 " left by the setting above.
    EXPECT_EQ(added.out, "added profile 2 'Work'\nthe mouse pad took the profile\n") << added.err;
    EXPECT_EQ(record().substr(0, 6), "00 00 ");
    // Going back to profile1 resends the lighting that was set earlier.
    ASSERT_EQ(pad({"profile", "select", "mousepad", "profile1"}).status, kExitOk);
    EXPECT_EQ(record().substr(0, 6), "00 07 ");

    // The pad's own bytes are read before the first write of a run: a
    // failed read writes nothing.
    const Outcome failed =
        pad({"--sim-fault", "mousepad:fe@2", "light", "mousepad", "--mode", "2"});
    EXPECT_EQ(failed.status, kExitDeviceOrFile);
    EXPECT_NE(failed.err.find("mouse pad lighting"), std::string::npos) << failed.err;
    // The pad's record still starts as it did before the failed run.
    EXPECT_EQ(record().substr(0, 6), "00 07 ");
}

// assign: a key given a function reaches the profile and the mouse; bad
// input and taking the left button from its only key change nothing.
TEST_F(VextarctlSettings, AssignGivesAKeyAFunction) {
    const test::ScopedRuntimeDir runtime;
    const std::string state = home_.Path() + "sim";
    std::filesystem::create_directories(state);
    // Sends the same prefixed simulation options as the earlier mouse tests, sharing one state
    // folder.
    const auto mouse = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--simulate", "mouse", "--sim-state", state});
        return RunCli(std::move(args));
    };
    const Outcome assigned = mouse({"assign", "mouse", "3", "key", "LCtrl+C"});
    ASSERT_EQ(assigned.status, kExitOk) << assigned.err;
    // With --names, each key's line also shows the function's name next to its bytes.
    const Outcome named = mouse({"keys", "mouse", "--names"});
    EXPECT_NE(named.out.find("3: 20 01 06 keyboard_key_LCtrl+keyboard_key_C\n"), std::string::npos)
        << named.out;
    // A snapshot of the key table; none of the refusals below may change it.
    const std::string table = mouse({"keys", "mouse"}).out;

    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"assign", "mouse", "1", "button", "right"}, "[message_text_6]"},
        {{"assign", "mouse", "12", "dpi", "add"}, "KEY is 1 to 11"},
        {{"assign", "mouse", "2", "wheel", "down", "0", "2", "1"}, "COUNT (1-127)"},
        {{"assign", "mouse", "2", "swing", "left", "5", "16", "1"}, "DELAY (0-15)"},
        {{"assign", "mouse", "2", "fire", "9", "2"}, "INTERVAL (10-255 ms)"},
        {{"assign", "mouse", "2", "macro", "Nope"}, "no macro is named 'Nope'"},
        {{"assign", "mouse", "2", "key", "LCtrl+Nothing"}, "no keyboard key"},
        {{"assign", "mouse", "2", "fly"}, "usage: assign mouse KEY FUNCTION"},
    };
    for (const auto& r : refused) {
        // A refused case is identified in the failure output by the function word.
        SCOPED_TRACE(r.args[3]);
        const Outcome o = mouse(r.args);
        EXPECT_EQ(o.status, kExitUsage);
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    }
    EXPECT_EQ(mouse({"keys", "mouse"}).out, table);

    // By the key's name, what it does now first; back to its default.
    ASSERT_EQ(mouse({"assign", "mouse", "keyboard_key_LCtrl+keyboard_key_C", "dpi", "add"}).status,
              kExitOk);
    EXPECT_NE(mouse({"keys", "mouse"}).out.find("3: 13 01 00\n"), std::string::npos);
    // Keys 3 and 6 both go by that name now: the number must say which.
    const Outcome twice = mouse({"assign", "mouse", "mouse_key_DPI_add", "dpi", "sub"});
    EXPECT_EQ(twice.status, kExitUsage);
    EXPECT_NE(twice.err.find("names keys 3, 6"), std::string::npos) << twice.err;
    // A unique name such as mouse_key_right still selects its key, here key 2.
    ASSERT_EQ(mouse({"assign", "mouse", "mouse_key_right", "wheel", "down", "3", "2", "1"}).status,
              kExitOk);
    EXPECT_NE(mouse({"keys", "mouse"}).out.find("2: 12 21 fd\n"), std::string::npos);
    // "default" puts key 3 back to the assignment the table shows before any change.
    ASSERT_EQ(mouse({"assign", "mouse", "3", "default"}).status, kExitOk);
    EXPECT_NE(mouse({"keys", "mouse"}).out.find("3: 10 04 00\n"), std::string::npos);
}

TEST_F(VextarctlSettings, MacroCommandsKeepALibrary) {
    // Two events; the second has a delay of 70000, which is above what the stored form can hold.
    const std::string source = home_.Path() + "Fire.mac";
    test::WriteText(source, R"({"Events": [
        {"Type": 10, "Button": 4, "Action": "down", "Delay": "300"},
        {"Type": 10, "Button": 4, "Action": "up", "Delay": "70000"}], "Version": 64})");
    EXPECT_EQ(RunCli({"macro", "import", "keyboard", source}).out,
              "imported " + source + " as macro 0 'Fire'\n");
    // Importing the same file again still succeeds; the copy gets the name Fire_1 and the number
    // 1.
    EXPECT_EQ(RunCli({"macro", "import", "keyboard", source}).status, kExitOk);

    const Outcome list = RunCli({"macro", "list", "keyboard"});
    EXPECT_EQ(list.out.substr(0, 9), "0\tFire\t2\t");
    EXPECT_NE(list.out.find("\n1\tFire_1\t2\t"), std::string::npos);

    const Outcome show = RunCli({"macro", "show", "keyboard", "fire"});
    EXPECT_NE(show.out.find("0 type=10 button=4 action=down delay=300 device=2c 01 8a 04\n"),
              std::string::npos)
        << show.out;
    // The delay of 70000 is shown as 65535, the largest value that fits in 16 bits.
    EXPECT_NE(show.out.find("1 type=10 button=4 action=up delay=65535 device=ff ff 0a 04\n"),
              std::string::npos);

    const std::string exported = home_.Path() + "out.mac";
    EXPECT_EQ(RunCli({"macro", "export", "keyboard", "Fire_1", exported}).status, kExitOk);
    // Exporting the copy gives back exactly the text that was imported.
    EXPECT_EQ(test::ReadText(exported), test::ReadText(source));

    // A key of the profile plays Fire_1 (macro 1): deleting Fire renumbers it.
    ASSERT_EQ(RunCli({"profile", "show", "keyboard"}).status, kExitOk);
    const std::string folder = home_.Path() + "keyboard/";
    std::string profilePath;
    // Picks a file with the .Json extension in the keyboard folder; if there were several, the
    // last one found would be used.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".Json") {
            profilePath = entry.path().string();
        }
    }
    Json::Value profile = ReadJsonFile(profilePath);
    profile["Device"][0]["KeyList"][5]["Assignment"] = 0x700100;
    // A false return from WriteJsonFile is treated as success.
    ASSERT_FALSE(WriteJsonFile(profilePath, profile));
    // A profile file the list does not name is renumbered too.
    profile["Device"][0]["KeyList"][6]["Assignment"] = 0x710003;
    ASSERT_FALSE(WriteJsonFile(folder + "unlisted.Json", profile));
    // Deleting macro 0 must fix every profile file in the folder, including one the list does not
    // name.
    const Outcome deleted = RunCli({"macro", "delete", "keyboard", "Fire"});
    EXPECT_EQ(deleted.status, kExitOk) << deleted.err;
    // Two files changed: key 5 is renumbered in both files (2 renumbered), and key 6 in the
    // unlisted file goes back to its default (1 key).
    EXPECT_EQ(deleted.out,
              "deleted macro 0 'Fire'; 2 of 2 profiles changed: 1 keys back to their factory "
              "assignment, 2 renumbered\n");
    // Key 5's assignment moves from 0x700100 to 0x700000, following Fire_1 from number 1 to number
    // 0.
    EXPECT_EQ(json::Int(ReadJsonFile(profilePath)["Device"][0]["KeyList"][5]["Assignment"]),
              0x700000);
    const Json::Value unlisted = ReadJsonFile(folder + "unlisted.Json")["Device"][0]["KeyList"];
    EXPECT_EQ(json::Int(unlisted[5]["Assignment"]), 0x700000);
    EXPECT_EQ(unlisted[6]["Assignment"], unlisted[6]["DefaultAssignment"]);
    // After the deletion, Fire_1 is the first macro in the library.
    EXPECT_EQ(RunCli({"macro", "list", "keyboard"}).out.substr(0, 11), "0\tFire_1\t2\t");
}

TEST_F(VextarctlSettings, SettingsCommandsReportErrors) {
    // Valid JSON whose Events is a number, not a list, so the import must say it is not a macro
    // file.
    test::WriteText(home_.Path() + "bad.mac", "{\"Events\": 3}");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Each case gives its own expected status: a usage error, or a device-or-file error for a file
    // that cannot be read.
    const std::vector<Case> cases = {
        {{"profile"}, kExitUsage, "usage: profile show|list"},
        {{"profile", "show", "toaster"}, kExitUsage, "unknown device type 'toaster'"},
        {{"macro", "list"}, kExitUsage, "macro list TYPE"},
        {{"macro", "list", "headset"}, kExitUsage, "keeps no macros"},
        {{"macro", "show", "mouse", "nothing"}, kExitUsage, "no such macro"},
        {{"macro", "delete", "mouse", "nothing"}, kExitUsage, "no such macro"},
        {{"macro", "import", "mouse", home_.Path() + "bad.mac"}, kExitUsage, "not a macro file"},
        {{"macro", "import", "mouse", home_.Path() + "none.mac"},
         kExitDeviceOrFile,
         "cannot be read"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Two vextarctl runs changing different stages of the active profile at
// the same moment, 100 times: each holds the profile's lock from loading it
// through its Commit(), so neither loses the other's change.
TEST_F(VextarctlSettings, TwoRunsChangingDifferentStagesAtOnceLoseNothing) {
    const test::ScopedRuntimeDir runtime;  // no vextar to forward to
    // A first run with no change creates the mouse's profile files before the racing rounds begin.
    ASSERT_EQ(RunCli({"--simulate", "mouse", "dpi", "mouse"}).status, kExitOk);
    // The programs find the fixture's folders through their environment.
    std::vector<std::string> environment = {
        "VEXTAR_DATA_HOME=" + home_.Path(),
        std::string("VEXTAR_DEFAULT_DATA=") + VEXTAR_SOURCE_DEFAULT_DATA,
        "XDG_RUNTIME_DIR=" + runtime.Path()};
    // Copies this process's environment without its own VEXTAR_ and XDG_RUNTIME_DIR entries, so
    // the children see only the fixture's values for those.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("VEXTAR_") && !entry.starts_with("XDG_RUNTIME_DIR=")) {
            environment.emplace_back(entry);
        }
    }
    // A child waits for the pipe to close, then becomes vextarctl.
    const auto start = [&](int stage, int dpi, const int go[2]) {
        // The child runs the built binary at VEXTARCTL_PATH, because two separate processes are
        // needed to race on the profile lock.
        std::vector<std::string> args = {VEXTARCTL_PATH,
                                         "--simulate",
                                         "mouse",
                                         "dpi",
                                         "mouse",
                                         "--stage",
                                         std::to_string(stage),
                                         "--dpi",
                                         std::to_string(dpi)};
        // The pointers refer to strings owned by args and environment, which outlive the fork; the
        // child replaces itself with execve before they go away.
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        for (std::string& e : environment) {
            envp.push_back(e.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const pid_t child = ::fork();
        // The child closes its copy of the write end, so its read ends only when every write end
        // is closed, which happens when the parent closes its own after both forks.
        if (child == 0) {
            ::close(go[1]);
            char c = 0;
            (void)!::read(go[0], &c, 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // If execve fails, the child exits with 127, so the parent's exit-status check fails that
        // round.
        return child;
    };
    int lost = 0;
    for (int round = 0; round < 100; ++round) {
        // Stage 1 takes 200 to 4100 and stage 2 takes 4300 to 8200, so the two values never match;
        // for example, round 0 gives 200 and 4300, and round 40 repeats round 0.
        const int a = (round % 40 + 2) * 100;
        const int b = (round % 40 + 3) * 100 + 4000;
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        // Both children are blocked on the same pipe; closing the parent's ends below releases
        // them together.
        const pid_t children[] = {start(1, a, go), start(2, b, go)};
        ::close(go[0]);
        ::close(go[1]);  // both start now
        for (const pid_t child : children) {
            int status = -1;
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << "round " << round;
        }
        const Outcome shown = RunCli({"--simulate", "mouse", "dpi", "mouse"});
        // The trailing space stops a partial match: "dpi=200 " does not match a line reading
        // "dpi=2000".
        const bool both = shown.out.find("stage 1: enabled=on dpi=" + std::to_string(a) + " ") !=
                              std::string::npos &&
                          shown.out.find("stage 2: enabled=on dpi=" + std::to_string(b) + " ") !=
                              std::string::npos;
        if (!both) {
            ++lost;
            // ADD_FAILURE records the round and carries on, so a run reports every round that lost
            // a change, not only the first.
            ADD_FAILURE() << "round " << round << " lost a change:\n" << shown.out;
        }
    }
    EXPECT_EQ(lost, 0);
}

// While another writer holds the profile (or the list), a run waits a
// bounded time, then says the file is in use and changes nothing.
TEST_F(VextarctlSettings, ARunWhileTheProfileIsInUseSaysSoAndChangesNothing) {
    using namespace std::chrono_literals;
    const test::ScopedRuntimeDir runtime;
    // Creates the profile files so there is a profile file and a list file to lock.
    ASSERT_EQ(RunCli({"--simulate", "mouse", "dpi", "mouse"}).status, kExitOk);
    ProfileListFile list(home_.Path() + "mouse/", {});
    ASSERT_EQ(list.Read(), ProfileListFile::Status::Ok);
    const std::string profile = list.ProfilePathAt(0);
    const std::string before = test::ReadText(profile);
    // A short lock wait makes the blocked run give up quickly, not after the long wait restored
    // below.
    platform::SetFileLockWait(200ms);
    // Repeats the check with the lock held first on the profile file, then on the list file.
    for (const std::string& held : {profile, list.ListPath()}) {
        SCOPED_TRACE(held);
        std::promise<void> release;
        std::promise<bool> taken;
        // The lock lives in the thread's optional until release is set, so the run below finds the
        // file held the whole time.
        std::thread holder([&] {
            std::optional<platform::CFileLock> lock =
                platform::CFileLock::Acquire(held, nullptr, nullptr);
            taken.set_value(lock.has_value());
            release.get_future().wait();
        });
        // Waits until the thread actually holds the lock, so the run cannot slip in before it.
        ASSERT_TRUE(taken.get_future().get());
        const Outcome r =
            RunCli({"--simulate", "mouse", "dpi", "mouse", "--stage", "1", "--dpi", "800"});
        // The lock is released and the thread joined before the assertions, so a failed check
        // cannot leave the thread running.
        release.set_value();
        holder.join();
        EXPECT_EQ(r.status, kExitDeviceOrFile);
        EXPECT_NE(r.err.find(held + " is in use by another program; try again"), std::string::npos)
            << r.err;
        // The profile's text is unchanged, so the run that timed out wrote nothing.
        EXPECT_EQ(test::ReadText(profile), before);
    }
    // With a longer wait and no lock held, the same change must now succeed.
    platform::SetFileLockWait(5000ms);
    EXPECT_EQ(
        RunCli({"--simulate", "mouse", "dpi", "mouse", "--stage", "1", "--dpi", "800"}).status,
        kExitOk);
}

// A factory profile without a usable mouse section is an error: the user
// is told, and neither a profile file nor the mouse is written.
TEST_F(VextarctlSettings, ADamagedFactoryProfileIsAnErrorAndNothingIsWritten) {
    const test::ScopedRuntimeDir runtime;
    test::TempFolder factory;
    // The new factory folder holds only the light defaults; each case below writes its own damaged
    // mouse.Json beside them.
    std::filesystem::copy_file(std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/default_light.json",
                               factory / "default_light.json");
    paths::SetDefaultDataFolder(factory.Path());
    const std::string state = home_.Path() + "sim";
    // Fingerprint of the simulated mouse, taken before and after each attempt.
    const auto record = [&] {
        return RunCli({"--simulate", "mouse", "--sim-state", state, "read", "mouse", "0", "71"})
            .out;
    };
    const std::string before = record();
    // Each text parses as JSON, but its Device section, or a part inside it, has the wrong shape.
    for (const char* text : {R"({"Device": {"a": 1}})", R"({"Device": [[1]]})",
                             R"({"Device": [{"LightInfo": {"Red": 1}}]})",
                             R"({"Device": [{"DPIStages": {"StageDPIs": 5}}]})"}) {
        SCOPED_TRACE(text);
        test::WriteText(factory / "mouse.Json", text);
        const Outcome r = RunCli({"--simulate", "mouse", "--sim-state", state, "dpi", "mouse",
                                  "--stage", "1", "--dpi", "800"});
        EXPECT_EQ(r.status, kExitDeviceOrFile);
        // The message names the factory file and says why it cannot be used.
        EXPECT_NE(r.err.find(factory / "mouse.Json" + " cannot be read (not a usable factory "
                                                      "profile: its "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(record(), before);
        // Without a usable factory section, even showing the profile fails.
        EXPECT_EQ(RunCli({"profile", "show", "mouse"}).status, kExitDeviceOrFile);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(home_.Path() + "mouse")) {
            // Names starting with a dot are skipped, so only ordinary files count as written
            // profiles.
            if (entry.path().filename().string()[0] != '.') {
                files.push_back(entry.path().filename().string());
            }
        }
        // The message is built only when the check fails, so front() runs only on a non-empty
        // list.
        EXPECT_TRUE(files.empty()) << files.front();
    }
}

}  // namespace
}  // namespace vextar::cli
