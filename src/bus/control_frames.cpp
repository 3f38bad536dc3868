/*
 * Checks, builds and reads the payloads of the bus requests other programs send, and of the
 * answers returned to them. Each Parse function splits its payload at the first line feed into a
 * reply title, checked by the bus's own name rule, and a body. EncodeBusCommand and
 * EncodeDeviceRequest return an empty vector rather than a payload their Parse counterparts would
 * refuse. Errors go through SetError, so callers may pass a null error pointer.
 */
#include "bus/control_frames.h"

#include <algorithm>

#include "base/text.h"
#include "platform/log.h"
#include "platform/message_bus.h"

namespace vextar {

namespace {

bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

bool ValidCommandText(std::string_view text, std::string* error) {
    if (text.empty()) {
        SetError(error, "the command is empty");
        return false;
    }
    // Length is checked before content, so an overlong command reports its length whatever its
    // bytes.
    if (text.size() > kSimCommandMaxBytes) {
        SetError(error, Concat("the command is longer than ", std::to_string(kSimCommandMaxBytes),
                               " bytes"));
        return false;
    }
    if (!IsPrintableAscii(text)) {
        SetError(error, "the command is not printable ASCII text");
        return false;
    }
    return true;
}

std::optional<BusCommand> ParseBusCommand(std::span<const uint8_t> payload, std::string* error) {
    // The payload is viewed as text without copying; the first line feed ends the title, so a
    // parsed title never holds one.
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        SetError(error, "no line feed between the reply title and the command");
        return std::nullopt;
    }
    const std::string_view title = text.substr(0, newline);
    std::string why;
    if (!platform::ValidBusName(title, &why)) {
        SetError(error, Concat("reply title: ", why));
        return std::nullopt;
    }
    // The command runs to the end of the payload; it must be printable ASCII, so a second line
    // feed makes the payload invalid.
    const std::string_view command = text.substr(newline + 1);
    if (!ValidCommandText(command, &why)) {
        SetError(error, std::move(why));
        return std::nullopt;
    }
    return BusCommand{std::string(title), std::string(command)};
}

std::vector<uint8_t> EncodeBusCommand(const BusCommand& command) {
    // A title holding a line feed would split at the wrong place when read back, so it is refused
    // here as well.
    if (!platform::ValidBusName(command.replyTitle, nullptr) ||
        command.replyTitle.find('\n') != std::string::npos ||
        !ValidCommandText(command.command, nullptr)) {
        return {};
    }
    std::vector<uint8_t> payload(command.replyTitle.begin(), command.replyTitle.end());
    payload.push_back('\n');
    payload.insert(payload.end(), command.command.begin(), command.command.end());
    return payload;
}

std::string JoinStatusLines(const std::vector<std::string>& lines) {
    std::string answer;
    for (const std::string& line : lines) {
        // The extra byte is room for the separating line feed. Once a line does not fit, every
        // later line is dropped too, even a short one, so the answer always ends at a whole line.
        if (answer.size() + line.size() + 1 > platform::kBusMaxPayloadBytes) {
            VEXTAR_LOG_WARNING("status answer cut at %zu bytes", answer.size());
            break;
        }
        if (!answer.empty()) {
            answer.push_back('\n');
        }
        answer.append(line);
    }
    return answer;
}

std::optional<DeviceRequest> ParseDeviceRequest(std::span<const uint8_t> payload,
                                                std::string* error) {
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        SetError(error, "no line feed after the reply title");
        return std::nullopt;
    }
    DeviceRequest request;
    std::string why;
    const std::string_view title = text.substr(0, newline);
    if (!platform::ValidBusName(title, &why)) {
        SetError(error, Concat("reply title: ", why));
        return std::nullopt;
    }
    request.replyTitle = std::string(title);
    std::string_view rest = text.substr(newline + 1);
    // Each argument ends at its NUL, and an empty argument ("\0\0") is kept; bytes after the last
    // NUL make the whole request invalid.
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            SetError(error, "the last argument has no NUL after it");
            return std::nullopt;
        }
        if (request.args.size() == kRequestMaxArgs) {
            SetError(error, "more than 64 arguments");
            return std::nullopt;
        }
        request.args.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    // A body that is empty after the line feed yields no arguments and is refused in the same way
    // as an empty command name.
    if (request.args.empty() || request.args.front().empty()) {
        SetError(error, "no command");
        return std::nullopt;
    }
    return request;
}

std::vector<uint8_t> EncodeDeviceRequest(const DeviceRequest& request) {
    if (!platform::ValidBusName(request.replyTitle, nullptr) ||
        request.replyTitle.find('\n') != std::string::npos || request.args.empty() ||
        request.args.front().empty() || request.args.size() > kRequestMaxArgs) {
        return {};
    }
    std::vector<uint8_t> payload(request.replyTitle.begin(), request.replyTitle.end());
    payload.push_back('\n');
    for (const std::string& arg : request.args) {
        // An argument holding a NUL would split into two when read back.
        if (arg.find('\0') != std::string::npos) {
            return {};
        }
        payload.insert(payload.end(), arg.begin(), arg.end());
        payload.push_back('\0');
    }
    // The size is checked only after building, because it depends on every argument.
    if (payload.size() > platform::kBusMaxPayloadBytes) {
        return {};
    }
    return payload;
}

std::optional<DeviceAnswer> ParseDeviceAnswer(std::span<const uint8_t> payload,
                                              std::string* error) {
    if (payload.empty()) {
        SetError(error, "an empty answer");
        return std::nullopt;
    }
    // The first byte is the exit status; the text is read from the second byte on.
    const std::string_view text(reinterpret_cast<const char*>(payload.data()) + 1,
                                payload.size() - 1);
    // The first NUL separates the parts, so standard error may hold NUL bytes but standard output
    // may not; EncodeDeviceAnswer turns the output's NULs into spaces.
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        SetError(error, "no NUL between the answer's output and its errors");
        return std::nullopt;
    }
    return DeviceAnswer{payload[0], std::string(text.substr(0, nul)),
                        std::string(text.substr(nul + 1))};
}

std::vector<uint8_t> EncodeDeviceAnswer(const DeviceAnswer& answer) {
    constexpr std::string_view kCut = "\n[cut: the answer does not fit one bus frame]\n";
    // Two bytes are kept for the status byte and the separating NUL.
    const std::size_t room = platform::kBusMaxPayloadBytes - 2;
    // Standard error keeps its last `room` bytes, and standard output gets whatever room is left,
    // from its start; when standard error fills the room, the output is empty.
    std::string err =
        answer.err.size() > room ? answer.err.substr(answer.err.size() - room) : answer.err;
    std::string out = answer.out.substr(0, room - err.size());
    // A cut output ends with the marker written over its last bytes, so neither its size nor the
    // payload's grows; an output shorter than the marker is cut without one.
    if (out.size() < answer.out.size() && out.size() >= kCut.size()) {
        out.replace(out.size() - kCut.size(), kCut.size(), kCut);
    }
    std::replace(out.begin(), out.end(), '\0', ' ');
    std::vector<uint8_t> payload;
    payload.reserve(out.size() + err.size() + 2);
    payload.push_back(answer.status);
    payload.insert(payload.end(), out.begin(), out.end());
    payload.push_back('\0');
    payload.insert(payload.end(), err.begin(), err.end());
    return payload;
}

}  // namespace vextar
