/*
 * Runs a request by trying each runner in turn, and holds the helpers the runners share: the
 * usage-error message, colour and device-type parsing, the list of request words and the default
 * answer to a profile switch. RunRequest is the entry point, and file notices raised during the
 * call go to its err stream.
 */
#include "device/requests/requests.h"

#include <array>

#include "base/numbers.h"
#include "base/text.h"
#include "devicelink/device_tables.h"
#include "profile/notices.h"

namespace vextar::requests {

namespace {

// Writes the file notices of one request to its stderr while it runs (on
// the thread that runs it).
class NoticePrinter {
  public:
    // The lambda captures err by reference, so the printer must not outlive that stream;
    // RunRequest keeps it as a local of the same call.
    explicit NoticePrinter(std::ostream& err)
        : sink_([&err](const FileNotice& notice) {
              err << "vextarctl: " << DescribeFileNotice(notice) << "\n";
          }) {}

  private:
    ScopedThreadNoticeSink sink_;
};

// IsRequestCommand is true only for these twelve words; the array size must change with the list.
constexpr std::array<std::string_view, 12> kRequestCommands = {
    "info",  "read",  "write",   "keys",  "dpi",     "polling",
    "light", "apply", "profile", "macro", "palette", "assign"};

}  // namespace

// The default answer ignores id and err and always returns status 0: only the message is written.
int IDeviceAccess::ProfileSwitched(std::size_t type, const std::string& id, std::ostream& out,
                                   std::ostream& err) {
    (void)id;
    (void)err;
    out << "the " << kDeviceTypeTable[type].commandName
        << "'s settings are not sent to it by this version: only the files changed\n";
    return kExitOk;
}

int UsageError(std::ostream& err, const std::string& message) {
    err << "vextarctl: " << message << "\n"
        << "Try 'vextarctl --help'.\n";
    return kExitUsage;
}

std::optional<uint32_t> ParseColour(const std::string& text) {
    // Only exactly six characters reach the parser, read as hexadecimal through the 0x prefix with
    // 0xFFFFFF as its limit: "ff8000" gives 0xFF8000, "fff" gives nothing.
    if (text.size() != 6) {
        return std::nullopt;
    }
    return ParseNumber("0x" + text, 0xFFFFFF);
}

bool IsRequestCommand(std::string_view command) {
    for (std::string_view c : kRequestCommands) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

std::optional<std::size_t> DeviceTypeOf(std::string_view typed) {
    // Rows are tried in table order and the first whose type name or command name matches, in any
    // letter case, wins.
    for (std::size_t t = 0; t < kDeviceTypeCount; ++t) {
        const DeviceTypeRow& row = kDeviceTypeTable[t];
        if (EqualsNoCase(typed, row.typeName) || EqualsNoCase(typed, row.commandName)) {
            return t;
        }
    }
    return std::nullopt;
}

int RunRequest(IDeviceAccess& access, const std::string& command, std::span<const std::string> args,
               std::ostream& out, std::ostream& err) {
    const NoticePrinter notices(err);
    // Order matters: the first runner returning zero or more owns the command, so a runner listed
    // earlier wins a word that several accept; -1 passes it on.
    for (auto run : {&RunFileRequest, &RunMousePadRequest, &RunMouseRequest, &RunAssignRequest,
                     &RunDeviceRequest}) {
        if (const int status = run(access, command, args, out, err); status >= 0) {
            return status;
        }
    }
    return UsageError(err, "unknown command '" + command + "'");
}

}  // namespace vextar::requests
