/*
 * Resolves the folders for settings and factory data. The setters store overrides under one mutex.
 * Each lookup tries the override, then a VEXTAR_ variable, then (for the per-user roots) the XDG
 * variable, then a home-folder default. DeviceFolder creates its folder, but ConfigRoot does not.
 * Both sweep stale temporary files once per process for each distinct folder text.
 */
#include "profile/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "base/text.h"
#include "profile/file_helpers.h"
#include "vextar_version.h"

namespace vextar::paths {
namespace {

struct Overrides {
    std::mutex mutex;
    std::string dataRoot;
    std::string defaultData;
    std::string configRoot;
};

Overrides& TheOverrides() {
    static Overrides overrides;
    return overrides;
}

// An empty folder stays empty, so it never becomes "/".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// HOME wins. Without it the password database entry of the real user is used, and the result is
// empty when neither gives a folder.
std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first use of a settings folder in this process clears it of the
// temporary files that killed writers left.
void SweepOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        // Folders are keyed by their exact text, so the same folder spelled two ways is swept
        // twice. The sweep runs outside the lock, so threads using other folders do not wait on
        // it.
        if (!swept.insert(folder).second) {
            return;
        }
    }
    RemoveStaleTempFiles(folder);
}

}  // namespace

void SetDataRoot(std::string root) {
    std::lock_guard lock(TheOverrides().mutex);
    TheOverrides().dataRoot = std::move(root);
}

void SetDefaultDataFolder(std::string folder) {
    std::lock_guard lock(TheOverrides().mutex);
    TheOverrides().defaultData = std::move(folder);
}

void SetConfigRoot(std::string root) {
    std::lock_guard lock(TheOverrides().mutex);
    TheOverrides().configRoot = std::move(root);
}

// An empty override falls through to the environment.
std::string DataRoot() {
    {
        std::lock_guard lock(TheOverrides().mutex);
        if (!TheOverrides().dataRoot.empty()) {
            return WithSlash(TheOverrides().dataRoot);
        }
    }
    if (std::string root = Environment("VEXTAR_DATA_HOME"); !root.empty()) {
        return WithSlash(root);
    }
    // XDG_DATA_HOME counts only when it is an absolute path.
    std::string base = Environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME such as "data" is ignored in favour of $HOME/.local/share.
    if (base.empty() || base[0] != '/') {
        base = HomeFolder() + "/.local/share";
    }
    // For example, base "/x" gives "/x/VEXTAR/".
    return WithSlash(base) + "VEXTAR/";
}

namespace {

std::string ConfigFolder() {
    {
        std::lock_guard lock(TheOverrides().mutex);
        if (!TheOverrides().configRoot.empty()) {
            return WithSlash(TheOverrides().configRoot);
        }
    }
    if (std::string root = Environment("VEXTAR_CONFIG_HOME"); !root.empty()) {
        return WithSlash(root);
    }
    // Like XDG_DATA_HOME, XDG_CONFIG_HOME counts only when it is absolute.
    std::string base = Environment("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        base = HomeFolder() + "/.config";
    }
    return WithSlash(base) + "VEXTAR/";
}

}  // namespace

std::string ConfigRoot() {
    std::string folder = ConfigFolder();
    // The sweep is skipped when the folder does not exist yet.
    if (IsFolder(folder)) {
        SweepOnce(folder);
    }
    return folder;
}

std::string DeviceFolder(std::string_view typeName, std::error_code& error) {
    error.clear();
    // A name rejected by IsSafeFileName fails with invalid_argument before anything touches the
    // disk.
    if (!IsSafeFileName(typeName)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    const std::string folder = DataRoot() + std::string(typeName) + "/";
    std::filesystem::create_directories(folder, error);
    if (error) {
        return {};
    }
    // create_directories reports no error for an existing path, so a non-folder already at that
    // path is caught here.
    if (!IsFolder(folder)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return {};
    }
    SweepOnce(folder);
    return folder;
}

std::string DefaultDataFolder() {
    {
        std::lock_guard lock(TheOverrides().mutex);
        if (!TheOverrides().defaultData.empty()) {
            return WithSlash(TheOverrides().defaultData);
        }
    }
    if (std::string folder = Environment("VEXTAR_DEFAULT_DATA"); !folder.empty()) {
        return WithSlash(folder);
    }
    // When the executable folder is unknown, this is the relative path "DefaultData".
    const std::string beside = ExecutableFolder() + "DefaultData";
    if (IsFolder(beside)) {
        return beside + "/";
    }
    const std::string installed = std::string(VEXTAR_INSTALL_PREFIX) + "/share/vextar/DefaultData";
    if (IsFolder(installed)) {
        return installed + "/";
    }
    return {};
}

std::string FactoryProfilePath(std::string_view typeName) {
    const std::string folder = DefaultDataFolder();
    if (folder.empty() || !IsSafeFileName(typeName)) {
        return {};
    }
    return folder + std::string(typeName) + ".Json";
}

std::string DefaultLightPath() {
    const std::string folder = DefaultDataFolder();
    return folder.empty() ? std::string() : folder + "default_light.json";
}

std::string ExecutableFolder() {
    std::error_code error;
    // Uses the Linux /proc link to the running binary; a read error gives an empty text.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return WithSlash(self.parent_path().string());
}

}  // namespace vextar::paths
