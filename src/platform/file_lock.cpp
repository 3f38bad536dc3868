/*
 * Keeps this process's settings-file locks in a registry keyed by the lock file's device and
 * inode, so that a thread acquiring the same file again only deepens a count while the first open
 * descriptor holds the flock. Acquire opens or creates the lock file, checks the registry under
 * its mutex, and otherwise retries flock until the wait runs out. Each CFileLock returned records
 * only the key. Its Release lowers the depth and closes the descriptor when the depth reaches
 * zero.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/text.h"
#include "platform/unique_fd.h"

namespace vextar::platform {
namespace {

// The locks this process holds, by the lock file's device and inode, so
// that a thread taking a lock it holds nests instead of waiting for itself.
using Key = std::pair<unsigned long long, unsigned long long>;

struct Held {
    UniqueFd fd;
    std::thread::id owner;
    int depth = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<Key, Held> held;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::atomic<long long>& WaitMillis() {
    static std::atomic<long long> millis{5000};
    return millis;
}

}  // namespace

// Example: "/a/b/x.json" splits at the last slash into "/a/b/" and "x.json", giving
// "/a/b/.x.json.lock". A path with no slash gives ".x.json.lock", resolved against the current
// folder.
std::string FileLockPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(folder) + "." + std::string(name) + ".lock";
}

std::chrono::milliseconds FileLockWait() {
    return std::chrono::milliseconds(WaitMillis().load());
}

void SetFileLockWait(std::chrono::milliseconds wait) {
    WaitMillis().store(wait.count());
}

std::optional<CFileLock> CFileLock::Acquire(const std::string& path, bool* busy, std::string* error,
                                            std::chrono::milliseconds wait) {
    if (busy != nullptr) {
        *busy = false;
    }
    if (path.empty() || path.back() == '/') {
        SetError(error, "no file to lock");
        return std::nullopt;
    }
    const std::string lockPath = FileLockPath(path);
    // Read-only is enough for flock; a symbolic link in the lock file's
    // place is refused.
    UniqueFd fd(
        ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        SetError(error, "cannot open the lock file " + lockPath + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Keying by device and inode rather than by path lets two spellings of the same lock file
    // share one registry entry.
    const Key key{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        const auto it = registry.held.find(key);
        // Only the owning thread nests. Another thread of this process falls through to flock on
        // its own descriptor, which conflicts with the held one and so waits as another process
        // would. The descriptor opened above closes on return; the flock belongs to the registry's
        // descriptor, so the lock stays held.
        if (it != registry.held.end() && it->second.owner == std::this_thread::get_id()) {
            ++it->second.depth;
            return CFileLock(key.first, key.second);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            std::lock_guard lock(registry.mutex);
            // The descriptor moves into the registry, which from here on keeps the lock alive; the
            // returned object keeps only the key.
            registry.held[key] = Held{std::move(fd), std::this_thread::get_id(), 1};
            return CFileLock(key.first, key.second);
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            SetError(error, "cannot lock " + lockPath + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (busy != nullptr) {
        *busy = true;
    }
    SetError(error, "in use by another program");
    return std::nullopt;
}

CFileLock::CFileLock(CFileLock&& other) noexcept
    : device_(other.device_),
      inode_(other.inode_),
      engaged_(std::exchange(other.engaged_, false)) {}

CFileLock& CFileLock::operator=(CFileLock&& other) noexcept {
    if (this != &other) {
        Release();
        device_ = other.device_;
        inode_ = other.inode_;
        engaged_ = std::exchange(other.engaged_, false);
    }
    return *this;
}

CFileLock::~CFileLock() {
    Release();
}

void CFileLock::Release() {
    if (!engaged_) {
        return;
    }
    engaged_ = false;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.find(Key{device_, inode_});
    if (it != registry.held.end() && --it->second.depth == 0) {
        registry.held.erase(it);  // closing the file lets go of the lock
    }
}

}  // namespace vextar::platform
