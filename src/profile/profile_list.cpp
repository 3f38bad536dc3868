#include "profile/profile_list.h"

#include <unistd.h>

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

bool IsProfileListDocument(const Json::Value& document) {
    if (!document.isObject()) {
        return false;
    }
    const Json::Value& list = json::Member(document, "profilelist");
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

std::vector<std::string> ProfileFilesIn(const std::string& folder, std::error_code& error) {
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".Json" && it->is_regular_file(error)) {
            files.push_back(it->path().string());
        }
    }
    if (error) {
        return {};
    }
    std::sort(files.begin(), files.end());
    return files;
}

ProfileListFile::ProfileListFile(std::string folder, std::string factoryProfilePath,
                                 std::string typeName)
    : folder_(std::move(folder)),
      factoryPath_(std::move(factoryProfilePath)),
      typeName_(std::move(typeName)) {}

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

std::optional<platform::CFileLock> ProfileListFile::LockList(bool& busy, std::string& why) {
    std::optional<platform::CFileLock> lock = platform::CFileLock::Acquire(ListPath(), &busy, &why);
    if (busy) {
        // Another holds the list: it reads as empty.
        entries_.clear();
        selected_ = -1;
    }
    return lock;
}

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

ProfileListFile::Status ProfileListFile::Init() {
    // Held from reading the list to writing it made.
    bool busy = false;
    std::string why;
    const std::optional<platform::CFileLock> lock = LockList(busy, why);
    if (busy) {
        return Status::Busy;
    }
    JsonFileLoad load;
    if (const Status status = Load(load); status != Status::Ok || !entries_.empty()) {
        return status;
    }
    if (!lock) {
        PostFileNotice({kMessageFileWriteFailed, ListPath(), why});
        return Status::WriteFailed;
    }
    // Other members of a list that holds no profile stay.
    return CreateFirstProfile(load.state == JsonFileState::Loaded ? std::move(load.value)
                                                                  : Json::objectValue);
}

std::vector<ProfileListEntry> ProfileListFile::UnlistedProfiles() const {
    std::vector<ProfileListEntry> found;
    std::error_code error;
    for (const std::string& path : ProfileFilesIn(folder_, error)) {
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
        if (!name.isString() || !id.isString() || json::String(name).empty() ||
            !IsSafeFileName(json::String(id)) ||
            std::filesystem::path(path).filename().string() != json::String(id) + ".Json") {
            continue;
        }
        found.push_back({json::String(name), json::String(id)});
    }
    return found;
}

ProfileListFile::Status ProfileListFile::WriteList(Json::Value document,
                                                   std::span<const ProfileListEntry> entries) {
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
    document["profileselect"] = 0;
    if (const std::error_code error = WriteJsonFile(ListPath(), document)) {
        PostFileNotice({kMessageFileWriteFailed, ListPath(), error.message()});
        return Status::WriteFailed;
    }
    entries_.clear();
    ReadEntries(document);
    return Status::Created;
}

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
    const std::string profilePath = folder_ + id + ".Json";
    {
        bool busy = false;
        std::string why;
        const std::optional<platform::CFileLock> lock =
            platform::CFileLock::Acquire(profilePath, &busy, &why);
        const std::error_code error =
            lock ? WriteJsonFile(profilePath, profile) : std::error_code();
        if (!lock || error) {
            PostFileNotice({kMessageFileWriteFailed, profilePath,
                            lock   ? error.message()
                            : busy ? "the profile is " + why
                                   : why});
            return Status::WriteFailed;
        }
    }
    const ProfileListEntry first{"profile1", id};
    const Status status = WriteList(std::move(document), std::span(&first, 1));
    if (status != Status::Created) {
        ::unlink(profilePath.c_str());
    }
    return status;
}

void ProfileListFile::ReadEntries(const Json::Value& document) {
    const Json::Value& list = json::Member(document, "profilelist");
    for (std::size_t i = 0; i < json::ArraySize(list); ++i) {
        const Json::Value& element = json::Element(list, i);
        entries_.push_back({json::String(json::Member(element, "profilename")),
                            json::String(json::Member(element, "profileUUID"))});
    }
    const int64_t selected = json::Int(json::Member(document, "profileselect"));
    selected_ = entries_.empty() ? -1
                : selected >= 0 && selected < static_cast<int64_t>(entries_.size())
                    ? static_cast<int>(selected)
                    : 0;
}

int ProfileListFile::Selected() const {
    return selected_;
}

std::string ProfileListFile::ProfilePathAt(std::size_t index) const {
    if (index >= entries_.size() || !IsSafeFileName(entries_[index].id)) {
        return {};
    }
    return folder_ + entries_[index].id + ".Json";
}

std::vector<std::string> ProfileListFile::ProfilePaths() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (std::string path = ProfilePathAt(i); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

}  // namespace vextar
