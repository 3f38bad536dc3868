/*
 * Tests the text command interface that drives simulated HID devices. A fixture builds a simulated
 * backend from a device list and wraps it in a CSimControl. Each test sends command strings
 * through Apply, then checks the answer text and what a host sees through a CDeviceLink or
 * CHidInterface opened on the backend's enumerated paths, which the helpers pick out by substring
 * marks for device, interface and collection. The last tests cover the bus command frame parser
 * and AnswerControlFrame, which routes copy-data frames by kind to the control or the status
 * callback and answers through a fake bus. Simulate, or the same steps written out, must run
 * before any path helper, since those read the backend it creates.
 */
#include "sim/sim_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/bus_answers.h"
#include "bus/window_messages.h"
#include "device/device_link.h"
#include "devicelink/hid_interface.h"
#include "fake_windows.h"
#include "sim/firmware.h"
#include "support/settings_files.h"

namespace vextar::app {
namespace {

using sim::CSimControl;
using sim::ParseSimCommand;
using sim::SimCommand;

// Copies each character of the text into a byte vector, with no terminator added; used both for
// payloads and for expected answers.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Returns a new string, so later append calls chain on the copy and leave both arguments alone.
std::string Cat(std::string_view a, std::string_view b) {
    return std::string(a).append(b);
}

// The simulated devices of one run, and the control over them.
class SimControl : public ::testing::Test {
  protected:
    // Starts a fresh run from a comma-separated device list: a new backend, an emptied device set
    // filled by AddSimulatedDevices, then a control over both. Tests that need options repeat
    // these three steps themselves.
    void Simulate(const std::string& list) {
        backend = std::make_shared<sim::SimHidBackend>();
        // Emptied first so that devices from an earlier run are not left in the set the new
        // control gets.
        devices = {};
        std::string error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*backend, list, error, {}, &devices)) << error;
        control = std::make_unique<CSimControl>(*backend, devices);
    }
    // Every test starts with 'all' plus both receivers; a test that needs a smaller run calls
    // Simulate again.
    void SetUp() override { Simulate("all,mouse-receiver,keyboard-receiver"); }

    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        backend->Enumerate(paths);
        return paths;
    }
    // The paths of one device's interfaces ("#mouse." does not match
    // "#mouse-receiver.").
    std::vector<std::string> PathsOf(const std::string& device) const {
        std::vector<std::string> paths = Paths();
        // Paths without the mark are erased in place, so the result keeps the backend's
        // enumeration order.
        const std::string mark = Cat("#", device).append(".");
        std::erase_if(paths,
                      [&](const std::string& p) { return p.find(mark) == std::string::npos; });
        return paths;
    }
    // The path of a collection of the command interface (interface 3 of
    // the headset, 1 of the others); "" for an interface with one collection.
    std::string PathOf(const std::string& device, const std::string& collection) const {
        // For example, device 'mouse' with collection '&col04' gives the mark '&mi_01&col04#';
        // with collection '' the mark is '&mi_01#', which only the path of a single-collection
        // interface carries.
        const std::string mark =
            Cat(device == "headset" ? "&mi_03" : "&mi_01", collection).append("#");
        for (const std::string& p : PathsOf(device)) {
            if (p.find(mark) != std::string::npos) {
                return p;
            }
        }
        // Empty when no path matches, for example when the device is unplugged; the caller's Open
        // then gets an empty path.
        return {};
    }
    // A command link to a device's command collection.
    std::unique_ptr<CDeviceLink> CommandLink(const std::string& device, bool receiver) {
        auto link = std::make_unique<CDeviceLink>(backend);
        // Only the interface matching the chosen mode is opened; the other member of the link
        // stays closed.
        CHidInterface& hid = receiver ? link->receiverInterface : link->cableInterface;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void. A failed open is recorded and the link is still returned.
        EXPECT_TRUE(hid.Open(PathOf(device, "&col04"), true, true, true, false)) << hid.LastError();
        link->SetMode(receiver ? CDeviceLink::kModeReceiver : CDeviceLink::kModeCable);
        // Set by hand after the one interface was opened, so that the link counts itself as open.
        link->open = true;
        return link;
    }

    // Shared with every CDeviceLink that CommandLink builds, so those links see plug and link
    // changes made through the control.
    std::shared_ptr<sim::SimHidBackend> backend;
    sim::SimDevices devices;
    // Rebuilt each time the backend and the device set are rebuilt.
    std::unique_ptr<CSimControl> control;
};

TEST_F(SimControl, UnplugTakesAllOfTheDevicesPathsAwayAndPlugBringsThemBack) {
    const std::vector<std::string> before = Paths();
    ASSERT_EQ(PathsOf("mouse").size(), 5U);  // boot mouse and four collections
    ASSERT_EQ(PathsOf("mouse-receiver").size(), 5U);

    // An unplug answers ok even when the device is already out, and a plug answers ok when it is
    // already in; the path counts show that nothing else changed.
    EXPECT_EQ(control->Apply("unplug mouse"), "ok");
    EXPECT_TRUE(PathsOf("mouse").empty());
    EXPECT_EQ(PathsOf("mouse-receiver").size(), 5U);
    // Only the mouse's five paths went. The receiver has paths of its own and keeps all five.
    EXPECT_EQ(Paths().size(), before.size() - 5);
    EXPECT_EQ(control->Apply("unplug mouse"), "ok");  // already out

    EXPECT_EQ(control->Apply("plug mouse"), "ok");
    EXPECT_EQ(PathsOf("mouse").size(), 5U);
    EXPECT_EQ(Paths().size(), before.size());
    EXPECT_EQ(control->Apply("plug mouse"), "ok");  // already in
}

TEST_F(SimControl, UnlinkMakesTheReceiverReportItsDeviceUnreachable) {
    // Both receivers go through the same steps; SCOPED_TRACE tags each failure with the receiver's
    // name.
    for (const std::string receiver : {"mouse-receiver", "keyboard-receiver"}) {
        SCOPED_TRACE(receiver);
        std::unique_ptr<CDeviceLink> link = CommandLink(receiver, true);
        std::array<uint8_t, kInfoBlockSize> info{};
        // The receiver starts linked, so the state query succeeds before any unlink.
        ASSERT_TRUE(link->QueryReceiverState());

        EXPECT_EQ(control->Apply(Cat("unlink ", receiver)), "ok");
        // The link opened before the unlink stays in use. After the unlink, the receiver query
        // fails and a read gives kResultUnreachable.
        EXPECT_FALSE(link->QueryReceiverState());
        EXPECT_EQ(link->ReadInfo(info), kResultUnreachable);

        EXPECT_EQ(control->Apply(Cat("link ", receiver)), "ok");
        EXPECT_TRUE(link->QueryReceiverState());
        EXPECT_EQ(link->ReadInfo(info), kResultOk);
    }
}

// The power record (bytes 4 and 5 of record 0) as a host reads it, by cable
// and through the receiver: one device behind both names.
TEST_F(SimControl, BatterySetsThePowerRecordByteAsGiven) {
    struct Case {
        const char* command;
        uint8_t level;
        uint8_t charging;
    };
    // The last case gives the percent in hex and uses the receiver's name. Its value still lands
    // in the record the cable link reads, because the receiver shares the mouse.
    const Case cases[] = {
        {"battery mouse 30 charging", 30, 1},
        {"battery mouse 0", 0, 0},
        {"battery mouse 100", 100, 0},
        {"battery mouse 101 charging", 101, 1},  // odd values reach the host
        {"battery mouse 255", 255, 0},
        {"battery mouse-receiver 0x1e charging", 30, 1},
    };
    std::unique_ptr<CDeviceLink> cable = CommandLink("mouse", false);
    std::unique_ptr<CDeviceLink> receiver = CommandLink("mouse-receiver", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(control->Apply(c.command), "ok");
        for (CDeviceLink* link : {cable.get(), receiver.get()}) {
            std::array<uint8_t, 6> record{};
            // Both links read record 0 after every command, so a stale value on either path fails
            // the case.
            ASSERT_EQ(link->ReadRecord(record, 0), kResultOk);
            EXPECT_EQ(record[0], c.level);
            EXPECT_EQ(record[1], c.charging != 0 ? 1 : 2);  // charging, or on battery
            // Byte 4 repeats the level; for example 0x1e shows as 30 in both byte 0 and byte 4.
            EXPECT_EQ(record[4], c.level);
        }
    }
}

TEST_F(SimControl, NotifyDeliversTheUsageOnTheNotificationInterface) {
    struct Case {
        const char* device;
        const char* collection;
        const char* code;
        std::array<uint8_t, 3> report;
        uint16_t usage;
    };
    // The report is the report id followed by the usage, low byte first. For example, '0x0401'
    // gives 3, 0x01, 0x04, and decimal 233 gives 3, 0xE9, 0x00. The headset's notification
    // interface has one collection, so '' selects it, and its report id is 1.
    const Case cases[] = {
        {"mouse", "&col03", "0x0401", {3, 0x01, 0x04}, 0x0401},  // a profile change
        {"keyboard-receiver", "&col03", "233", {3, 0xE9, 0x00}, 0xE9},
        {"headset", "", "0xE9", {1, 0xE9, 0x00}, 0xE9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const std::string command = Cat("notify ", c.device).append(" ").append(c.code);
        // Until some reader opens the notification interface, the command is refused with this
        // message.
        EXPECT_EQ(control->Apply(command),
                  Cat("error: nobody reads the notification interface of ", c.device));

        // Opening a reader on the notification collection is what lets the same command succeed.
        CHidInterface consumer(backend);
        ASSERT_TRUE(consumer.Open(PathOf(c.device, c.collection), true, false, true, false))
            << consumer.LastError();
        EXPECT_EQ(control->Apply(command), "ok");
        std::array<uint8_t, 3> key{};
        uint32_t n = 0;
        // Waits for the delivered report with a timeout of 1000; n receives the number of bytes
        // read.
        ASSERT_TRUE(consumer.ReadReport(key, n, 1000));
        EXPECT_EQ(n, 3U);
        EXPECT_EQ(key, c.report);
        // FirstSetUsage turns the report bytes back into the usage the command gave.
        EXPECT_EQ(consumer.FirstSetUsage(key), std::optional<uint16_t>(c.usage));
    }
    // A reader is open here, so the refusal after the unplug comes from the device being out, not
    // from a missing reader.
    CHidInterface consumer(backend);
    ASSERT_TRUE(consumer.Open(PathOf("mouse", "&col03"), true, false, true, false));
    ASSERT_EQ(control->Apply("unplug mouse"), "ok");
    EXPECT_EQ(control->Apply("notify mouse 1"), "error: mouse is unplugged");
}

// What reached a device, read back: its memory after a write sequence and
// its key table, through its receiver too (both share the device); with a
// state folder the file holds the write as soon as the sequence ends.
TEST_F(SimControl, ReadAndKeysShowWhatReachedTheDevice) {
    // The run is built here rather than through Simulate, so that a state folder can be passed in
    // the options.
    test::TempFolder state;
    backend = std::make_shared<sim::SimHidBackend>();
    devices = {};
    std::string error;
    sim::SimOptions options;
    options.stateDir = state.Path();
    ASSERT_TRUE(
        sim::AddSimulatedDevices(*backend, "mouse,mouse-receiver", error, options, &devices))
        << error;
    control = std::make_unique<CSimControl>(*backend, devices);
    std::unique_ptr<CDeviceLink> link = CommandLink("mouse", false);
    const std::array<uint8_t, 3> bytes = {0xab, 0xcd, 0xef};
    // Writes the three bytes at address 17 inside a sequence; the state file is written when the
    // sequence ends.
    ASSERT_EQ(link->RunSequence([&] { return link->WriteMemory(bytes, 17); }), kResultOk);
    // Reading 5 bytes from 16 shows the untouched byte at 16, the written bytes at 17 to 19, and 0
    // again at 20. The answer is 'ok' followed by one line of hex bytes.
    EXPECT_EQ(control->Apply("read mouse 16 5"), "ok\n00 ab cd ef 00\n");
    // 0x11 is 17, so the receiver reads the same written bytes from the shared device.
    EXPECT_EQ(control->Apply("read mouse-receiver 0x11 2"), "ok\nab cd\n");
    // Reading 2 bytes from 2047 is refused; only the 'error: ' prefix is checked.
    EXPECT_EQ(control->Apply("read mouse 2047 2").rfind("error: ", 0), 0U);
    // A zero length is refused, with an error that starts with LENGTH.
    EXPECT_EQ(control->Apply("read mouse 0 0").rfind("error: LENGTH", 0), 0U);
    const std::string keys = control->Apply("keys mouse");
    // Keys are listed one per line from index 0.
    EXPECT_EQ(keys.rfind("ok\n0: ", 0), 0U) << keys;
    EXPECT_NE(keys.find("\n10: "), std::string::npos) << keys;  // 11 keys
    // The state file already holds the write, while this run goes on.
    sim::PeripheralModel reader("mouse", sim::MouseConfig(), state.Path());
    EXPECT_EQ(reader.Memory(17, 3), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(SimControl, RefusesWhatItCannotDoAndSaysWhy) {
    struct Case {
        std::string command;
        const char* answer;
    };
    // Only the start of each answer is checked, so a case may list just the beginning of a longer
    // message. Case matters for both commands and device names, and 'all' is not accepted as a
    // device here.
    const std::vector<Case> cases = {
        {"", "error: the command is empty"},
        {"   ", "error: the command is empty"},
        {std::string(257, 'x'), "error: the command is longer than 256 bytes"},
        {"plug\tmouse", "error: the command is not printable ASCII text"},
        {"plug mouse\n", "error: the command is not printable ASCII text"},
        {"fly mouse", "error: unknown command 'fly'"},
        {"Plug mouse", "error: unknown command 'Plug'"},
        {"plug", "error: usage: plug DEVICE"},
        {"unplug mouse keyboard", "error: usage: unplug DEVICE"},
        {"battery mouse", "error: usage: battery DEVICE PERCENT [charging]"},
        {"battery mouse 1 charging now", "error: usage: battery DEVICE PERCENT [charging]"},
        {"notify mouse", "error: usage: notify DEVICE CODE"},
        {"plug all", "error: unknown device 'all'"},
        {"plug Mouse", "error: unknown device 'Mouse'"},
        {"battery mouse 256", "error: PERCENT must be a number from 0 to 255, not '256'"},
        {"battery mouse -1", "error: PERCENT must be"},
        {"battery mouse 0x100", "error: PERCENT must be"},
        {"battery mouse 4294967326", "error: PERCENT must be"},
        {"battery mouse 0x", "error: PERCENT must be"},
        {"battery mouse 50 full", "error: after PERCENT only 'charging' may follow, not 'full'"},
        {"notify mouse 0x10000", "error: CODE must be a number from 0 to 0xFFFF, not '0x10000'"},
        {"notify mouse 1e", "error: CODE must be"},
        {"link mouse", "error: mouse is not a receiver"},
        {"unlink headset", "error: headset is not a receiver"},
    };
    for (const Case& c : cases) {
        const std::string answer = control->Apply(c.command);
        // rfind with position 0 returns 0 only when the answer begins with the expected text.
        EXPECT_EQ(answer.rfind(c.answer, 0), 0U) << c.command << " -> " << answer;
    }
    // Rebuilds the run with only a mouse and a headset, so the refusal can list the simulated
    // devices, given in the answer as headset, mouse.
    Simulate("mouse,headset");
    EXPECT_EQ(control->Apply("unplug keyboard"),
              "error: keyboard is not simulated in this run (simulated: headset, mouse)");
    // The refused command left the mouse plugged.
    EXPECT_TRUE(backend->IsPlugged("mouse"));
    // Plugging a device the run did not start with brings it in; a receiver
    // shares its mouse.
    EXPECT_EQ(control->Apply("plug mouse-receiver"), "ok");
    EXPECT_TRUE(backend->IsPlugged("mouse-receiver"));
    // The added receiver's firmware has the same model as the mouse's, so both names reach one
    // device.
    EXPECT_EQ(devices.firmware.at("mouse-receiver")->Model(),
              devices.firmware.at("mouse")->Model());
}

// A receiver that --sim-fault keeps unlinked says so rather than pretend.
TEST_F(SimControl, ALinkTheFaultForbidsIsRefused) {
    backend = std::make_shared<sim::SimHidBackend>();
    devices = {};
    sim::SimOptions options;
    std::string error;
    // The fault is parsed into the options before the devices are added, so the receiver starts
    // unlinked.
    ASSERT_TRUE(sim::ParseFaults("mouse-receiver:unlinked", options.faults, error)) << error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*backend, "mouse-receiver", error, options, &devices));
    control = std::make_unique<CSimControl>(*backend, devices);
    EXPECT_EQ(control->Apply("link mouse-receiver"),
              "error: mouse-receiver stays unlinked: its --sim-fault says so");
    // Unlinking agrees with the fault, so it is accepted, and a host then sees the receiver's
    // device as unreachable.
    EXPECT_EQ(control->Apply("unlink mouse-receiver"), "ok");
    std::unique_ptr<CDeviceLink> link = CommandLink("mouse-receiver", true);
    EXPECT_FALSE(link->QueryReceiverState());
}

TEST(BusCommand, TakesTheReplyTitleAndTheCommandWithExactLimits) {
    struct Case {
        std::vector<uint8_t> payload;
        std::optional<BusCommand> parsed;
    };
    // 255 bytes is the longest title accepted; the case with one more 't' is refused.
    const std::string longestTitle(255, 't');
    // 'plug mouse' padded with 246 spaces makes 256 bytes, the longest command accepted; one more
    // space is refused.
    const std::string longestCommand = Cat("plug mouse", std::string(246, ' '));
    std::vector<uint8_t> withNul = Bytes("vextarctl-1\nplug mouse");
    // A NUL placed inside the title makes the whole frame refused.
    withNul[3] = 0;
    // The title may hold UTF-8 text. Each of these is refused: a 0xff byte in the title, a
    // non-ASCII command, a missing newline or a second one, a trailing carriage return, an empty
    // title or command, and an empty payload.
    const std::vector<Case> cases = {
        {Bytes("vextarctl-1234\nplug mouse"), BusCommand{"vextarctl-1234", "plug mouse"}},
        {Bytes("t\nbattery mouse 30 charging"), BusCommand{"t", "battery mouse 30 charging"}},
        {Bytes("Fenêtre\nplug mouse"), BusCommand{"Fenêtre", "plug mouse"}},
        {Bytes(longestTitle + "\n" + longestCommand), BusCommand{longestTitle, longestCommand}},
        {Bytes(longestTitle + "t\nplug mouse"), std::nullopt},
        {Bytes(Cat("t\n", longestCommand).append(" ")), std::nullopt},
        {Bytes("vextarctl-1 plug mouse"), std::nullopt},
        {Bytes("\nplug mouse"), std::nullopt},
        {Bytes("t\n"), std::nullopt},
        {Bytes("t\nplug mouse\nunplug mouse"), std::nullopt},
        {Bytes("t\nplug mouse\r"), std::nullopt},
        {Bytes("t\xff\nplug mouse"), std::nullopt},
        {Bytes("t\nplug m\xc3\xa9"), std::nullopt},
        {withNul, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string shown(c.payload.begin(), c.payload.end());
        std::string error;
        const std::optional<BusCommand> parsed = ParseBusCommand(c.payload, &error);
        EXPECT_EQ(parsed, c.parsed) << shown;
        if (parsed) {
            // Every accepted payload encodes back to exactly the bytes it came from.
            EXPECT_EQ(EncodeBusCommand(*parsed), c.payload) << shown;
        } else {
            // Every refusal fills in the error text.
            EXPECT_FALSE(error.empty()) << shown;
        }
    }
    // Encoding gives an empty payload for what parsing would refuse, such as a newline in the
    // title or an empty command.
    EXPECT_TRUE(EncodeBusCommand({"a\nb", "plug mouse"}).empty());
    EXPECT_TRUE(EncodeBusCommand({"t", ""}).empty());
}

// What the bus thread does with each copy-data kind: the control kinds are
// answered (or dropped) and never passed on; the others go to the window.
TEST_F(SimControl, TheBusAnswersControlFramesToTheirTitleOnly) {
    test::FakeBus bus;
    // Window titles the fake bus knows; each answer goes only to the title carried in the frame.
    bus.windows = {"vextarctl-7", "other"};
    int statusAsked = 0;
    std::vector<std::string> lines = {"mouse connected cable selected battery=30",
                                      "headset absent cable - -"};
    // Counts the calls, so the test can check that the status lines are asked for only when a
    // titled status query comes in.
    auto status = [&] {
        ++statusAsked;
        return lines;
    };
    struct Case {
        const char* what;
        uint32_t dwData;
        std::string payload;
        bool simulating;
        bool consumed;
        std::optional<test::FakeBus::Copy> answer;
    };
    // Sim command payloads are the reply title, a newline and the command, while status queries
    // carry the title alone. Answers come back as kCopySimAnswer or kCopyStatusAnswer, and the
    // status lines are joined by newlines with no final one.
    const std::vector<Case> cases = {
        {"sim command", kCopySimCommand, "vextarctl-7\nunplug mouse", true, true,
         test::FakeBus::Copy{"vextarctl-7", kCopySimAnswer, Bytes("ok"), 0}},
        {"refused command", kCopySimCommand, "vextarctl-7\nlink mouse", true, true,
         test::FakeBus::Copy{"vextarctl-7", kCopySimAnswer, Bytes("error: mouse is not a receiver"),
                             0}},
        {"not simulating", kCopySimCommand, "vextarctl-7\nplug mouse", false, true,
         test::FakeBus::Copy{"vextarctl-7", kCopySimAnswer, Bytes(kNotSimulatingAnswer), 0}},
        {"no title", kCopySimCommand, "plug mouse", true, true, std::nullopt},
        {"status", kCopyStatusQuery, "vextarctl-7", true, true,
         test::FakeBus::Copy{
             "vextarctl-7", kCopyStatusAnswer,
             Bytes("mouse connected cable selected battery=30\nheadset absent cable - -"), 0}},
        {"status, no title", kCopyStatusQuery, "", true, true, std::nullopt},
        {"an answer sent in", kCopySimAnswer, "ok", true, true, std::nullopt},
        {"a status answer sent in", kCopyStatusAnswer, "x", true, true, std::nullopt},
        {"the keyboard setting", kCopyKeyboardSetting, "123456", true, false, std::nullopt},
        {"the tool's answer kind", kCopyToolAnswer, "", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.copies.clear();
        const platform::BusCopyData frame{c.dwData, 0, Bytes(c.payload)};
        // A null control stands for a run without simulation, and a sim command then gets
        // kNotSimulatingAnswer. The return value says whether the frame was consumed; it is false
        // for the kinds left to the window.
        EXPECT_EQ(AnswerControlFrame(frame, c.simulating ? control.get() : nullptr, status, bus),
                  c.consumed);
        ASSERT_EQ(bus.copies.size(), c.answer ? 1U : 0U);
        if (c.answer) {
            EXPECT_EQ(bus.copies[0].title, c.answer->title);
            EXPECT_EQ(bus.copies[0].dwData, c.answer->dwData);
            const std::string got(bus.copies[0].payload.begin(), bus.copies[0].payload.end());
            EXPECT_EQ(got, std::string(c.answer->payload.begin(), c.answer->payload.end()));
        }
    }
    // Only the titled status case called the callback; the untitled status query did not.
    EXPECT_EQ(statusAsked, 1);
    EXPECT_FALSE(backend->IsPlugged("mouse"));  // the first case was applied

    // No device page yet: an empty answer.
    lines.clear();
    bus.copies.clear();
    // A status query is answered even with a null control, since status does not need simulation.
    EXPECT_TRUE(AnswerControlFrame({kCopyStatusQuery, 0, Bytes("other")}, nullptr, status, bus));
    ASSERT_EQ(bus.copies.size(), 1U);
    EXPECT_EQ(bus.copies[0].title, "other");
    // With no status lines, the answer still goes out, with an empty payload.
    EXPECT_TRUE(bus.copies[0].payload.empty());
}

}  // namespace
}  // namespace vextar::app
