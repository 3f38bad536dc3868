/*
 * Keeps named integer settings in one JSON object file under a folder; the file is read on first
 * use and cached in document_. Each public call takes mutex_ and then LoadLocked, which loads at
 * most once. SetInt writes a changed copy of the whole object to disk and adopts it in memory only
 * after the write succeeds. A file that loads as unusable blocks every later write, so that file
 * is not replaced.
 */
#include "profile/settings_store.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/paths.h"

namespace vextar {
namespace {

// Appends '/' unless the folder is empty or already ends in one: "cfg" gives "cfg/" and "" stays
// "", so a file name can be joined on without a separator.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

// An empty folder selects paths::ConfigRoot(), which is used as returned; any other folder gets
// its trailing slash.
CFileSettingsStore::CFileSettingsStore(std::string folder)
    : folder_(folder.empty() ? paths::ConfigRoot() : WithSlash(std::move(folder))) {}

void CFileSettingsStore::LoadLocked() const {
    if (loaded_) {
        return;
    }
    // Set before loading, so a missing or unusable file is not read again on every call; callers
    // must hold mutex_.
    loaded_ = true;
    JsonFileLoad load =
        LoadJsonFile(FilePath(), [](const Json::Value& value) { return value.isObject(); });
    switch (load.state) {
        case JsonFileState::Loaded:
            document_ = std::move(load.value);
            break;
        // A missing file and one the loader kept aside both start as an empty object, and writes
        // are still allowed.
        case JsonFileState::Missing:
        case JsonFileState::KeptAside:
            document_ = Json::Value(Json::objectValue);
            break;
        // Unusable also starts empty for reads, but flags the store so that SetInt refuses to
        // write over the file.
        case JsonFileState::Unusable:
            document_ = Json::Value(Json::objectValue);
            unusable_ = true;
            break;
    }
}

std::optional<int64_t> CFileSettingsStore::GetInt(std::string_view name) const {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const Json::Value& value = json::Member(document_, std::string(name).c_str());
    // Only a number counts: a text or a boolean in its place is no setting.
    if (!value.isNumeric() || value.isBool()) {
        return std::nullopt;
    }
    return json::IntOf(value);
}

bool CFileSettingsStore::SetInt(std::string_view name, int64_t value, std::string* error) {
    // Checked before the lock is taken: an empty name, or one with an embedded NUL, is rejected
    // without loading anything.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        SetError(error, "a setting needs a name without NUL characters");
        return false;
    }
    std::lock_guard lock(mutex_);
    LoadLocked();
    const std::string path = FilePath();
    if (unusable_) {
        SetError(error, path + ": the file cannot be read, so it is not written over");
        return false;
    }
    // Works on a copy so that, if the folder or file write fails, document_ still matches what is
    // on disk.
    Json::Value document = document_;
    document[std::string(name)] = Json::Int64{value};

    std::error_code failure;
    // create_directories also succeeds when the folder already exists; the file is written only if
    // this step succeeded.
    std::filesystem::create_directories(folder_, failure);
    if (!failure) {
        failure = WriteJsonFile(path, document);
    }
    if (failure) {
        VEXTAR_LOG_WARNING("settings: %s: %s", path.c_str(), failure.message().c_str());
        PostFileNotice({kMessageFileWriteFailed, path, failure.message()});
        std::string text = path;
        text.append(": ").append(failure.message());
        SetError(error, std::move(text));
        return false;
    }
    document_ = std::move(document);
    return true;
}

}  // namespace vextar
