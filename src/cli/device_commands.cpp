// vextarctl's device commands. A request on a device or the settings files
// goes to the running vextar, which owns them while it runs; only when none
// runs does vextarctl open the devices itself.

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "device/device_open.h"
#include "device/requests/standalone_access.h"
#include "devicelink/device_tables.h"

namespace vextar::cli {

int UsageError(std::ostream& err, const std::string& message) {
    return requests::UsageError(err, message);
}

std::optional<Backend> MakeBackend(const Options& options, std::ostream& err) {
    std::string error;
    std::optional<Backend> backend = sim::MakeBackend(options, &error);
    if (!backend) {
        UsageError(err, error);
    }
    return backend;
}

int ListDevices(const Options& options, std::span<const std::string> args, std::ostream& out,
                std::ostream& err) {
    if (!args.empty()) {
        return UsageError(err, "list takes no arguments");
    }
    std::optional<Backend> backend = MakeBackend(options, err);
    if (!backend) {
        return kExitUsage;
    }
    InterfaceWorkingCopy rows;
    bool listed = true;
    BindPresentInterfaces(rows, backend->hid, &listed);
    if (!listed) {
        err << "vextarctl: cannot list the HID interfaces of this machine\n";
        return kExitDeviceOrFile;
    }
    for (std::size_t t = 0; t < kDeviceTypeCount; ++t) {
        if (const std::optional<HidInterfaceRow> row = ConnectedCommandRow(rows, t)) {
            out << kDeviceTypeTable[t].commandName << " "
                << (IsReceiverKind(row->kind) ? "receiver" : "cable") << " " << Hex4(row->vendorId)
                << ":" << Hex4(row->productId) << "\n";
        }
    }
    return kExitOk;
}

int RunRequestCommand(const Options& options, const std::string& command,
                      std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> words{command};
    words.insert(words.end(), args.begin(), args.end());
    // Files are named as this process sees them: vextar may run elsewhere.
    const std::size_t file = command != "macro" || words.size() < 2 ? 0
                             : words[1] == "import"                 ? 3
                             : words[1] == "export"                 ? 4
                                                                    : 0;
    if (file > 0 && file < words.size() && !words[file].empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(words[file], ec);
        if (!ec) {
            words[file] = absolute.string();
        }
    }
    // The application owns the devices and files while it runs.
    if (const std::optional<int> forwarded = ForwardRequest(options, words, out, err)) {
        return *forwarded;
    }
    std::optional<Backend> backend = MakeBackend(options, err);
    if (!backend) {
        return kExitUsage;
    }
    requests::CStandaloneAccess access(backend->hid);
    return requests::RunRequest(access, command, args, out, err);
}

}  // namespace vextar::cli
