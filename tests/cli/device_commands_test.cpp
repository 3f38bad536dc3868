/*
 * Runs the vextarctl command line in-process through Run, using simulated devices chosen by
 * --simulate, and checks the exact text printed and the exit status returned. RunCli wraps each
 * call and captures standard output and error as strings, so each test compares them directly. The
 * tests cover listing devices, info, keys, raw read and write, faults injected with --sim-fault,
 * and how a --sim-state folder lets separate runs see the same device memory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "profile/file_helpers.h"

namespace vextar::cli {
namespace {

// What one Run call produced: its exit status and everything written to each stream.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Each call gets fresh streams, so no output from an earlier run can leak into a later comparison.
Outcome RunCli(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = Run(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(VextarctlDevices, ListsOnePagePerDeviceWithTheCableFirst) {
    // With "all", each device type gets one line, in the order mouse, keyboard, mousepad, headset,
    // and each is shown by cable.
    EXPECT_EQ(RunCli({"--simulate", "all", "list"}).out,
              "mouse cable 320f:7074\nkeyboard cable 320f:505b\nmousepad cable 320f:1004\n"
              "headset cable 0c76:1630\n");
    // When a device and its receiver are both simulated, only the cable line appears.
    EXPECT_EQ(RunCli({"--simulate", "mouse,mouse-receiver", "list"}).out,
              "mouse cable 320f:7074\n");
    // A receiver on its own is listed as a receiver, with its own product id.
    EXPECT_EQ(RunCli({"--simulate", "keyboard-receiver", "list"}).out,
              "keyboard receiver 320f:50ec\n");
}

TEST(VextarctlDevices, InfoKeysReadAndWriteByCableAndReceiver) {
    // The type is given in capitals here, so info must match the type name regardless of case.
    const Outcome info = RunCli({"--simulate", "mouse-receiver", "info", "MOUSE"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    // Only the text before "raw=" is compared, so the raw dump that follows is not pinned by this
    // test.
    EXPECT_EQ(info.out.substr(0, info.out.find("raw=")),
              "key_count=11\nmacro_memory=2048\nsensor=0x3395\ndpi_step=50\n"
              "highest_dpi_step=520\nlowest_dpi=50\n");
    const Outcome keys = RunCli({"--simulate", "keyboard", "keys", "keyboard"});
    ASSERT_EQ(keys.status, kExitOk) << keys.err;
    // The keyboard prints one line per key, 170 in all, numbered from 1.
    EXPECT_EQ(std::count(keys.out.begin(), keys.out.end(), '\n'), 170);
    EXPECT_EQ(keys.out.substr(0, 12), "1: 10 01 00\n");

    // Separate runs see the same device through a state folder.
    const std::string state =
        (std::filesystem::temp_directory_path() / ("vextar_simstate_" + std::to_string(::getpid())))
            .string();
    // The same write and read are checked once by cable and once through the receiver.
    for (const char* device : {"mouse", "mouse-receiver"}) {
        SCOPED_TRACE(device);
        // The folder is cleared before each device, so the receiver run cannot pass on data the
        // cable run wrote.
        std::filesystem::remove_all(state);
        const Outcome write = RunCli(
            {"--simulate", device, "--sim-state", state, "write", "mouse", "0x81", "de ad be ef"});
        ASSERT_EQ(write.status, kExitOk) << write.err;
        const Outcome read =
            RunCli({"--simulate", device, "--sim-state", state, "read", "mouse", "128", "6"});
        ASSERT_EQ(read.status, kExitOk) << read.err;
        EXPECT_EQ(read.out, "00 de ad be ef 00\n");
    }
    std::filesystem::remove_all(state);
}

// The simulated mouse leaves the factory with the factory profile's keys,
// and keys --names names them.
TEST(VextarctlDevices, TheMouseStartsWithTheFactoryKeysAndTheyAreNamed) {
    const Outcome keys = RunCli({"--simulate", "mouse", "keys", "mouse", "--names"});
    ASSERT_EQ(keys.status, kExitOk) << keys.err;
    // The expected codes come from the factory profile JSON in the source tree's default data
    // folder, not from the CLI.
    const Json::Value factory =
        ReadJsonFile(std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/mouse.Json");
    const Json::Value& list = factory["Device"][0]["KeyList"];
    ASSERT_EQ(list.size(), 11U);
    std::string expected;
    // For each key, builds "index: high middle low " from DefaultAssignment, then copies the rest
    // of that output line, the name, from the actual output. The codes are therefore checked
    // strictly, and the names only by the two finds below. For example, code 0x100200 on key 2
    // gives "2: 10 02 00 ".
    for (Json::ArrayIndex k = 0; k < list.size(); ++k) {
        const auto code = static_cast<uint32_t>(list[k]["DefaultAssignment"].asInt64());
        char line[32];
        std::snprintf(line, sizeof line, "%u: %02x %02x %02x ", k + 1, (code >> 16) & 0xFF,
                      (code >> 8) & 0xFF, code & 0xFF);
        expected += line;
        // Copies from the end of the built prefix up to and including the next newline. If a code
        // differs, the offsets drift and the final comparison fails.
        expected += keys.out.substr(expected.size(),
                                    keys.out.find('\n', expected.size()) - expected.size() + 1);
    }
    EXPECT_EQ(keys.out, expected);
    EXPECT_NE(keys.out.find("2: 10 02 00 mouse_key_right\n"), std::string::npos);
    EXPECT_NE(keys.out.find("11: 14 32 02 mouse_key_fire_key\n"), std::string::npos);
}

TEST(VextarctlDevices, FailuresSayWhatWentWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Each case gives the arguments, the expected exit status and a piece of text that standard
    // error must contain. For the range case, 65530 plus 10 bytes ends at 65539, which is past
    // 65535, so it is refused as usage.
    const std::vector<Case> cases = {
        {{"--simulate", "mouse-receiver", "--sim-fault", "mouse-receiver:unlinked", "info",
          "mouse"},
         kExitDeviceOrFile,
         "receiver cannot reach its device (-101)"},
        {{"--simulate", "mouse", "--sim-fault", "mouse:fe@2", "info", "mouse"},
         kExitDeviceOrFile,
         "(status 0xFE) (-103)"},
        {{"--simulate", "mouse", "info", "keyboard"},
         kExitDeviceOrFile,
         "no keyboard is connected"},
        {{"--simulate", "mouse", "read", "mouse", "70000", "4"}, kExitUsage, "OFFSET"},
        // A range past the last 16-bit offset is a usage error, not a device's.
        {{"--simulate", "mouse", "read", "mouse", "65530", "10"},
         kExitUsage,
         "must stay within offset 65535: this range ends at 65539"},
        {{"--simulate", "mouse", "write", "mouse", "0xFFFF", "01 02"},
         kExitUsage,
         "must stay within offset 65535"},
        {{"--simulate", "mouse-receiver", "--sim-fault", "mouse-receiver:unplug@1", "info",
          "mouse"},
         kExitDeviceOrFile,
         "the device is gone (unplugged) (-105)"},
        {{"--simulate", "mouse", "read", "mouse", "0", "0"}, kExitUsage, "LENGTH"},
        {{"--simulate", "mouse", "write", "mouse", "0", "abc"}, kExitUsage, "HEX"},
        {{"--simulate", "mouse", "info", "toaster"}, kExitUsage, "unknown device type"},
        {{"--sim-state", "/tmp/x", "list"}, kExitUsage, "need --simulate"},
        {{"--simulate", "mouse", "--sim-fault", "mouse:burn@1", "list"},
         kExitUsage,
         "unknown fault"},
        {{"--simulate", "mouse", "--sim-fault", "keyboard:drop@1", "list"},
         kExitUsage,
         "not simulated"},
        {{"--simulate", "mouse", "info"}, kExitUsage, "info takes one TYPE"},
    };
    // Checks both the status and that the expected text appears somewhere in standard error.
    for (const Case& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// --sim-state names a folder: one that is there, or a missing last level,
// which is made. Anything else is refused before a device is touched.
TEST(VextarctlDevices, SimStateMustBeAFolderOrItsLastLevel) {
    // The folder name includes the process id, so runs going on at the same time do not share a
    // folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("vextar_simstate_dir_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // A plain file, to check that a --sim-state path naming something other than a folder is
    // refused.
    std::ofstream(root / "file") << "not a folder";
    struct Case {
        std::filesystem::path state;
        int status;
        const char* says;
    };
    // "missing/state" has no parent folder, so it is refused. The first "made" run creates the
    // folder, and the second finds it already there.
    const Case cases[] = {
        {root / "file", kExitUsage, "is not a folder"},
        {root / "missing" / "state", kExitUsage, "its parent folder"},
        {root / "made", kExitOk, ""},
        {root / "made", kExitOk, ""},  // there now
    };
    // An empty expected text always matches, because find of an empty string returns 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.string());
        const Outcome r = RunCli(
            {"--simulate", "mouse", "--sim-state", c.state.string(), "read", "mouse", "0", "4"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A successful run leaves a mouse.state file in the folder it used.
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "made" / "mouse.state"));
    // The refused path must not have been partly created.
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vextar::cli
