// The settings-file requests: the active profile, and the macro library.

#include <json/json.h>

#include <optional>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "device/mouse/mouse_protocol.h"
#include "device/requests/requests.h"
#include "devicelink/device_tables.h"
#include "macro/macro_delete.h"
#include "macro/macro_library.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/paths.h"
#include "profile/profile_data.h"
#include "profile/profile_list.h"

namespace vextar::requests {
namespace {

// The device types of the command line: their name there, their folder
// name, and whether they keep macros.
// The device type a command line names, as its row of the type table.
const DeviceTypeRow* FindDeviceType(const std::string& text) {
    const std::optional<std::size_t> type = DeviceTypeOf(text);
    return type ? &kDeviceTypeTable[*type] : nullptr;
}

// Only the mouse and the keyboard keep macros.
bool KeepsMacros(const DeviceTypeRow& type) {
    return type.kind == kKindMouse || type.kind == kKindKeyboard;
}

bool OpenDeviceFolder(const DeviceTypeRow& type, std::string& folder, std::ostream& err) {
    std::error_code error;
    folder = paths::DeviceFolder(type.typeName, error);
    if (folder.empty()) {
        err << "vextarctl: cannot use the settings folder " << paths::DataRoot() << type.typeName
            << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

int ProfileShow(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2 || args[0] != "show") {
        return UsageError(err, "usage: profile show TYPE");
    }
    const DeviceTypeRow* type = FindDeviceType(args[1]);
    if (type == nullptr) {
        return UsageError(err, "unknown device type '" + args[1] + "'");
    }
    std::string folder;
    if (!OpenDeviceFolder(*type, folder, err)) {
        return kExitDeviceOrFile;
    }
    const std::string factory = paths::FactoryProfilePath(type->typeName);
    ProfileListFile list(folder, factory, type->typeName);
    switch (list.Init()) {
        case ProfileListFile::Status::Ok:
        case ProfileListFile::Status::Created:
            break;
        case ProfileListFile::Status::NoFactoryProfile:
            err << "vextarctl: no factory profile"
                << (factory.empty() ? std::string(" (no DefaultData folder found)")
                                    : " at " + factory)
                << "\n";
            return kExitDeviceOrFile;
        case ProfileListFile::Status::Busy:
            err << "vextarctl: the profile list " << list.ListPath()
                << " is in use by another program; try again\n";
            return kExitDeviceOrFile;
        default:
            err << "vextarctl: the profile list " << list.ListPath() << " cannot be used\n";
            return kExitDeviceOrFile;
    }
    const std::string path = list.ProfilePathAt(static_cast<std::size_t>(list.Selected()));
    if (path.empty()) {
        err << "vextarctl: the selected profile of " << list.ListPath()
            << " has an identifier that cannot name a file\n";
        return kExitDeviceOrFile;
    }
    CBasicProfiledata profile(type->typeName);
    profile.SetDefaultPath(factory);
    profile.SetProfilePath(path);
    profile.LoadActiveSection(path);
    const Json::Value document = ReadJsonFile(path);
    if (!json::Element(json::Member(document, "Device"), 0).isObject()) {
        err << "vextarctl: no profile could be made at " << path << "\n";
        return kExitDeviceOrFile;
    }
    out << Json::StyledWriter().write(document);
    return kExitOk;
}

std::string HexBytes(const DeviceMacroStep& step) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", step.delayLow, step.delayHigh,
                  step.typeAndAction, step.button);
    return text;
}

int MacroStatusExit(MacroStatus status, const std::string& what, std::ostream& err) {
    if (status == MacroStatus::Ok) {
        return kExitOk;
    }
    err << "vextarctl: " << what << ": " << MacroStatusText(status);
    if (status == MacroStatus::LimitReached) {
        err << " [" << kMessageMacroLimit << "]";
    }
    err << "\n";
    return status == MacroStatus::NotFound || status == MacroStatus::InvalidFile ||
                   status == MacroStatus::BlankName || status == MacroStatus::DuplicateName
               ? kExitUsage
               : kExitDeviceOrFile;
}

int MacroCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    struct Form {
        const char* verb;
        std::size_t arguments;  // after TYPE
        const char* usage;
    };
    static constexpr Form kForms[] = {
        {"list", 0, "macro list TYPE"},          {"show", 1, "macro show TYPE NAME"},
        {"import", 1, "macro import TYPE FILE"}, {"export", 2, "macro export TYPE NAME FILE"},
        {"delete", 1, "macro delete TYPE NAME"},
    };
    const Form* form = nullptr;
    for (const Form& f : kForms) {
        if (!args.empty() && args[0] == f.verb) {
            form = &f;
        }
    }
    if (form == nullptr) {
        return UsageError(err, "usage: macro list|show|import|export|delete TYPE ...");
    }
    if (args.size() != form->arguments + 2) {
        return UsageError(err, std::string("usage: ") + form->usage);
    }
    const std::string& verb = args[0];
    const DeviceTypeRow* type = FindDeviceType(args[1]);
    if (type == nullptr) {
        return UsageError(err, "unknown device type '" + args[1] + "'");
    }
    if (!KeepsMacros(*type)) {
        return UsageError(err, std::string("the ") + type->commandName + " keeps no macros");
    }
    std::string folder;
    if (!OpenDeviceFolder(*type, folder, err)) {
        return kExitDeviceOrFile;
    }
    MacroLibrary library(folder);
    if (const MacroStatus status = library.LoadMacroList(); status != MacroStatus::Ok) {
        return MacroStatusExit(status, library.ListPath(), err);
    }

    if (verb == "list") {
        const std::vector<MacroEntry>& entries = library.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            out << i << "\t" << entries[i].name << "\t" << library.LoadMacroSteps(i).size() << "\t"
                << entries[i].guid << "\n";
        }
        return kExitOk;
    }
    if (verb == "import") {
        const MacroAdded added = library.ImportMacro(args[2]);
        if (added.status != MacroStatus::Ok) {
            return MacroStatusExit(added.status, "cannot import " + args[2], err);
        }
        out << "imported " << args[2] << " as macro " << added.number << " '" << added.name
            << "'\n";
        return kExitOk;
    }
    const std::optional<std::size_t> number = library.Find(args[2]);
    if (!number) {
        return MacroStatusExit(MacroStatus::NotFound, "'" + args[2] + "'", err);
    }
    if (verb == "show") {
        const std::vector<Json::Value> steps = library.LoadMacroSteps(*number);
        out << "macro " << *number << " '" << library.Entries()[*number].name << "' ("
            << library.Entries()[*number].guid << "): " << steps.size() << " steps\n";
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Json::Value& step = steps[i];
            out << i << " type=" << json::Int(json::Member(step, "Type"))
                << " button=" << json::Int(json::Member(step, "Button"))
                << " action=" << json::String(json::Member(step, "Action"))
                << " delay=" << MacroStepDelay(step)
                << " device=" << HexBytes(ToDeviceMacroStep(step)) << "\n";
        }
        return kExitOk;
    }
    if (verb == "export") {
        return MacroStatusExit(library.ExportMacro(*number, args[3]),
                               "cannot export '" + args[2] + "' to " + args[3], err);
    }
    // delete: renumber the key assignments of every profile file of the
    // device, listed or not (a damaged profile list must not leave some out).
    std::error_code error;
    const std::vector<std::string> profiles = ProfileFilesIn(folder, error);
    if (error) {
        err << "vextarctl: cannot list " << folder << ": " << error.message()
            << "; nothing was deleted\n";
        return kExitDeviceOrFile;
    }
    const MacroDeleteResult result = DeleteMacroEverywhere(library, *number, profiles);
    if (result.status != MacroStatus::Ok) {
        return MacroStatusExit(
            result.status,
            "'" + args[2] + "' was not deleted" +
                (result.failedPath.empty() ? "" : " (" + result.failedPath + ")"),
            err);
    }
    out << "deleted macro " << *number << " '" << result.name << "'; " << result.profilesChanged
        << " of " << profiles.size() << " profiles changed: " << result.keys.reset
        << " keys back to their factory assignment, " << result.keys.renumbered << " renumbered\n";
    return kExitOk;
}

}  // namespace

int RunFileRequest(IDeviceAccess& access, const std::string& command,
                   std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (command == "profile") {
        return ProfileShow(args, out, err);
    }
    if (command != "macro") {
        return -1;
    }
    const bool changes =
        !args.empty() && args[0] != "list" && args[0] != "show" && args[0] != "export";
    if (changes) {
        access.FilesChanging();
    }
    const int status = MacroCommand(args, out, err);
    if (changes && status == kExitOk) {
        access.FilesChanged();
    }
    return status;
}

}  // namespace vextar::requests
