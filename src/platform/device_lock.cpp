#include "platform/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/message_bus.h"

namespace vextar::platform {

namespace {

// A file name for any lock name: its safe characters, and a hash of the
// whole so that two names never meet.
std::string LockFileName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        safe.push_back(plain ? c : '_');
        if (safe.size() >= 80) {
            break;
        }
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "-%016zx", std::hash<std::string>{}(name));
    return safe + hash + ".lock";
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

}  // namespace

std::optional<CDeviceLock> CDeviceLock::Acquire(const std::string& name,
                                                std::chrono::milliseconds wait, bool* busy,
                                                std::string* error) {
    if (busy != nullptr) {
        *busy = false;
    }
    const std::string folder = RuntimeFolder(error);
    if (folder.empty()) {
        return std::nullopt;
    }
    const std::string locks = folder + "locks";
    if (::mkdir(locks.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, "cannot make " + locks + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const std::string path = locks + "/" + LockFileName(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) {
        SetError(error, "cannot open the device lock " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            return CDeviceLock(std::move(fd));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            SetError(error, "cannot lock " + path + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (busy != nullptr) {
        *busy = true;
    }
    SetError(error, "another program is using the device");
    return std::nullopt;
}

}  // namespace vextar::platform
