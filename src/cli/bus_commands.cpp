// vextarctl's message bus commands: send a named message to the running
// application, ask it the tool query the way the work tool does, change its
// simulated devices and ask what its window shows.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bus/control_frames.h"
#include "bus/registered_messages.h"
#include "bus/window_messages.h"
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "platform/message_bus.h"
#include "sim/sim_control.h"

namespace vextar::cli {

namespace {

// Connects to the running application; an error on `err` otherwise.
std::optional<platform::CMessageBusClient> ConnectToBus(std::ostream& err) {
    std::string error;
    // An empty folder signals failure, with the reason in `error`.
    const std::string folder = platform::RuntimeFolder(&error);
    if (folder.empty()) {
        err << "vextarctl: " << error << "\n";
        return std::nullopt;
    }
    platform::CMessageBusClient client;
    switch (client.Connect(platform::BusSocketPath(folder), &error)) {
        case platform::CMessageBusClient::ConnectStatus::Connected:
            return client;
        case platform::CMessageBusClient::ConnectStatus::NotRunning:
            err << "vextarctl: vextar is not running\n";
            return std::nullopt;
        // A busy or failed connection falls through to print the client's own reason.
        case platform::CMessageBusClient::ConnectStatus::Busy:
        case platform::CMessageBusClient::ConnectStatus::Failed:
            break;
    }
    err << "vextarctl: " << error << "\n";
    return std::nullopt;
}

int Send(std::span<const std::string> args, std::ostream& err) {
    // NAME is required and at most two numbers may follow it; a missing WPARAM or LPARAM is sent
    // as 0.
    if (args.empty() || args.size() > 3) {
        return UsageError(err, "usage: send NAME [WPARAM [LPARAM]]");
    }
    std::string error;
    if (!platform::ValidBusName(args[0], &error)) {
        return UsageError(err, std::string("send: ").append(error));
    }
    int64_t params[2] = {0, 0};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::optional<int64_t> value = ParseInt64(args[i]);
        if (!value) {
            return UsageError(err,
                              std::string(i == 1 ? "WPARAM" : "LPARAM")
                                  .append(" must be a 64-bit integer (decimal or 0x hex), not '")
                                  .append(args[i])
                                  .append("'"));
        }
        params[i - 1] = *value;
    }
    std::optional<platform::CMessageBusClient> client = ConnectToBus(err);
    if (!client) {
        return kExitDeviceOrFile;
    }
    // A message has no answer: done once vextar has read it.
    if (!client->SendMessage(args[0], params[0], params[1], &error) ||
        !client->WaitDelivered(platform::CMessageBusClient::kDeliveryTimeoutMs, &error)) {
        err << "vextarctl: " << error << "\n";
        return kExitDeviceOrFile;
    }
    return kExitOk;
}

// The answer's payload as little-endian 32-bit values, up to the last one
// that is not zero (a short last group is padded with zero bytes).
std::string PayloadValues(const std::vector<uint8_t>& payload) {
    std::vector<uint32_t> values;
    // Bytes are gathered least significant first: 01 00 00 00 02 gives 1, then 2, printed as "1
    // 2"; 05 00 00 00 00 00 00 00 gives 5 and a trailing 0 that is dropped, so the line is "5". An
    // all-zero payload gives an empty line.
    for (std::size_t i = 0; i < payload.size(); i += 4) {
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4 && i + k < payload.size(); ++k) {
            v |= static_cast<uint32_t>(payload[i + k]) << (8 * k);
        }
        values.push_back(v);
    }
    while (!values.empty() && values.back() == 0) {
        values.pop_back();
    }
    std::string line;
    for (uint32_t v : values) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line.append(std::to_string(v));
    }
    return line;
}

// The first copy-data frame of kind `dwData` (of any kind when none) within
// 2 s; other frames, broadcasts above all, are skipped. Nothing, with the
// reason on `err`, when none came or the bus closed the connection.
std::optional<platform::BusCopyData> AwaitAnswer(
    platform::CMessageBusClient& client, std::optional<uint32_t> dwData, const char* what,
    std::ostream& err, std::chrono::seconds wait = std::chrono::seconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string error;
    for (;;) {
        // The time left is worked out again on each turn, so skipped frames do not stretch the
        // total wait past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        std::optional<platform::BusFrame> frame =
            client.Receive(static_cast<int>(left.count()), &error);
        // No frame means a refusal, a closed connection or the time running out, told apart in
        // that order; a timeout breaks out to the common message below.
        if (!frame) {
            if (client.Refused()) {
                err << "vextarctl: " << error << ": vextar did not take " << what << "\n";
                return std::nullopt;
            }
            if (!client.Connected()) {
                err << "vextarctl: vextar closed the connection before it answered " << what << " ("
                    << error << ")\n";
                return std::nullopt;
            }
            break;
        }
        auto* answer = std::get_if<platform::BusCopyData>(&*frame);
        // Frames that are not copy data, or are of another kind, are dropped, and the wait goes
        // on.
        if (answer != nullptr && (!dwData || answer->dwData == *dwData)) {
            return std::move(*answer);
        }
    }
    err << "vextarctl: vextar did not answer " << what << " within " << wait.count() << " s\n";
    return std::nullopt;
}

int ToolQuery(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        return UsageError(err, "tool-query takes no arguments");
    }
    std::optional<platform::CMessageBusClient> client = ConnectToBus(err);
    if (!client) {
        return kExitDeviceOrFile;
    }
    std::string error;
    // Registering under the tool's window title brings the answer addressed to that title to this
    // connection; the query itself is sent by name, with both parameters zero.
    if (!client->RegisterWindow(vextar::kToolWindowTitle, &error) ||
        !client->SendMessage(vextar::kToolQueryName, 0, 0, &error)) {
        err << "vextarctl: " << error << "\n";
        return kExitDeviceOrFile;
    }
    const std::optional<platform::BusCopyData> answer =
        AwaitAnswer(*client, std::nullopt, "the tool query", err);
    if (!answer) {
        return kExitDeviceOrFile;
    }
    out << "dwData=" << answer->dwData << "\n" << PayloadValues(answer->payload) << "\n";
    return kExitOk;
}

// The window title this process answers to: one of its own, so that two
// vextarctl running at once do not take each other's answers.
std::string ReplyTitle() {
    // Process 4321, for example, answers to "vextarctl-4321".
    return std::string("vextarctl-").append(std::to_string(::getpid()));
}

// Connects and registers the reply title; an error on `err` otherwise.
std::optional<platform::CMessageBusClient> ConnectAsReplyWindow(const std::string& title,
                                                                std::ostream& err) {
    std::optional<platform::CMessageBusClient> client = ConnectToBus(err);
    if (!client) {
        return std::nullopt;
    }
    std::string error;
    if (!client->RegisterWindow(title, &error)) {
        err << "vextarctl: " << error << "\n";
        return std::nullopt;
    }
    return client;
}

constexpr const char* kSimUsage =
    "usage: sim plug|unplug|link|unlink DEVICE, sim battery DEVICE PERCENT [charging], "
    "sim notify DEVICE CODE, sim read DEVICE OFFSET LENGTH or sim keys DEVICE";

int Sim(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return UsageError(err, kSimUsage);
    }
    std::string command;
    // The arguments are joined with single spaces into the one text the application parses:
    // battery, kb and 50 become "battery kb 50".
    for (const std::string& a : args) {
        if (!command.empty()) {
            command.push_back(' ');
        }
        command.append(a);
    }
    // What can be checked here is a usage error; only the application knows
    // which devices it simulates.
    std::string error;
    if (!sim::ParseSimCommand(command, &error)) {
        // Errors starting with "usage: " are reworded to name the sim command, so "usage: X"
        // becomes "usage: sim X"; other errors get a "sim: " prefix.
        if (error.rfind("usage: ", 0) == 0) {
            return UsageError(err, std::string("usage: sim ").append(error.substr(7)));
        }
        return UsageError(err, std::string("sim: ").append(error));
    }
    const std::string title = ReplyTitle();
    std::optional<platform::CMessageBusClient> client = ConnectAsReplyWindow(title, err);
    if (!client) {
        return kExitDeviceOrFile;
    }
    // The reply title travels inside the payload, and the application sends kCopySimAnswer to that
    // title, which this connection registered.
    if (!client->SendCopyData(vextar::kCopySimCommand, vextar::EncodeBusCommand({title, command}),
                              0, &error)) {
        err << "vextarctl: " << error << "\n";
        return kExitDeviceOrFile;
    }
    const std::optional<platform::BusCopyData> answer =
        AwaitAnswer(*client, vextar::kCopySimAnswer, "the sim command", err);
    if (!answer) {
        return kExitDeviceOrFile;
    }
    const std::string text(answer->payload.begin(), answer->payload.end());
    // A bare "ok" prints nothing.
    if (text == "ok") {
        return kExitOk;
    }
    // What the device holds, after "ok" and a line feed.
    if (text.rfind("ok\n", 0) == 0) {
        out << text.substr(3);
        return kExitOk;
    }
    constexpr std::string_view kError = "error: ";
    if (text.rfind(kError, 0) == 0) {
        err << "vextarctl: " << text.substr(kError.size()) << "\n";
    } else {
        // Any other answer is shown whole and counted as a failure.
        err << "vextarctl: unexpected answer to the sim command: " << text << "\n";
    }
    return kExitDeviceOrFile;
}

int Status(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        return UsageError(err, "status takes no arguments");
    }
    const std::string title = ReplyTitle();
    std::optional<platform::CMessageBusClient> client = ConnectAsReplyWindow(title, err);
    if (!client) {
        return kExitDeviceOrFile;
    }
    std::string error;
    // The status query's payload is the reply title alone.
    const std::vector<uint8_t> payload(title.begin(), title.end());
    if (!client->SendCopyData(vextar::kCopyStatusQuery, payload, 0, &error)) {
        err << "vextarctl: " << error << "\n";
        return kExitDeviceOrFile;
    }
    const std::optional<platform::BusCopyData> answer =
        AwaitAnswer(*client, vextar::kCopyStatusAnswer, "the status query", err);
    if (!answer) {
        return kExitDeviceOrFile;
    }
    const std::string text(answer->payload.begin(), answer->payload.end());
    out << text;
    // The status lines are joined without a final line feed, so one is added here; an empty answer
    // prints nothing.
    if (!text.empty() && text.back() != '\n') {
        out << "\n";
    }
    return kExitOk;
}

}  // namespace

// Returns nothing when the runtime folder cannot be found or no application is listening, which
// leaves the request to the caller; otherwise an exit code, which is the application's status byte
// when it answered.
std::optional<int> ForwardRequest(const Options& options, const std::vector<std::string>& words,
                                  std::ostream& out, std::ostream& err) {
    std::string error;
    const std::string folder = platform::RuntimeFolder(&error);
    if (folder.empty()) {
        return std::nullopt;  // then no vextar can run either
    }
    platform::CMessageBusClient client;
    switch (client.Connect(platform::BusSocketPath(folder), &error)) {
        case platform::CMessageBusClient::ConnectStatus::Connected:
            break;
        case platform::CMessageBusClient::ConnectStatus::NotRunning:
            return std::nullopt;
        case platform::CMessageBusClient::ConnectStatus::Busy:
        case platform::CMessageBusClient::ConnectStatus::Failed:
            err << "vextarctl: " << error << "\n";
            return kExitDeviceOrFile;
    }
    // The simulation options cannot travel with a request, so they are refused only once a running
    // application has been found.
    if (!options.simulate.empty() || !options.simState.empty() || !options.simFault.empty()) {
        return UsageError(err,
                          "vextar is running and owns the devices and settings files: stop it "
                          "to use --simulate, --sim-state or --sim-fault, or leave them out to "
                          "send the request to it");
    }
    const std::string title = ReplyTitle();
    // Encoding before registering makes an oversized request a usage error before anything more is
    // sent on the bus.
    const std::vector<uint8_t> payload = EncodeDeviceRequest({title, words});
    if (payload.empty()) {
        return UsageError(err, "the request is too long for the message bus");
    }
    if (!client.RegisterWindow(title, &error) ||
        !client.SendCopyData(kCopyDeviceRequest, payload, 0, &error)) {
        err << "vextarctl: " << error << "\n";
        return kExitDeviceOrFile;
    }
    // Device transfers through a receiver may take a while.
    const std::optional<platform::BusCopyData> frame =
        AwaitAnswer(client, kCopyDeviceAnswer, "the request", err, std::chrono::seconds(60));
    if (!frame) {
        return kExitDeviceOrFile;
    }
    const std::optional<DeviceAnswer> answer = ParseDeviceAnswer(frame->payload, &error);
    if (!answer) {
        err << "vextarctl: vextar's answer cannot be read: " << error << "\n";
        return kExitDeviceOrFile;
    }
    out << answer->out;
    err << answer->err;
    // The exit status is the byte the application returned, 0 to 255.
    return answer->status;
}

int RunBusCommand(const std::string& command, std::span<const std::string> args, std::ostream& out,
                  std::ostream& err) {
    if (command == "send") {
        return Send(args, err);
    }
    if (command == "tool-query") {
        return ToolQuery(args, out, err);
    }
    if (command == "sim") {
        return Sim(args, out, err);
    }
    if (command == "status") {
        return Status(args, out, err);
    }
    // Any other command name gives -1.
    return -1;
}

}  // namespace vextar::cli
