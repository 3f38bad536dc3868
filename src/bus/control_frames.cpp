#include "bus/control_frames.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/message_bus.h"

namespace vextar {

namespace {

// Joins text pieces (GCC 12 warns falsely on "literal" + std::string).
template <typename... Parts>
std::string Concat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

bool ValidCommandText(std::string_view text, std::string* error) {
    if (text.empty()) {
        SetError(error, "the command is empty");
        return false;
    }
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
    const std::string_view command = text.substr(newline + 1);
    if (!ValidCommandText(command, &why)) {
        SetError(error, std::move(why));
        return std::nullopt;
    }
    return BusCommand{std::string(title), std::string(command)};
}

std::vector<uint8_t> EncodeBusCommand(const BusCommand& command) {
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

}  // namespace vextar
