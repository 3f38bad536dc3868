#pragma once

// Requests other programs send to the running application on the message
// bus, and their answers: `vextarctl sim` and `status` use them (and so may
// any program). A request carries the window title its sender registered,
// and the answer goes to that title. The copy-data kinds are in
// window_messages.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vextar {

// The longest command text of a sim command.
inline constexpr std::size_t kSimCommandMaxBytes = 256;

// Whether `text` may be a command: 1 to kSimCommandMaxBytes of printable
// ASCII. The reason in `error` otherwise.
bool ValidCommandText(std::string_view text, std::string* error);

// A copy-data payload of kind kCopySimCommand: the window title the client
// registered, a line feed, then the command text.
struct BusCommand {
    std::string replyTitle;
    std::string command;
    bool operator==(const BusCommand&) const = default;
};

// The title (a valid bus window title: 1 to 255 bytes of UTF-8 without NUL)
// and the command (1 to kSimCommandMaxBytes of printable ASCII) of a
// payload; nothing, with the reason, for anything else.
std::optional<BusCommand> ParseBusCommand(std::span<const uint8_t> payload, std::string* error);
// The payload of `command`; empty when either part breaks those limits.
std::vector<uint8_t> EncodeBusCommand(const BusCommand& command);

// The answer to a sim command when the application does not run on
// simulated devices.
inline constexpr std::string_view kNotSimulatingAnswer = "error: not running on simulated devices";

// The status answer: the lines joined by line feeds (no final one), cut
// before the line that would pass the bus's payload limit.
std::string JoinStatusLines(const std::vector<std::string>& lines);

// A request of vextarctl on a device or the settings files, run by the
// running vextar: the reply title, a line feed, then each argument (the
// command first) followed by a NUL byte. Arguments are UTF-8 without NUL;
// at most kRequestMaxArgs of them.
inline constexpr std::size_t kRequestMaxArgs = 64;
struct DeviceRequest {
    std::string replyTitle;
    std::vector<std::string> args;
    bool operator==(const DeviceRequest&) const = default;
};
std::optional<DeviceRequest> ParseDeviceRequest(std::span<const uint8_t> payload,
                                                std::string* error);
// Empty when the title or an argument breaks the limits, or the whole does
// not fit one bus payload.
std::vector<uint8_t> EncodeDeviceRequest(const DeviceRequest& request);

// Its answer: one byte of exit status, what the request printed on standard
// output, a NUL byte, then what it printed on standard error. Texts that do
// not fit one payload are cut (standard error keeps its end).
struct DeviceAnswer {
    uint8_t status = 0;
    std::string out;
    std::string err;
    bool operator==(const DeviceAnswer&) const = default;
};
std::optional<DeviceAnswer> ParseDeviceAnswer(std::span<const uint8_t> payload, std::string* error);
std::vector<uint8_t> EncodeDeviceAnswer(const DeviceAnswer& answer);

// What the bus thread hands the window with MSG_DEVICE_REQUEST. The window
// takes the request (`taken`) and answers later, on its own thread, through
// `reply`, once the device's thread has run it; without `reply` the answer
// is written into `answer` when it comes.
struct DeviceRequestCall {
    std::vector<std::string> args;
    std::function<void(DeviceAnswer)> reply;
    bool taken = false;
    DeviceAnswer answer;
    bool answered = false;
};

}  // namespace vextar
