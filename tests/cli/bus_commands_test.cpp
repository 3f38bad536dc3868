/*
 * Tests the command-line tool's bus commands end to end. Each test gets its own runtime folder and
 * starts a message bus server that stands in for the application. It then runs the tool's Run with
 * an argument list and checks the exit status, the output and error text, and what the server
 * received. RunningApplication records plain messages and can answer the tool query, while
 * ControlledApplication answers copy-data frames through app::AnswerControlFrame over a simulated
 * mouse. Their handlers record under a mutex, and waiters block on a condition variable until the
 * records arrive.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bus_answers.h"
#include "bus/registered_messages.h"
#include "bus/window_messages.h"
#include "cli/cli.h"
#include "platform/message_bus.h"
#include "sim/sim_catalog.h"
#include "sim/sim_control.h"
#include "support/runtime_folder.h"

namespace vextar::cli {
namespace {

using platform::BusCopyData;
using platform::BusMessage;
using platform::CMessageBusServer;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Captures both streams, so the exit status and the text of each stream can be checked together.
Outcome RunCli(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = Run(args, out, err);
    return {status, out.str(), err.str()};
}

// A running application as far as the bus goes: it records the messages and
// answers the tool query with `answer` (when set) as the application does,
// a copy-data payload of kind 5 to the window "WorkTool".
class RunningApplication {
  public:
    explicit RunningApplication(std::vector<uint8_t> answer = {}) : answer_(std::move(answer)) {
        std::string error;
        const std::string folder = platform::RuntimeFolder(&error);
        CMessageBusServer::Handlers handlers;
        // A tool query is answered before the message is recorded, so by the time a waiter sees
        // the query, its answer has already been sent.
        handlers.onMessage = [this](const BusMessage& m) {
            if (m.name == vextar::kToolQueryName && !answer_.empty()) {
                // The copy-data kind is 5, the value the tool prints as dwData=5.
                bus_.load()->SendCopyData(vextar::kToolWindowTitle, 5, answer_, 0);
            }
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
            changed_.notify_all();
        };
        // The server listens at the socket path derived from the runtime folder, which is where
        // the tool looks for the application.
        server_ = CMessageBusServer::Start(platform::BusSocketPath(folder), handlers, &error);
        EXPECT_TRUE(server_) << error;
        // Stored after Start returns; the handlers reach the server only through this atomic
        // pointer.
        bus_.store(server_.get());
    }

    // The message received last, once there are `count`.
    BusMessage WaitForMessage(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Waits at most 5 seconds. On timeout an empty message is returned, so the caller's
        // comparison fails instead of the test hanging.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return messages_.size() >= count; });
        return messages_.size() >= count ? messages_[count - 1] : BusMessage{};
    }

  private:
    std::vector<uint8_t> answer_;
    std::atomic<CMessageBusServer*> bus_{nullptr};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BusMessage> messages_;
    std::unique_ptr<CMessageBusServer> server_;  // last: stopped before the rest goes
};

TEST(VextarctlSend, SendsTheNamedMessageWithItsParameters) {
    const test::ScopedRuntimeDir runtime;
    RunningApplication application;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        std::vector<std::string> args;
        BusMessage received;
    };
    // Parameters accept decimal, hex with 0x or 0X in any letter case, and a sign. Both int64
    // bounds can be reached in either form, and a missing parameter is 0.
    const std::vector<Case> cases = {
        {{"send", "VEXTAR"}, {"VEXTAR", 0, 0}},
        {{"send", "Game_Start", "0x10"}, {"Game_Start", 16, 0}},
        {{"send", "Game_End", "-3", "0XfF"}, {"Game_End", -3, 255}},
        {{"send", "x", "9223372036854775807", "-9223372036854775808"}, {"x", kMax, kMin}},
        {{"send", "x", "0x7fffffffffffffff", "-0x8000000000000000"}, {"x", kMax, kMin}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Outcome r = RunCli(cases[i].args);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(r.out, "");
        // Each run adds one message, so the (i + 1)th message belongs to case i.
        EXPECT_EQ(application.WaitForMessage(i + 1), cases[i].received) << cases[i].args[1];
    }
}

TEST(VextarctlSend, RefusesBadArgumentsWithStatus2) {
    const test::ScopedRuntimeDir runtime;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Values one past the int64 range, an empty parameter, a bare '0x' and a double sign are all
    // refused with kExitUsage.
    const std::vector<Case> cases = {
        {{"send"}, "usage: send NAME"},
        {{"send", "x", "1", "2", "3"}, "usage: send NAME"},
        {{"send", ""}, "name is empty"},
        {{"send", std::string(256, 'n')}, "longer than 255"},
        {{"send", "x", "12abc"}, "WPARAM must be"},
        {{"send", "x", "0", ""}, "LPARAM must be"},
        {{"send", "x", "9223372036854775808"}, "WPARAM must be"},
        {{"send", "x", "-9223372036854775809"}, "WPARAM must be"},
        {{"send", "x", "0x8000000000000000"}, "WPARAM must be"},
        {{"send", "x", "0x"}, "WPARAM must be"},
        {{"send", "x", "--1"}, "WPARAM must be"},
        {{"tool-query", "extra"}, "no arguments"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitUsage) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(VextarctlSend, SaysWhenVextarIsNotRunning) {
    const test::ScopedRuntimeDir runtime;
    // The fresh runtime folder has no server, so every bus command fails the same way with
    // kExitDeviceOrFile.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"send", "VEXTAR"}, std::vector<std::string>{"tool-query"},
          std::vector<std::string>{"sim", "plug", "mouse"}, std::vector<std::string>{"status"}}) {
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.status, kExitDeviceOrFile);
        EXPECT_EQ(r.err, "vextarctl: vextar is not running\n");
    }
}

TEST(VextarctlToolQuery, PrintsTheAnswerUpToItsLastValue) {
    const test::ScopedRuntimeDir runtime;
    // Read as 4-byte little-endian values: bytes 0 to 3 give 1, bytes 4 to 7 give 0x01FF = 511,
    // bytes 8 to 11 give 0, and bytes 12 to 15 give 7. The zero values after the last nonzero one
    // are not printed.
    std::vector<uint8_t> answer(1024, 0);
    answer[0] = 1;
    answer[4] = 0xFF;
    answer[5] = 0x01;  // 511
    answer[12] = 0x07;
    RunningApplication application(answer);
    const Outcome r = RunCli({"tool-query"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "dwData=5\n1 511 0 7\n");
    EXPECT_EQ(application.WaitForMessage(1),
              (BusMessage{std::string(vextar::kToolQueryName), 0, 0}));
}

TEST(VextarctlToolQuery, FailsWithoutAnAnswer) {
    const test::ScopedRuntimeDir runtime;
    RunningApplication silent;
    // The server records the query but sends nothing back, so the tool gives up and reports that
    // there was no answer.
    const Outcome r = RunCli({"tool-query"});
    EXPECT_EQ(r.status, kExitDeviceOrFile);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
}

// A running application as vextar answers vextarctl's sim commands and
// status query (app::AnswerControlFrame), over a simulated mouse when
// `simulating`. It records the frames, and sends a broadcast and a copy-data
// of another kind to the reply title before each answer, as a busy
// application may.
class ControlledApplication {
  public:
    explicit ControlledApplication(bool simulating, std::vector<std::string> status = {})
        : status_(std::move(status)) {
        std::string error;
        // A mouse is always simulated, but a control exists only when simulating; otherwise
        // AnswerControlFrame gets a null control.
        EXPECT_TRUE(sim::AddSimulatedDevices(backend_, "mouse", error, {}, &devices_)) << error;
        if (simulating) {
            control_.emplace(backend_, devices_);
        }
        const std::string folder = platform::RuntimeFolder(&error);
        CMessageBusServer::Handlers handlers;
        handlers.onCopyData = [this](const BusCopyData& c) {
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(c);
            }
            CMessageBusServer& bus = *bus_.load();
            // A broadcast and a copy-data of the tool answer kind go to the reply title before the
            // real answer. These tests pass only if the tool passes over both and takes the answer
            // that follows.
            bus.Broadcast("Game_Start", 0, 0);
            const uint8_t noise[4] = {1, 2, 3, 4};
            bus.SendCopyData(ReplyTitle(), vextar::kCopyToolAnswer, noise, 0);
            app::AnswerControlFrame(
                c, control_ ? &*control_ : nullptr, [this] { return status_; }, bus);
        };
        server_ = CMessageBusServer::Start(platform::BusSocketPath(folder), handlers, &error);
        EXPECT_TRUE(server_) << error;
        bus_.store(server_.get());
    }

    // The tool runs inside this process through Run, so its reply title carries this process's id.
    static std::string ReplyTitle() {
        return std::string("vextarctl-").append(std::to_string(::getpid()));
    }
    std::vector<BusCopyData> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    sim::SimHidBackend& Backend() { return backend_; }
    std::size_t Clients() const { return bus_.load()->ClientCount(); }
    bool HasWindow(const std::string& title) const { return bus_.load()->HasWindow(title); }

  private:
    sim::SimHidBackend backend_;
    sim::SimDevices devices_;
    std::optional<sim::CSimControl> control_;
    std::vector<std::string> status_;
    std::mutex mutex_;
    std::vector<BusCopyData> frames_;
    std::atomic<CMessageBusServer*> bus_{nullptr};
    std::unique_ptr<CMessageBusServer> server_;  // last: stopped before the rest goes
};

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(VextarctlSim, SendsTheCommandWithItsReplyTitleAndReportsTheAnswer) {
    const test::ScopedRuntimeDir runtime;
    ControlledApplication application(true);
    struct Case {
        std::vector<std::string> args;
        std::string command;
        int status;
        std::string err;
    };
    // A refused command gives its answer on stderr, prefixed 'vextarctl: ', with
    // kExitDeviceOrFile; an ok gives no output at all.
    const std::vector<Case> cases = {
        {{"sim", "unplug", "mouse"}, "unplug mouse", kExitOk, ""},
        {{"sim", "battery", "mouse", "0x1e", "charging"},
         "battery mouse 0x1e charging",
         kExitOk,
         ""},
        {{"sim", "notify", "mouse", "233"},
         "notify mouse 233",
         kExitDeviceOrFile,
         "vextarctl: mouse is unplugged\n"},
        {{"sim", "plug", "mouse"}, "plug mouse", kExitOk, ""},
        {{"sim", "link", "mouse"},
         "link mouse",
         kExitDeviceOrFile,
         "vextarctl: mouse is not a receiver\n"},
        {{"sim", "unplug", "headset"},
         "unplug headset",
         kExitDeviceOrFile,
         "vextarctl: headset is not simulated in this run (simulated: mouse)\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        const std::vector<BusCopyData> frames = application.Frames();
        // Each run sends exactly one frame, so the count grows by one per case.
        ASSERT_EQ(frames.size(), i + 1);
        EXPECT_EQ(frames[i].dwData, vextar::kCopySimCommand);
        EXPECT_EQ(frames[i].payload,
                  Bytes(ControlledApplication::ReplyTitle().append("\n").append(c.command)));
        // The first unplug had already been applied by the time the tool returned.
        if (i == 0) {
            EXPECT_FALSE(application.Backend().IsPlugged("mouse"));
        }
    }
    EXPECT_TRUE(application.Backend().IsPlugged("mouse"));
}

TEST(VextarctlSim, SaysWhenVextarDoesNotSimulate) {
    const test::ScopedRuntimeDir runtime;
    ControlledApplication application(false);
    const Outcome r = RunCli({"sim", "plug", "mouse"});
    EXPECT_EQ(r.status, kExitDeviceOrFile);
    // The application's not-simulating answer is turned into this message.
    EXPECT_EQ(r.err, "vextarctl: not running on simulated devices\n");
}

TEST(VextarctlSim, FailsWithoutAnAnswer) {
    const test::ScopedRuntimeDir runtime;
    // RunningApplication sets no copy-data handler, so the sim command gets no answer and the tool
    // gives up after 2 s.
    RunningApplication silent;
    const Outcome r = RunCli({"sim", "plug", "mouse"});
    EXPECT_EQ(r.status, kExitDeviceOrFile);
    EXPECT_EQ(r.err, "vextarctl: vextar did not answer the sim command within 2 s\n");
}

// Checked before the bus is tried: nothing runs here.
TEST(VextarctlSim, RefusesBadArgumentsWithStatus2) {
    const test::ScopedRuntimeDir runtime;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The tool applies the same limits as the application: a 300-byte code makes the command
    // longer than 256 bytes, and a newline in a device name is not printable ASCII.
    const std::vector<Case> cases = {
        {{"sim"}, "vextarctl: usage: sim plug|unplug|link|unlink DEVICE"},
        {{"sim", "fly", "mouse"}, "vextarctl: sim: unknown command 'fly'"},
        {{"sim", "plug"}, "vextarctl: usage: sim plug DEVICE\n"},
        {{"sim", "plug", "mouse", "keyboard"}, "vextarctl: usage: sim plug DEVICE\n"},
        {{"sim", "plug", ""}, "vextarctl: usage: sim plug DEVICE\n"},
        {{"sim", "plug", "all"}, "vextarctl: sim: unknown device 'all'"},
        {{"sim", "battery", "mouse", "256"}, "PERCENT must be a number from 0 to 255"},
        {{"sim", "battery", "mouse", "50", "full"}, "only 'charging' may follow"},
        {{"sim", "notify", "mouse", "0x10000"}, "CODE must be a number from 0 to 0xFFFF"},
        {{"sim", "notify", "mouse", std::string(300, '1')}, "longer than 256 bytes"},
        {{"sim", "plug", "mouse\n"}, "not printable ASCII"},
        {{"status", "mouse"}, "vextarctl: status takes no arguments"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitUsage) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(VextarctlStatus, PrintsTheWindowsLinesAsTheyCame) {
    const test::ScopedRuntimeDir runtime;
    struct Case {
        std::vector<std::string> lines;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"mouse connected receiver selected battery=30", "headset absent cable - -"},
         "mouse connected receiver selected battery=30\nheadset absent cable - -\n"},
        {{}, ""},  // no device page yet
    };
    for (const Case& c : cases) {
        // A fresh, non-simulating application is started for each case, since status does not need
        // simulation.
        ControlledApplication application(false, c.lines);
        const Outcome r = RunCli({"status"});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(r.out, c.out);
        const std::vector<BusCopyData> frames = application.Frames();
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0].dwData, vextar::kCopyStatusQuery);
        // A status query's payload is the reply title alone, with no newline.
        EXPECT_EQ(frames[0].payload, Bytes(ControlledApplication::ReplyTitle()));
    }
}

// Clients that connect and never send cannot keep vextarctl's requests out.
TEST(VextarctlBus, SilentClientsDoNotLockOutControlRequests) {
    const test::ScopedRuntimeDir runtime;
    ControlledApplication application(true, {"mouse connected cable selected -"});
    std::string error;
    const std::string socket = platform::BusSocketPath(platform::RuntimeFolder(&error));
    // kMaxClients connections that never send anything.
    std::vector<platform::CMessageBusClient> silent(CMessageBusServer::kMaxClients);
    for (platform::CMessageBusClient& client : silent) {
        ASSERT_EQ(client.Connect(socket, &error),
                  platform::CMessageBusClient::ConnectStatus::Connected)
            << error;
    }
    // Waits until the server counts every one of them, so the tool's own connection is one beyond
    // the limit.
    ASSERT_TRUE(
        test::WaitUntil([&] { return application.Clients() == CMessageBusServer::kMaxClients; }));
    // The tool still gets through while kMaxClients silent connections are held open.
    const Outcome status = RunCli({"status"});
    EXPECT_EQ(status.status, kExitOk) << status.err;
    EXPECT_EQ(status.out, "mouse connected cable selected -\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"sim", "unplug", "mouse"},
                                                 std::vector<std::string>{"sim", "plug", "mouse"},
                                                 std::vector<std::string>{"send", "Game_Start"}}) {
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.status, kExitOk) << args[0] << ": " << r.err;
    }
}

// Every place taken by a client that spoke: vextar closes a new one unread,
// and each command that talks to it says the bus is busy, status 1.
TEST(VextarctlBus, SaysTheBusIsBusyWhenItsMessageWasNotTaken) {
    const test::ScopedRuntimeDir runtime;
    ControlledApplication application(true);
    std::string error;
    const std::string socket = platform::BusSocketPath(platform::RuntimeFolder(&error));
    std::vector<platform::CMessageBusClient> tools(CMessageBusServer::kMaxClients);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        ASSERT_EQ(tools[i].Connect(socket, &error),
                  platform::CMessageBusClient::ConnectStatus::Connected)
            << error;
        // Each client registers a window, so every one has spoken and keeps its place.
        ASSERT_TRUE(tools[i].RegisterWindow("Tool" + std::to_string(i), &error)) << error;
    }
    // Waits for the window Tool31 to appear on the server before any tool command runs.
    ASSERT_TRUE(test::WaitUntil([&] { return application.HasWindow("Tool31"); }));
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"send", "Game_Start"}, std::vector<std::string>{"tool-query"},
             std::vector<std::string>{"status"}, std::vector<std::string>{"sim", "plug", "mouse"},
             std::vector<std::string>{"info", "mouse"},  // a request vextar would run
         }) {
        // Every command, including a device request, ends with kExitDeviceOrFile and a 'message
        // bus is busy' error.
        const Outcome r = RunCli(args);
        EXPECT_EQ(r.status, kExitDeviceOrFile) << args[0];
        EXPECT_EQ(r.err.rfind("vextarctl: the message bus is busy", 0), 0U) << r.err;
    }
    // No frame reached the handler, because the tool's connection was closed without being read.
    EXPECT_TRUE(application.Frames().empty());
}

}  // namespace
}  // namespace vextar::cli
