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
#include "profile/palette_file.h"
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

// Fills `folder` with the device type's folder under the settings root. An empty result is taken
// as failure, and the reason is printed from the error code, so callers need only check the
// returned flag.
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

// The profile list of a device type, read (made on first use); null with
// the status and why on `err` when it cannot be.
std::optional<ProfileListFile> OpenProfileList(const DeviceTypeRow& type, std::ostream& err,
                                               int& status) {
    std::string folder;
    // Starts at the failure status so that every early return below leaves a meaningful status;
    // only the Ok and Created cases set it to success.
    status = kExitDeviceOrFile;
    if (!OpenDeviceFolder(type, folder, err)) {
        return std::nullopt;
    }
    const std::string factory = paths::FactoryProfilePath(type.typeName);
    std::optional<ProfileListFile> list(std::in_place, folder, factory, type.typeName);
    // Init both reads the list and, where none exists yet, makes one from the factory profile.
    // Created counts as success here just as Ok does.
    switch (list->Init()) {
        case ProfileListFile::Status::Ok:
        case ProfileListFile::Status::Created:
            status = kExitOk;
            return list;
        case ProfileListFile::Status::NoFactoryProfile:
            err << "vextarctl: no factory profile"
                << (factory.empty() ? std::string(" (no DefaultData folder found)")
                                    : " at " + factory)
                << "\n";
            break;
        case ProfileListFile::Status::Busy:
            err << "vextarctl: the profile list " << list->ListPath()
                << " is in use by another program; try again\n";
            break;
        default:
            err << "vextarctl: the profile list " << list->ListPath() << " cannot be used\n";
            break;
    }
    return std::nullopt;
}

int ProfileShow(const ProfileListFile& list, const DeviceTypeRow& type, std::ostream& out,
                std::ostream& err) {
    // The selected index is turned into the profile file's path; an empty path means the entry's
    // identifier cannot be used as a file name.
    const std::string path = list.ProfilePathAt(static_cast<std::size_t>(list.Selected()));
    if (path.empty()) {
        err << "vextarctl: the selected profile of " << list.ListPath()
            << " has an identifier that cannot name a file\n";
        return kExitDeviceOrFile;
    }
    // Loading the active section through the profile data object comes before the file is read
    // back, so that the printed document is the one it has made or completed. The check below
    // treats a document without a first Device object as a failure to make the profile.
    CBasicProfiledata profile(type.typeName);
    profile.SetDefaultPath(paths::FactoryProfilePath(type.typeName));
    profile.SetProfilePath(path);
    profile.LoadActiveSection(path);
    const Json::Value document = ReadJsonFile(path);
    if (!json::Element(json::Member(document, "Device"), 0).isObject()) {
        err << "vextarctl: no profile could be made at " << path << "\n";
        return kExitDeviceOrFile;
    }
    // The whole profile is printed as styled JSON on `out`, not only the active section.
    out << Json::StyledWriter().write(document);
    return kExitOk;
}

// Why an operation was refused, for the command line; its language key
// follows in brackets.
std::string RefusalText(const ProfileChange& change, const DeviceTypeRow& type) {
    const std::string& id = change.messageId;
    if (id == kMessageProfileLimit) {
        return std::string("the ") + type.commandName + " has " + std::to_string(kMaxProfiles) +
               " profiles, the most it can keep";
    }
    if (id == kMessageProfileNameTaken) {
        return "another profile is named '" + change.detail + "' (letter case aside)";
    }
    if (id == kMessageProfileNameBlank) {
        return "a profile name cannot be blank";
    }
    if (id == kMessageProfileLastOne) {
        return "the last profile cannot be deleted";
    }
    if (id == kMessageProfileListChanged) {
        return "the profile list changed meanwhile; it was read again and nothing was changed";
    }
    if (id == kMessageProfileListBusy) {
        return "the profile list " + change.detail + " is in use by another program; try again";
    }
    if (id == kMessageProfileExportExists) {
        return change.detail + " exists; --force writes over it";
    }
    if (id == kMessageProfileImportRefused) {
        return "cannot import " + change.detail;
    }
    if (id == kMessageProfileUnreadable) {
        return "the profile cannot be read: " + change.detail;
    }
    if (id == kMessageProfileNoFactory) {
        return "no usable factory profile: " + change.detail;
    }
    return "file error: " + change.detail;
}

// Prints nothing and returns success when the change went through. Otherwise it prints the reason
// and the message id, then splits the exit status: a Refused result is the user's mistake (usage),
// and anything else is a device or file failure.
int ChangeStatus(const ProfileChange& change, const DeviceTypeRow& type, std::ostream& err) {
    if (change.Ok()) {
        return kExitOk;
    }
    err << "vextarctl: " << RefusalText(change, type) << " [" << change.messageId
        << "]; nothing was changed\n";
    return change.result == ProfileResult::Refused ? kExitUsage : kExitDeviceOrFile;
}

int ProfileCommand(IDeviceAccess& access, std::span<const std::string> args, std::ostream& out,
                   std::ostream& err) {
    // One row per verb, giving the lowest and highest number of arguments that may follow TYPE.
    struct Form {
        const char* verb;
        std::size_t least;  // arguments after TYPE
        std::size_t most;
        const char* usage;
    };
    static constexpr Form kForms[] = {
        {"show", 0, 0, "profile show TYPE"},
        {"list", 0, 0, "profile list TYPE"},
        {"add", 0, 1, "profile add TYPE [NAME]"},
        {"copy", 1, 1, "profile copy TYPE NAME"},
        {"rename", 2, 2, "profile rename TYPE NAME NEW"},
        {"delete", 1, 1, "profile delete TYPE NAME"},
        {"select", 1, 1, "profile select TYPE NAME"},
        {"import", 1, 1, "profile import TYPE FILE"},
        {"export", 2, 3, "profile export TYPE NAME FILE [--force]"},
        {"reset", 1, 1, "profile reset TYPE NAME"},
    };
    const Form* form = nullptr;
    // Every row is scanned. The verbs are distinct, so at most one can match.
    for (const Form& f : kForms) {
        if (!args.empty() && args[0] == f.verb) {
            form = &f;
        }
    }
    if (form == nullptr) {
        return UsageError(
            err,
            "usage: profile show|list|add|copy|rename|delete|select|import|export|reset "
            "TYPE ...");
    }
    // The verb and TYPE count as the first two arguments, hence the +2. For example, rename needs
    // exactly 4 arguments, and export takes 4, or 5 with --force.
    if (args.size() < form->least + 2 || args.size() > form->most + 2) {
        return UsageError(err, std::string("usage: ") + form->usage);
    }
    const std::string verb = args[0];
    const std::optional<std::size_t> typeIndex = DeviceTypeOf(args[1]);
    if (!typeIndex) {
        return UsageError(err, "unknown device type '" + args[1] + "'");
    }
    const DeviceTypeRow& type = kDeviceTypeTable[*typeIndex];
    bool force = false;
    // A fifth export argument is accepted only as the literal --force; any other word there is a
    // usage error.
    if (verb == "export" && args.size() == 5) {
        if (args[4] != "--force") {
            return UsageError(err, std::string("usage: ") + form->usage);
        }
        force = true;
    }
    // Export changes no profile, but it is grouped with the changing verbs so that the window's
    // unsaved state reaches the files before one of them is copied out.
    const bool changes = verb != "show" && verb != "list" && verb != "export";
    if (changes || verb == "export") {
        access.FilesChanging();  // what the window holds is in the files first
    }
    int status = kExitOk;
    // On failure, OpenProfileList has already printed the reason and set `status`.
    std::optional<ProfileListFile> list = OpenProfileList(type, err, status);
    if (!list) {
        return status;
    }
    if (verb == "show") {
        return ProfileShow(*list, type, out, err);
    }
    if (verb == "list") {
        for (std::size_t i = 0; i < list->Entries().size(); ++i) {
            out << i + 1 << "\t" << list->Entries()[i].name << "\t" << list->Entries()[i].id << "\t"
                << (static_cast<int>(i) == list->Selected() ? "*" : "-") << "\n";
        }
        return kExitOk;
    }
    std::optional<std::size_t> named;
    // Add takes an optional new name, and import takes a file path. Every other verb names an
    // existing profile in args[2] and is refused when no entry has that name.
    if (verb != "add" && verb != "import") {
        named = list->Find(args[2]);
        if (!named) {
            return UsageError(
                err, std::string("no ") + type.commandName + " profile is named '" + args[2] + "'");
        }
    }
    // Returns the id of the selected entry, or an empty string when nothing is selected. Comparing
    // ids from before and after the change tells whether the device must be given a different
    // profile.
    const auto selectedId = [&list]() -> std::string {
        const int s = list->Selected();
        return s < 0 ? std::string() : list->Entries()[static_cast<std::size_t>(s)].id;
    };
    const std::string before = selectedId();
    ProfileChange change;
    if (verb == "add") {
        change =
            list->Add(args.size() == 3 ? std::optional<std::string_view>(args[2]) : std::nullopt);
    } else if (verb == "copy") {
        change = list->Copy(*named);
    } else if (verb == "rename") {
        change = list->Rename(*named, args[3]);
    } else if (verb == "delete") {
        change = list->Delete(*named);
    } else if (verb == "select") {
        change = list->Select(*named);
    } else if (verb == "import") {
        change = list->Import(args[2]);
    } else if (verb == "export") {
        change =
            list->Export(*named, args[3], force ? ExportMode::Replace : ExportMode::KeepExisting);
    } else {
        // Resetting a headset profile keeps its equaliser settings; every other device type resets
        // everything.
        change = list->Reset(
            *named, type.kind == kKindHeadset ? ResetKeeps::Equalisers : ResetKeeps::Nothing);
    }
    // ListChanged means the list was found changed on disk and was read again. Others are told
    // even though this operation is refused just below.
    if (change.result == ProfileResult::ListChanged) {
        access.ProfileListChanged(*typeIndex);
    }
    if (const int refused = ChangeStatus(change, type, err); refused != kExitOk) {
        return refused;
    }
    // The entry is looked up only after a successful change, when `change.index` names it.
    // Delete's message reads "deleted; selected", so for delete that entry is the profile selected
    // afterwards.
    const ProfileListEntry& entry = list->Entries()[change.index];
    if (verb == "export") {
        out << "exported profile " << change.index + 1 << " '" << entry.name << "' to " << args[3]
            << "\n";
        return kExitOk;
    }
    // Past-tense wording for each changing verb; export has already returned above.
    static constexpr std::pair<const char*, const char*> kDone[] = {
        {"add", "added"},       {"copy", "copied into"},
        {"rename", "renamed"},  {"delete", "deleted; selected"},
        {"select", "selected"}, {"import", "imported as"},
        {"reset", "reset"},
    };
    for (const auto& [v, done] : kDone) {
        if (verb == v) {
            out << done << " profile " << change.index + 1 << " '" << entry.name << "'\n";
        }
    }
    // Each successful change is reported, whether or not the selection moved.
    access.ProfileListChanged(*typeIndex);
    const std::string after = selectedId();
    // Resetting the selected profile leaves its id unchanged but alters its contents. The
    // comparison of ids alone would miss it, so the device is sent the profile in this case too.
    const bool resetSelected = verb == "reset" && static_cast<int>(*named) == list->Selected();
    if (after != before || resetSelected) {
        return access.ProfileSwitched(*typeIndex, after, out, err);
    }
    return kExitOk;
}

// Prints the four device bytes of a step (delay low, delay high, type and action, button) as
// two-digit hex, separated by spaces.
std::string HexBytes(const DeviceMacroStep& step) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", step.delayLow, step.delayHigh,
                  step.typeAndAction, step.button);
    return text;
}

// Prints the status text, adding the macro-limit language key when the limit was hit. Not found,
// invalid file, blank name and duplicate name exit as usage errors; every other failure exits as a
// device or file error.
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
    // Each macro verb takes a fixed number of arguments after TYPE, and the count must match
    // exactly.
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
    // A known type without macros is refused before its folder is touched.
    if (!KeepsMacros(*type)) {
        return UsageError(err, std::string("the ") + type->commandName + " keeps no macros");
    }
    std::string folder;
    if (!OpenDeviceFolder(*type, folder, err)) {
        return kExitDeviceOrFile;
    }
    MacroLibrary library(folder);
    // The macro list must load before any verb runs, including import and delete.
    if (const MacroStatus status = library.LoadMacroList(); status != MacroStatus::Ok) {
        return MacroStatusExit(status, library.ListPath(), err);
    }

    if (verb == "list") {
        const std::vector<MacroEntry>& entries = library.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Macro numbers here start at 0, unlike profile numbers. The step count is found by
            // loading each macro's steps in turn.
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
    // Show, export and delete each look the macro up by the name in args[2].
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
            // Each step prints both its JSON fields and the four bytes ToDeviceMacroStep makes of
            // it, so the two forms can be compared.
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
    // The profile files are listed from the folder itself and not from the profile list, for the
    // reason given above. A listing error stops the request before anything is deleted.
    const std::vector<std::string> profiles = ProfileFilesIn(folder, error);
    if (error) {
        err << "vextarctl: cannot list " << folder << ": " << error.message()
            << "; nothing was deleted\n";
        return kExitDeviceOrFile;
    }
    // DeleteMacroEverywhere reports the profile file that failed, if any, and this is added to the
    // message.
    const MacroDeleteResult result = DeleteMacroEverywhere(library, *number, profiles);
    if (result.status != MacroStatus::Ok) {
        return MacroStatusExit(
            result.status,
            "'" + args[2] + "' was not deleted" +
                (result.failedPath.empty() ? "" : " (" + result.failedPath + ")"),
            err);
    }
    // Reports how many of the listed profile files changed and how many key assignments were reset
    // or renumbered.
    out << "deleted macro " << *number << " '" << result.name << "'; " << result.profilesChanged
        << " of " << profiles.size() << " profiles changed: " << result.keys.reset
        << " keys back to their factory assignment, " << result.keys.renumbered << " renumbered\n";
    return kExitOk;
}

// "RRGGBB" of a colour.
std::string Rgb(uint32_t argb) {
    // The colour is masked to 24 bits, so it prints as at most six hex digits plus the terminator,
    // which fits in 8 bytes. The alpha byte is dropped.
    char text[8];
    std::snprintf(text, sizeof text, "%06x", argb & 0xFFFFFFU);
    return text;
}

int PaletteCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Only two exact forms are accepted: "list" alone, or "collect" with a slot and a colour.
    const bool list = args.size() == 1 && args[0] == "list";
    const bool collect = args.size() == 3 && args[0] == "collect";
    if (!list && !collect) {
        return UsageError(err, "usage: palette list | palette collect SLOT RRGGBB|none");
    }
    PaletteFile palette;
    if (!palette.Load()) {
        err << "vextarctl: the palette " << palette.UserPath() << " could not be written\n";
        return kExitDeviceOrFile;
    }
    if (list) {
        const Palette& p = palette.Get();
        // Both the presets and the collected colours are printed, each marked with * when it is
        // the selected one. A collected slot that holds nothing prints as "-".
        for (int i = 0; i < kPaletteSlots; ++i) {
            const auto s = static_cast<std::size_t>(i);
            out << "preset " << i + 1 << ": " << Rgb(p.presets[s].colour)
                << (i == p.presetSelected ? " *" : "") << "\n";
        }
        for (int i = 0; i < kPaletteSlots; ++i) {
            const auto s = static_cast<std::size_t>(i);
            out << "collected " << i + 1 << ": "
                << (p.collected[s].collected ? Rgb(p.collected[s].colour) : std::string("-"))
                << (i == p.collectedSelected ? " *" : "") << "\n";
        }
        return kExitOk;
    }
    // The slot is 1-based on the command line. It is parsed with a cap of 0xFF, then checked
    // against the slot count.
    const std::optional<uint32_t> slot = ParseNumber(args[1], 0xFF);
    if (!slot || *slot < 1 || *slot > static_cast<uint32_t>(kPaletteSlots)) {
        return UsageError(err, "SLOT must be 1 to 20");
    }
    std::optional<uint32_t> colour;
    // "none" leaves `colour` empty, which empties the slot.
    if (args[2] != "none") {
        colour = ParseColour(args[2]);
        if (!colour) {
            return UsageError(err, "the colour is RRGGBB in hexadecimal, or none");
        }
        *colour |= 0xFF000000U;
    }
    // Turns the slot into a 0-based index: "collect 3 …" stores into index 2.
    if (!palette.Collect(static_cast<int>(*slot) - 1, colour)) {
        err << "vextarctl: the palette " << palette.UserPath() << " could not be written\n";
        return kExitDeviceOrFile;
    }
    out << "collected " << *slot << ": " << (colour ? Rgb(*colour) : std::string("-")) << "\n";
    return kExitOk;
}

}  // namespace

// Returns -1 when the command is none of these, so the caller can try another handler. Profile and
// palette requests manage their own change notices.
int RunFileRequest(IDeviceAccess& access, const std::string& command,
                   std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (command == "profile") {
        return ProfileCommand(access, args, out, err);
    }
    if (command == "palette") {
        return PaletteCommand(args, out, err);
    }
    if (command != "macro") {
        return -1;
    }
    // Only macro import and delete change files. For those, others are told before the run, and
    // are told again afterwards only when it succeeded.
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
