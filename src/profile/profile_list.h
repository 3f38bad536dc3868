#pragma once

// The profile list of one device kind ("ProfileList.ini" in the device's
// folder, a JSON document despite its name): which profiles exist, their
// names and identifiers, and which one is selected; and the operations on
// it that the profile strip and vextarctl share: add, copy, delete, rename,
// import, export, reset and select.
//
// Every operation holds the list's lock (platform/file_lock.h,
// ".ProfileList.ini.lock") from reading the list to writing it, and reads
// the list again first: when it cannot be read, or differs from what this
// object last read (another program changed it), the object takes the list
// as it now is and the operation is refused, nothing written. A profile
// file is written under its own lock, taken after the list's. A new
// profile's file is written before the list names it; a deleted one's is
// removed after the list no longer does. A profile file that cannot be
// read is never copied, exported or renamed into.
//
// One thread at a time per object.

#include <json/json.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_lock.h"
#include "profile/file_helpers.h"

namespace vextar {

inline constexpr const char* kProfileListFileName = "ProfileList.ini";
inline constexpr std::size_t kMaxProfiles = 50;

struct ProfileListEntry {
    std::string name;  // "profilename"
    std::string id;    // "profileUUID"; the file is <folder><id>.Json
    friend bool operator==(const ProfileListEntry&, const ProfileListEntry&) = default;
};

// Language keys of the strip's questions and refusals.
inline constexpr const char* kMessageProfileNameTaken = "message_text_5";
inline constexpr const char* kMessageProfileNameBlank = "message_text_25";
inline constexpr const char* kMessageProfileLimit = "message_text_30";
inline constexpr const char* kMessageProfileLastOne = "message_profile_last_one";
inline constexpr const char* kMessageProfileListChanged = "message_profile_list_changed";
inline constexpr const char* kMessageProfileUnreadable = "message_profile_unreadable";
inline constexpr const char* kMessageProfileImportRefused = "message_profile_import_refused";
inline constexpr const char* kMessageProfileExportExists = "message_profile_export_exists";
inline constexpr const char* kMessageProfileNoFactory = "message_profile_no_factory";
inline constexpr const char* kMessageProfileListBusy = "message_profile_list_busy";

// The names the operations choose, without regard to letter case (non-ASCII
// letters included): "profile<n>" with the lowest n free; the copy of
// "Game" is "Game copy", then "Game copy copy"; an import of "abc" is
// "abc", then "abc(1)", and with that taken too "abc(1)(2)".
std::string NewProfileName(std::span<const ProfileListEntry> entries);
std::string CopyProfileName(std::string_view name, std::span<const ProfileListEntry> entries);
std::string ImportProfileName(std::string_view title, std::span<const ProfileListEntry> entries);

// What an operation did.
enum class ProfileResult : uint8_t {
    Ok,
    Refused,      // against a rule (limit, name, last one, a file in the way); nothing changed
    ListChanged,  // the stored list differs from what was read: read again, nothing changed
    Busy,         // another program holds the list; nothing changed
    FileError,    // a file could not be read or written (the user was told); nothing changed
};

struct ProfileChange {
    ProfileResult result = ProfileResult::Ok;
    // The language key of a refusal or a failure; empty when it went well.
    std::string messageId;
    // The file concerned, or the reason.
    std::string detail;
    // The entry made, renamed, reset or selected; after a delete, the
    // selected one.
    std::size_t index = 0;
    [[nodiscard]] bool Ok() const { return result == ProfileResult::Ok; }
};

// What a reset keeps of the profile it resets.
enum class ResetKeeps : uint8_t { Nothing, Equalisers };
// Whether an export may replace an existing file.
enum class ExportMode : uint8_t { KeepExisting, Replace };

// An object whose "profilelist" is absent or an array, none of whose
// elements has a "profileUUID" that is not text (a list with such an
// identifier was not written by us: it is damaged). Elements that are not
// objects, and identifiers that cannot name a file, are read but not used.
bool IsProfileListDocument(const Json::Value& document);

// Every profile file ("*.Json") of a device folder, listed or not, sorted.
// Empty, with the reason, when the folder cannot be read.
std::vector<std::string> ProfileFilesIn(const std::string& folder, std::error_code& error);

class ProfileListFile {
  public:
    enum class Status {
        Ok,
        Created,           // the list was made: profiles adopted, or the first one made
        Unusable,          // the list exists but cannot be read or moved aside
        NoFactoryProfile,  // no list yet and no usable factory profile to make one from
        WriteFailed,       // making the first profile failed; nothing was left behind
        Busy,              // another program holds the list's lock
    };

    // `folder` ends with "/". `typeName` decides what the factory profile
    // must hold (FactoryProfileProblem); empty: any section object.
    ProfileListFile(std::string folder, std::string factoryProfilePath, std::string typeName = {});

    // Reads the list; a missing list, or a damaged one (kept aside), reads
    // as empty. Nothing is written.
    Status Read();
    // Read, and when the list holds no profile, the list is made. Profile
    // files of the folder that no list names (a run killed between writing
    // its first profile and the list, or a list kept aside as damaged) are
    // adopted when they carry a text "profilename" and a "profileUUID" equal
    // to their file name: at most kMaxProfiles, in file name order, the first
    // selected. Without any, the first profile "profile1" is made from the
    // factory profile: its file first, then the list that names it.
    Status Init();

    [[nodiscard]] const std::vector<ProfileListEntry>& Entries() const { return entries_; }
    // The selected index; 0 when the stored one is out of range, -1 when the
    // list is empty.
    [[nodiscard]] int Selected() const;
    // The file of entry `index`; empty when its identifier cannot name a file.
    [[nodiscard]] std::string ProfilePathAt(std::size_t index) const;
    // The files of every entry with a usable identifier, in list order.
    [[nodiscard]] std::vector<std::string> ProfilePaths() const;
    [[nodiscard]] std::string ListPath() const { return folder_ + kProfileListFileName; }
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    // The entry with this name, without regard to letter case.
    [[nodiscard]] std::optional<std::size_t> Find(std::string_view name) const;

    // ---- operations (see the top of this file) ----
    // A profile of factory settings, appended and selected: named `name`
    // (refused as Rename refuses), or by NewProfileName without one. At
    // most kMaxProfiles.
    ProfileChange Add(std::optional<std::string_view> name = std::nullopt);
    // A copy of entry `index`'s file, appended; the selection stays.
    ProfileChange Copy(std::size_t index);
    // Only while another remains. The selection moves to the entry before
    // a deleted selected one (the first when it was the first), and stays
    // on its profile otherwise.
    ProfileChange Delete(std::size_t index);
    // kMessageProfileNameBlank for a blank name; kMessageProfileNameTaken
    // for the name of another entry. The profile file's "profilename" is
    // written first, then the list.
    ProfileChange Rename(std::size_t index, std::string_view name);
    // A JSON object with "profilename" and "profileUUID", read once;
    // appended under ImportProfileName of the file's title and a new
    // identifier, and selected.
    ProfileChange Import(const std::string& path);
    // Entry `index`'s file, exactly as stored, to `path`.
    ProfileChange Export(std::size_t index, const std::string& path, ExportMode mode);
    // The factory profile over entry `index`'s file, its name and
    // identifier kept (and, for the headset, the user's equalisers).
    ProfileChange Reset(std::size_t index, ResetKeeps keeps);
    // "profileselect" = index.
    ProfileChange Select(std::size_t index);

  private:
    // The list's lock held and the stored list read and compared; `document`
    // the stored list. Anything but Ok refuses the operation.
    struct Held {
        std::optional<platform::CFileLock> lock;
        Json::Value document;
    };
    ProfileChange Begin(Held& held);
    Status InitLocked();
    ProfileChange WriteEntries(Held& held, std::vector<ProfileListEntry> entries, int selected);
    // A new profile file from `document` (its name and identifier set):
    // written, then appended to the list, and selected when `select`.
    ProfileChange AppendProfile(Held& held, Json::Value document, std::string name, bool select);
    [[nodiscard]] std::string NewId() const;
    // The list's lock; with `busy`, none and the list reads as empty.
    std::optional<platform::CFileLock> LockList(bool& busy, std::string& why);
    Status CreateFirstProfile(Json::Value document);
    Status WriteList(Json::Value document, std::span<const ProfileListEntry> entries,
                     int selected = 0);
    [[nodiscard]] std::vector<ProfileListEntry> UnlistedProfiles() const;
    Status Load(JsonFileLoad& load);
    void ReadEntries(const Json::Value& document);

    std::string folder_;
    std::string factoryPath_;
    std::string typeName_;
    std::vector<ProfileListEntry> entries_;
    int selected_ = -1;
};

}  // namespace vextar
