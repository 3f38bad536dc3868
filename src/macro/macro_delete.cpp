/*
 * Deletes a macro and keeps every profile's key list pointing at the right macros, as one step
 * that either completes or puts the changed files back. DeleteMacroEverywhere locks all the
 * profiles, then reads and renumbers them in memory with RenumberAfterMacroDelete. It writes the
 * changed ones and only then deletes the macro from the library. If a write or the delete fails,
 * Restore writes the saved originals back over the files already written.
 */
#include "macro/macro_delete.h"

#include <optional>
#include <utility>
#include <vector>

#include <json/json.h>

#include "platform/file_lock.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/profile_data.h"

namespace vextar {
namespace {

// One changed profile: its content as read, kept for Restore, and the content to write.
struct PendingProfile {
    std::string path;
    Json::Value original;
    Json::Value renumbered;
};

// Puts back the profiles written so far; a failure here is logged, the
// user has already been told of the first one.
void Restore(const std::vector<PendingProfile>& written) {
    // Only files already written are put back; files not yet reached were never changed.
    for (const PendingProfile& p : written) {
        if (const std::error_code error = WriteJsonFile(p.path, p.original)) {
            VEXTAR_LOG_ERROR("could not restore %s: %s", p.path.c_str(), error.message().c_str());
        }
    }
}

}  // namespace

RenumberCounts RenumberAfterMacroDelete(std::span<KeyListEntry> keys, std::size_t deleted) {
    RenumberCounts counts;
    for (KeyListEntry& key : keys) {
        if (!IsMacroKeyCode(key.current.kind)) {
            continue;
        }
        // With deleted 2, a key on macro 2 takes its whole default assignment, a key on 5 becomes
        // 4, and a key on 1 stays as it is.
        if (key.current.a == deleted) {
            key.current = key.defaults;
            ++counts.reset;
        } else if (key.current.a > deleted) {
            --key.current.a;
            ++counts.renumbered;
        }
    }
    return counts;
}

bool UsesMacro(std::span<const KeyListEntry> keys, std::size_t number) {
    for (const KeyListEntry& key : keys) {
        if (IsMacroKeyCode(key.current.kind) && key.current.a == number) {
            return true;
        }
    }
    return false;
}

MacroDeleteResult DeleteMacroEverywhere(MacroLibrary& library, std::size_t number,
                                        std::span<const std::string> profilePaths) {
    MacroDeleteResult result;
    // The list is loaded first, so the range check and the name use the library's current entries.
    // A bad number returns before any file is locked.
    if ((result.status = library.LoadMacroList()) != MacroStatus::Ok) {
        return result;
    }
    if (number >= library.Entries().size()) {
        result.status = MacroStatus::NotFound;
        return result;
    }
    result.name = library.Entries()[number].name;

    // Every profile stays locked from its reading to its writing (or its
    // restoring); the locks are taken in the order given.
    std::vector<platform::CFileLock> locks;
    locks.reserve(profilePaths.size());
    for (const std::string& path : profilePaths) {
        // A lock that cannot be taken stops the delete before anything is read or written.
        std::optional<platform::CFileLock> lock = LockForWrite(path);
        if (!lock) {
            result.status = MacroStatus::FileError;
            result.failedPath = path;
            return result;
        }
        locks.push_back(std::move(*lock));
    }

    // Read every profile first.
    std::vector<PendingProfile> pending;
    for (const std::string& path : profilePaths) {
        JsonFileLoad load = LoadJsonFile(
            path, [](const Json::Value& document) { return IsProfileDocument(document, 0); });
        if (load.state == JsonFileState::Unusable) {
            result.status = MacroStatus::FileError;
            result.failedPath = path;
            return result;
        }
        // Any state other than Loaded and Unusable is skipped without stopping the delete.
        if (load.state != JsonFileState::Loaded) {
            continue;
        }
        const Json::Value& section = json::Element(json::Member(load.value, "Device"), 0);
        std::vector<KeyListEntry> keys = ReadKeyList(section);
        const RenumberCounts counts = RenumberAfterMacroDelete(keys, number);
        // Profiles with no affected macro keys are neither written nor counted in profilesChanged.
        if (!counts.Changed()) {
            continue;
        }
        result.keys.reset += counts.reset;
        result.keys.renumbered += counts.renumbered;
        // The new key list goes into a copy, so the document as read stays unchanged for Restore.
        Json::Value renumbered = load.value;
        WriteKeyList(renumbered["Device"][0], keys);
        pending.push_back({path, std::move(load.value), std::move(renumbered)});
    }

    std::vector<PendingProfile> written;
    for (PendingProfile& p : pending) {
        if (const std::error_code error = WriteJsonFile(p.path, p.renumbered)) {
            PostFileNotice({kMessageFileWriteFailed, p.path, error.message()});
            // Only this first failure is posted to the user; failures during the restore go to the
            // log.
            Restore(written);
            result.status = MacroStatus::FileError;
            result.failedPath = p.path;
            return result;
        }
        written.push_back(std::move(p));
    }
    // The macro is deleted only after every profile is saved. If the delete fails, the profiles
    // are restored so their numbers match the list again, which still holds the macro.
    if ((result.status = library.DeleteMacro(number)) != MacroStatus::Ok) {
        Restore(written);
        result.failedPath = library.ListPath();
        return result;
    }
    result.profilesChanged = written.size();
    return result;
}

}  // namespace vextar
