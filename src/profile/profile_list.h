#pragma once

// The profile list of one device kind ("ProfileList.ini" in the device's
// folder, a JSON document despite its name): which profiles exist, their
// names and identifiers, and which one is selected. This is the part the
// devices and vextarctl need to find the active profile; editing the list
// belongs to the profile strip. Reading and making the list hold its lock
// (platform/file_lock.h, ".ProfileList.ini.lock"); a profile file is
// written under its own lock, taken after the list's.

#include <json/json.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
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
};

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

  private:
    // The list's lock; with `busy`, none and the list reads as empty.
    std::optional<platform::CFileLock> LockList(bool& busy, std::string& why);
    Status CreateFirstProfile(Json::Value document);
    Status WriteList(Json::Value document, std::span<const ProfileListEntry> entries);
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
