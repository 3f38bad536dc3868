/*
 * Keeps a device folder's profile list and its profile files consistent with each other.
 * ProfileListFile caches the list in entries_ and selected_, and every operation goes through
 * Begin, which takes the list's file lock, reloads the list and refuses unless it matches that
 * cache. Operations that add a profile write its file first through AppendProfile and then the
 * list through WriteEntries and WriteList, and unlink the new file when the list write fails;
 * Delete writes the list first and removes the file afterwards. Init adopts unlisted profile
 * files, or makes "profile1" from the factory profile, when the list holds nothing. Free helpers
 * pick case-insensitively unique names and check list and profile documents.
 */
#include "profile/profile_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/text.h"
#include "platform/file_lock.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/profile_data.h"

namespace vextar {

// Only an object element whose "profileUUID" is not text rejects the list. A non-object element,
// or an object without that key, passes: [1, {"profilename":"a"}] is accepted, while
// [{"profileUUID":5}] is not.
bool IsProfileListDocument(const Json::Value& document) {
    if (!document.isObject()) {
        return false;
    }
    const Json::Value& list = json::Member(document, "profilelist");
    // An object without "profilelist" counts as a valid empty list.
    if (list.isNull()) {
        return true;
    }
    if (!list.isArray()) {
        return false;
    }
    for (const Json::Value& element : list) {
        if (element.isObject() && element.isMember("profileUUID") &&
            !json::Member(element, "profileUUID").isString()) {
            return false;
        }
    }
    return true;
}

// Only the folder itself is walked, not its subfolders. The extension test is an exact,
// case-sensitive match on ".Json", so "a.json" is skipped.
std::vector<std::string> ProfileFilesIn(const std::string& folder, std::error_code& error) {
    std::vector<std::string> files;
    // The loop stops as soon as the constructor, the increment or the file-type check sets
    // `error`, and the check below then drops any files already gathered.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".Json" && it->is_regular_file(error)) {
            files.push_back(it->path().string());
        }
    }
    if (error) {
        return {};
    }
    // All paths share the same folder, so sorting full paths gives the file-name order that
    // adoption in Init relies on.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// The comparison ignores case. `except` skips one index, so renaming an entry to its own name in
// other letter case is not treated as taken. An empty optional never equals an index, so by
// default nothing is skipped.
bool NameTaken(std::string_view name, std::span<const ProfileListEntry> entries,
               std::optional<std::size_t> except = std::nullopt) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != except && EqualsNoCase(entries[i].name, name)) {
            return true;
        }
    }
    return false;
}

// Builds a non-Ok ProfileChange whose index stays at its default 0, so callers must test Ok()
// before they use the index.
ProfileChange Refusal(ProfileResult result, const char* messageId, std::string detail = {}) {
    ProfileChange change;
    change.result = result;
    change.messageId = messageId;
    change.detail = std::move(detail);
    return change;
}

// A profile file's text and document, when the document can serve as a
// profile (its first section an object); the reason otherwise.
struct ProfileRead {
    // The file's bytes, kept so Export can write them unchanged; empty unless the read succeeded.
    std::string text;
    Json::Value document;
    // Empty means success; otherwise a reason that callers append after the path.
    std::string problem;
};

// Each read status maps to its own reason. On success the text must parse, pass IsProfileDocument
// for section 0, and have an object as the first element of "Device".
ProfileRead ReadProfile(const std::string& path) {
    ProfileRead read;
    FileText file = ReadFileChecked(path);
    switch (file.status) {
        case FileReadStatus::Ok:
            break;
        case FileReadStatus::Missing:
            read.problem = "the file is missing";
            return read;
        case FileReadStatus::TooLarge:
            read.problem = "the file is too large";
            return read;
        case FileReadStatus::Unreadable:
            read.problem = file.error.message();
            return read;
    }
    if (!ParseJsonText(file.text, read.document) || !IsProfileDocument(read.document, 0) ||
        !json::Element(json::Member(read.document, "Device"), 0).isObject()) {
        // Reset reads `document` even when `problem` is set, so resetting it to null means Reset
        // finds no section to copy from.
        read.document = Json::Value();
        read.problem = "it is not a profile";
        return read;
    }
    read.text = std::move(file.text);
    return read;
}

// Writes a profile file under its lock; the user is told of a failure.
bool WriteProfileFile(const std::string& path, std::string_view bytes) {
    // The lock lives until the function returns, so the atomic write finishes while the lock is
    // still held.
    const std::optional<platform::CFileLock> lock = LockForWrite(path);
    if (!lock) {
        return false;
    }
    if (const std::error_code error = WriteFileAtomic(path, bytes)) {
        PostFileNotice({kMessageFileWriteFailed, path, error.message()});
        return false;
    }
    return true;
}

// Entry `index`'s profile file, when it can serve as a profile.
ProfileChange ReadEntry(const ProfileListFile& list, std::size_t index, ProfileRead& read) {
    // ProfilePathAt gives an empty path for an identifier that is not a safe file name, so the
    // refusal shows the raw identifier instead. Callers check `index` first, because that detail
    // reads Entries()[index].
    const std::string path = list.ProfilePathAt(index);
    read = path.empty() ? ProfileRead{{}, {}, "its identifier names no file"} : ReadProfile(path);
    if (!read.problem.empty()) {
        return Refusal(ProfileResult::FileError, kMessageProfileUnreadable,
                       (path.empty() ? list.Entries()[index].id : path) + ": " + read.problem);
    }
    return {};
}

// Any notice is posted by the step that failed, before this is returned.
ProfileChange WriteFailure(const std::string& path) {
    return Refusal(ProfileResult::FileError, kMessageFileWriteFailed, path);
}

}  // namespace

// Tries profile1, profile2 and so on. k entries can take at most k names, so the loop ends by n =
// k+1. With "Profile1" and "profile3" listed, it returns "profile2", because case is ignored.
std::string NewProfileName(std::span<const ProfileListEntry> entries) {
    // Each candidate is compared with the whole list again.
    for (std::size_t n = 1;; ++n) {
        std::string name = Concat("profile", std::to_string(n));
        if (!NameTaken(name, entries)) {
            return name;
        }
    }
}

// Adds " copy" until the name is free. With "Game" and "game copy" listed, "Game copy" is taken
// regardless of case, so "Game copy copy" is returned.
std::string CopyProfileName(std::string_view name, std::span<const ProfileListEntry> entries) {
    std::string candidate = std::string(name) + " copy";
    while (NameTaken(candidate, entries)) {
        candidate += " copy";
    }
    return candidate;
}

// A blank title falls back to NewProfileName. Each collision appends "(n)" to the previous
// candidate rather than replacing the last suffix, so the name grows by one group per collision.
std::string ImportProfileName(std::string_view title, std::span<const ProfileListEntry> entries) {
    std::string candidate(title);
    if (IsBlankText(candidate)) {
        return NewProfileName(entries);
    }
    for (int n = 1; NameTaken(candidate, entries); ++n) {
        candidate.append("(").append(std::to_string(n)).append(")");
    }
    return candidate;
}

// Nothing is read here; Read or Init fills entries_ and selected_.
ProfileListFile::ProfileListFile(std::string folder, std::string factoryProfilePath,
                                 std::string typeName)
    : folder_(std::move(folder)),
      factoryPath_(std::move(factoryProfilePath)),
      typeName_(std::move(typeName)) {}

// The cache is cleared before loading, so on Unusable the object holds an empty list; Begin
// restores its snapshot in that case. Any state other than Loaded or Unusable, such as a missing
// list, returns Ok with no entries.
ProfileListFile::Status ProfileListFile::Load(JsonFileLoad& load) {
    entries_.clear();
    selected_ = -1;
    load = LoadJsonFile(ListPath(), IsProfileListDocument);
    if (load.state == JsonFileState::Unusable) {
        return Status::Unusable;
    }
    if (load.state == JsonFileState::Loaded) {
        ReadEntries(load.value);
    }
    return Status::Ok;
}

// When busy, the cached list is dropped, so callers see an empty list rather than a stale one.
// When the lock fails for another reason, the cache is left alone and `why` holds the reason that
// Init reports.
std::optional<platform::CFileLock> ProfileListFile::LockList(bool& busy, std::string& why) {
    std::optional<platform::CFileLock> lock = platform::CFileLock::Acquire(ListPath(), &busy, &why);
    if (busy) {
        // Another holds the list: it reads as empty.
        entries_.clear();
        selected_ = -1;
    }
    return lock;
}

// Unless the list is busy, it is loaded whether or not the lock was obtained. Any lock taken is
// released when Read returns.
ProfileListFile::Status ProfileListFile::Read() {
    bool busy = false;
    std::string why;
    const std::optional<platform::CFileLock> lock = LockList(busy, why);
    if (busy) {
        return Status::Busy;
    }
    JsonFileLoad load;
    return Load(load);
}

// Without the lock but not busy, the list is still read. A non-empty or unusable list is returned
// as it stands. An empty list cannot be made without the lock, so Init reports WriteFailed with
// `why`.
ProfileListFile::Status ProfileListFile::Init() {
    // Held from reading the list to writing it made.
    bool busy = false;
    std::string why;
    const std::optional<platform::CFileLock> lock = LockList(busy, why);
    if (busy) {
        return Status::Busy;
    }
    if (!lock) {
        JsonFileLoad load;
        if (const Status status = Load(load); status != Status::Ok || !entries_.empty()) {
            return status;
        }
        PostFileNotice({kMessageFileWriteFailed, ListPath(), why});
        return Status::WriteFailed;
    }
    return InitLocked();
}

// The caller (Init or Begin) must already hold the list's lock. Only an Ok load with no entries
// goes on to CreateFirstProfile.
ProfileListFile::Status ProfileListFile::InitLocked() {
    JsonFileLoad load;
    if (const Status status = Load(load); status != Status::Ok || !entries_.empty()) {
        return status;
    }
    // Other members of a list that holds no profile stay.
    return CreateFirstProfile(load.state == JsonFileState::Loaded ? std::move(load.value)
                                                                  : Json::objectValue);
}

// Entries_ is never consulted here. The only caller, CreateFirstProfile, runs after InitLocked
// found the list empty, so every valid file counts as unlisted. A folder that cannot be read
// yields nothing, and the factory profile is used instead.
std::vector<ProfileListEntry> ProfileListFile::UnlistedProfiles() const {
    std::vector<ProfileListEntry> found;
    std::error_code error;
    for (const std::string& path : ProfileFilesIn(folder_, error)) {
        // The cap counts adopted files, not files scanned, so invalid files do not use up
        // kMaxProfiles slots.
        if (found.size() >= kMaxProfiles) {
            break;
        }
        const FileText file = ReadFileChecked(path);
        Json::Value document;
        if (file.status != FileReadStatus::Ok || !ParseJsonText(file.text, document) ||
            !IsProfileDocument(document, 0)) {
            continue;
        }
        const Json::Value& name = json::Member(document, "profilename");
        const Json::Value& id = json::Member(document, "profileUUID");
        // The identifier must be a safe file name equal to the file's stem. A file "x.Json" whose
        // "profileUUID" is "y" is skipped.
        if (!name.isString() || !id.isString() || json::String(name).empty() ||
            !IsSafeFileName(json::String(id)) ||
            std::filesystem::path(path).filename().string() != json::String(id) + ".Json") {
            continue;
        }
        found.push_back({json::String(name), json::String(id)});
    }
    return found;
}

// Rebuilds "profilelist" inside the given document, so the stored list's other members survive. On
// success the cache is rebuilt from what was written; on failure entries_ and selected_ keep their
// old values. Callers treat the Created status as success for any write.
ProfileListFile::Status ProfileListFile::WriteList(Json::Value document,
                                                   std::span<const ProfileListEntry> entries,
                                                   int selected) {
    Json::Value& list = json::SetMember(document, "profilelist");
    list = Json::Value(Json::arrayValue);
    for (const ProfileListEntry& e : entries) {
        Json::Value entry(Json::objectValue);
        entry["profilename"] = e.name;
        entry["profileUUID"] = e.id;
        entry["profileislink"] = 0;
        entry["profilelinkmame"] = "";
        list.append(entry);
    }
    // Written as given. ReadEntries below maps an out-of-range value to 0 in the cache only.
    document["profileselect"] = selected;
    if (const std::error_code error = WriteJsonFile(ListPath(), document)) {
        PostFileNotice({kMessageFileWriteFailed, ListPath(), error.message()});
        return Status::WriteFailed;
    }
    entries_.clear();
    ReadEntries(document);
    return Status::Created;
}

// Unlisted files win over the factory profile, and adopted entries are written with selection 0,
// the WriteList default. Otherwise profile1's file is written before the list, and it is unlinked
// if the list write fails.
ProfileListFile::Status ProfileListFile::CreateFirstProfile(Json::Value document) {
    if (const std::vector<ProfileListEntry> unlisted = UnlistedProfiles(); !unlisted.empty()) {
        VEXTAR_LOG_INFO("the profile list names %zu profile files found in %s", unlisted.size(),
                        folder_.c_str());
        return WriteList(std::move(document), unlisted);
    }
    FactoryProfile factory = ReadFactoryProfile(factoryPath_, typeName_, 0);
    if (!factory.problem.empty()) {
        return Status::NoFactoryProfile;
    }
    Json::Value& profile = factory.document;
    const std::string id = MakeTimeStampId(
        [this](const std::string& candidate) { return FolderHasStem(folder_, candidate); });
    profile["profilename"] = "profile1";
    profile["profileUUID"] = id;
    // `folder_` ends with "/", so plain concatenation gives <folder><id>.Json, the same form
    // ProfilePathAt builds.
    const std::string profilePath = folder_ + id + ".Json";
    if (!WriteProfileFile(profilePath, StyledJsonText(profile))) {
        return Status::WriteFailed;
    }
    const ProfileListEntry first{"profile1", id};
    const Status status = WriteList(std::move(document), std::span(&first, 1));
    if (status != Status::Created) {
        ::unlink(profilePath.c_str());
    }
    return status;
}

// Appends without clearing; Load and WriteList clear entries_ first. Every array element yields an
// entry, so entry indices match positions in the stored array.
void ProfileListFile::ReadEntries(const Json::Value& document) {
    const Json::Value& list = json::Member(document, "profilelist");
    for (std::size_t i = 0; i < json::ArraySize(list); ++i) {
        const Json::Value& element = json::Element(list, i);
        entries_.push_back({json::String(json::Member(element, "profilename")),
                            json::String(json::Member(element, "profileUUID"))});
    }
    // An empty list selects -1, a stored value in [0, size) is kept, and any other value becomes
    // 0. With 3 entries, 5 becomes 0 and 2 stays 2.
    const int64_t selected = json::Int(json::Member(document, "profileselect"));
    selected_ = entries_.empty() ? -1
                : selected >= 0 && selected < static_cast<int64_t>(entries_.size())
                    ? static_cast<int>(selected)
                    : 0;
}

int ProfileListFile::Selected() const {
    return selected_;
}

// An identifier enters a path only after it passes IsSafeFileName. Callers treat an empty result
// as an unreadable profile.
std::string ProfileListFile::ProfilePathAt(std::size_t index) const {
    if (index >= entries_.size() || !IsSafeFileName(entries_[index].id)) {
        return {};
    }
    return folder_ + entries_[index].id + ".Json";
}

// Entries without a usable path are skipped, so positions in the result need not match entry
// indices.
std::vector<std::string> ProfileListFile::ProfilePaths() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (std::string path = ProfilePathAt(i); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// Returns the first match in list order.
std::optional<std::size_t> ProfileListFile::Find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (EqualsNoCase(entries_[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

// Uses the same folder check as CreateFirstProfile when choosing a timestamp identifier.
std::string ProfileListFile::NewId() const {
    return MakeTimeStampId(
        [this](const std::string& candidate) { return FolderHasStem(folder_, candidate); });
}

// On success `held` keeps the list lock and the freshly loaded document, which WriteEntries later
// rewrites. Comparing with the cache catches edits by other programs since this object's last
// read. An empty list is never accepted, so every operation starts with at least one entry.
ProfileChange ProfileListFile::Begin(Held& held) {
    bool busy = false;
    std::string why;
    held.lock = platform::CFileLock::Acquire(ListPath(), &busy, &why);
    if (!held.lock) {
        if (busy) {
            return Refusal(ProfileResult::Busy, kMessageProfileListBusy, ListPath());
        }
        PostFileNotice({kMessageFileWriteFailed, ListPath(), why});
        return WriteFailure(ListPath());
    }
    // Snapshot taken before Load, which clears the cache.
    const std::vector<ProfileListEntry> cached = entries_;
    const int cachedSelected = selected_;
    JsonFileLoad load;
    if (Load(load) == Status::Unusable) {
        entries_ = cached;  // the user was told; what was shown stays
        selected_ = cachedSelected;
        return Refusal(ProfileResult::FileError, kMessageFileUnreadable, ListPath());
    }
    // The list must be Loaded, not missing, and identical in entries and selection to what the
    // caller last saw.
    if (load.state == JsonFileState::Loaded && entries_ == cached && selected_ == cachedSelected &&
        !entries_.empty()) {
        held.document = std::move(load.value);
        return {};
    }
    // Gone, damaged (kept aside) or changed by another program: this object
    // takes the list as it is now (made again when it holds no profile) and
    // the caller shows it before anything is changed.
    if (entries_.empty()) {
        // The lock in `held` is still taken. InitLocked's status is not passed on: the caller gets
        // ListChanged and rereads Entries().
        InitLocked();
    }
    return Refusal(ProfileResult::ListChanged, kMessageProfileListChanged, ListPath());
}

// `held.document` is moved out, so one Held serves one write. The returned index is the selection
// raised to at least 0; AppendProfile and Rename overwrite it.
ProfileChange ProfileListFile::WriteEntries(Held& held, std::vector<ProfileListEntry> entries,
                                            int selected) {
    if (WriteList(std::move(held.document), entries, selected) != Status::Created) {
        // The list stays as stored; so does what this object holds.
        return WriteFailure(ListPath());
    }
    ProfileChange change;
    change.index = static_cast<std::size_t>(std::max(selected, 0));
    return change;
}

// Works on a copy of entries_, so the cache changes only when WriteList succeeds and rebuilds it.
// With 3 entries and `select`, the new entry gets index 3 and is selected; without it, selected_
// is passed on unchanged.
ProfileChange ProfileListFile::AppendProfile(Held& held, Json::Value document, std::string name,
                                             bool select) {
    const std::string id = NewId();
    document["profilename"] = name;
    document["profileUUID"] = id;
    const std::string path = folder_ + id + ".Json";
    if (!WriteProfileFile(path, StyledJsonText(document))) {
        return WriteFailure(path);
    }
    std::vector<ProfileListEntry> entries = entries_;
    entries.push_back({std::move(name), id});
    const int index = static_cast<int>(entries.size()) - 1;
    ProfileChange change = WriteEntries(held, std::move(entries), select ? index : selected_);
    if (!change.Ok()) {
        ::unlink(path.c_str());  // no list names it
        return change;
    }
    change.index = static_cast<std::size_t>(index);
    return change;
}

// A blank name is refused before locking. The limit and name checks run after Begin, so they use
// the list just verified.
ProfileChange ProfileListFile::Add(std::optional<std::string_view> name) {
    if (name && IsBlankText(*name)) {
        return Refusal(ProfileResult::Refused, kMessageProfileNameBlank);
    }
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (entries_.size() >= kMaxProfiles) {
        return Refusal(ProfileResult::Refused, kMessageProfileLimit);
    }
    if (name && NameTaken(*name, entries_)) {
        return Refusal(ProfileResult::Refused, kMessageProfileNameTaken, std::string(*name));
    }
    FactoryProfile factory = ReadFactoryProfile(factoryPath_, typeName_, 0);
    if (!factory.problem.empty()) {
        return Refusal(ProfileResult::FileError, kMessageProfileNoFactory,
                       factoryPath_ + ": " + factory.problem);
    }
    return AppendProfile(held, std::move(factory.document),
                         name ? std::string(*name) : NewProfileName(entries_), true);
}

// The document is written back with StyledJsonText under a new name and identifier, so the copy's
// formatting can differ from the source file's bytes.
ProfileChange ProfileListFile::Copy(std::size_t index) {
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    // Begin ensured the list matches the caller's view, so this rejects only an index that was
    // already out of range.
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    if (entries_.size() >= kMaxProfiles) {
        return Refusal(ProfileResult::Refused, kMessageProfileLimit);
    }
    ProfileRead read;
    if (ProfileChange refused = ReadEntry(*this, index, read); !refused.Ok()) {
        return refused;
    }
    return AppendProfile(held, std::move(read.document),
                         CopyProfileName(entries_[index].name, entries_), false);
}

// A missing file (ENOENT) after the list write is not reported.
ProfileChange ProfileListFile::Delete(std::size_t index) {
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    if (entries_.size() < 2) {
        return Refusal(ProfileResult::Refused, kMessageProfileLastOne);
    }
    const std::string path = ProfilePathAt(index);
    const auto i = static_cast<int>(index);
    // With A, B and C and B selected: deleting B selects A at 0; deleting A moves the selection to
    // 0, still B; deleting C leaves it at 1.
    int selected = selected_;
    if (i == selected_) {
        selected = std::max(i - 1, 0);
    } else if (i < selected_) {
        --selected;  // the same profile, one place up
    }
    std::vector<ProfileListEntry> entries = entries_;
    entries.erase(entries.begin() + i);
    ProfileChange change = WriteEntries(held, std::move(entries), selected);
    if (!change.Ok()) {
        return change;
    }
    // The list no longer names the file: a file left behind is only a file.
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        PostFileNotice({kMessageFileWriteFailed, path,
                        "the deleted profile's file stays: " +
                            std::error_code(errno, std::generic_category()).message()});
    }
    return change;
}

// The profile file is rewritten before the list. If the list write then fails, the file carries
// the new name while the list keeps the old one.
ProfileChange ProfileListFile::Rename(std::size_t index, std::string_view name) {
    if (IsBlankText(name)) {
        return Refusal(ProfileResult::Refused, kMessageProfileNameBlank);
    }
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    if (NameTaken(name, entries_, index)) {
        return Refusal(ProfileResult::Refused, kMessageProfileNameTaken, std::string(name));
    }
    const std::string path = ProfilePathAt(index);
    if (path.empty()) {
        return Refusal(ProfileResult::FileError, kMessageProfileUnreadable, entries_[index].id);
    }
    {
        // The profile's own name first, read and written under its lock.
        bool busy = false;
        std::string why;
        const std::optional<platform::CFileLock> lock =
            platform::CFileLock::Acquire(path, &busy, &why);
        // The file is read again rather than taken from a cache, so its other sections are written
        // back as stored.
        ProfileRead read = ReadProfile(path);
        if (!read.problem.empty()) {
            return Refusal(ProfileResult::FileError, kMessageProfileUnreadable,
                           path + ": " + read.problem);
        }
        read.document["profilename"] = std::string(name);
        if (!WriteProfileFile(path, StyledJsonText(read.document))) {
            return WriteFailure(path);
        }
    }
    std::vector<ProfileListEntry> entries = entries_;
    entries[index].name = std::string(name);
    ProfileChange change = WriteEntries(held, std::move(entries), selected_);
    // Set even when the list write failed; callers test Ok() first.
    change.index = index;
    return change;
}

// Every check on the file runs before the list lock is taken, so a bad file is refused without
// touching the list. The first failing check sets the single reason that is reported.
ProfileChange ProfileListFile::Import(const std::string& path) {
    // Read once: the document checked is the document imported.
    const FileText file = ReadFileChecked(path);
    Json::Value document;
    std::string problem;
    if (file.status == FileReadStatus::Missing) {
        problem = "no such file";
    } else if (file.status == FileReadStatus::TooLarge) {
        problem = "the file is too large";
    } else if (file.status != FileReadStatus::Ok) {
        problem = file.error.message();
    } else if (!ParseJsonText(file.text, document) || !document.isObject()) {
        problem = "it is not a JSON object";
    } else if (!document.isMember("profilename") || !document.isMember("profileUUID")) {
        problem = "it has no \"profilename\" and \"profileUUID\"";
    } else if (!IsProfileDocument(document, 0)) {
        problem = "its \"Device\" sections are damaged";
    }
    if (!problem.empty()) {
        return Refusal(ProfileResult::Refused, kMessageProfileImportRefused, path + ": " + problem);
    }
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    // Checked after Begin, against the list just reloaded.
    if (entries_.size() >= kMaxProfiles) {
        return Refusal(ProfileResult::Refused, kMessageProfileLimit);
    }
    return AppendProfile(held, std::move(document), ImportProfileName(FileTitleOf(path), entries_),
                         true);
}

// Writes `read.text`, the bytes read, rather than the parsed document, so the export matches the
// stored file exactly. The list lock is held throughout, though the list does not change.
ProfileChange ProfileListFile::Export(std::size_t index, const std::string& path, ExportMode mode) {
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    ProfileRead read;
    if (ProfileChange refused = ReadEntry(*this, index, read); !refused.Ok()) {
        return refused;
    }
    struct stat st {};
    // lstat also finds a dangling symbolic link, so any directory entry at `path` refuses a
    // KeepExisting export.
    if (mode == ExportMode::KeepExisting && ::lstat(path.c_str(), &st) == 0) {
        return Refusal(ProfileResult::Refused, kMessageProfileExportExists, path);
    }
    if (const std::error_code error = WriteFileAtomic(path, read.text)) {
        PostFileNotice({kMessageFileWriteFailed, path, error.message()});
        return WriteFailure(path);
    }
    ProfileChange change;
    change.index = index;
    return change;
}

// The factory document takes the entry's name and identifier. The list itself is not rewritten, so
// the selection stays as it was.
ProfileChange ProfileListFile::Reset(std::size_t index, ResetKeeps keeps) {
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    const std::string path = ProfilePathAt(index);
    if (path.empty()) {
        return Refusal(ProfileResult::FileError, kMessageProfileUnreadable, entries_[index].id);
    }
    FactoryProfile factory = ReadFactoryProfile(factoryPath_, typeName_, 0);
    if (!factory.problem.empty()) {
        return Refusal(ProfileResult::FileError, kMessageProfileNoFactory,
                       factoryPath_ + ": " + factory.problem);
    }
    Json::Value& document = factory.document;
    document["profilename"] = entries_[index].name;
    document["profileUUID"] = entries_[index].id;
    bool busy = false;
    std::string why;
    const std::optional<platform::CFileLock> lock = platform::CFileLock::Acquire(path, &busy, &why);
    if (keeps == ResetKeeps::Equalisers) {
        // The user's own equalisers survive; a profile that cannot be read
        // has none to give.
        const ProfileRead current = ReadProfile(path);
        const Json::Value& section = json::Element(json::Member(current.document, "Device"), 0);
        Json::Value& target = json::SetElement(json::SetMember(document, "Device"), 0);
        // A key is copied only when the current file has it; otherwise the factory value stays.
        for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
            if (section.isObject() && section.isMember(key) && target.isObject()) {
                target[key] = json::Member(section, key);
            }
        }
    }
    if (!WriteProfileFile(path, StyledJsonText(document))) {
        return WriteFailure(path);
    }
    ProfileChange change;
    change.index = index;
    return change;
}

// The whole list is written back with only the selection changed, and the stored document's other
// members are kept through `held.document`.
ProfileChange ProfileListFile::Select(std::size_t index) {
    Held held;
    if (ProfileChange refused = Begin(held); !refused.Ok()) {
        return refused;
    }
    if (index >= entries_.size()) {
        return Refusal(ProfileResult::Refused, kMessageProfileListChanged);
    }
    return WriteEntries(held, entries_, static_cast<int>(index));
}

}  // namespace vextar
