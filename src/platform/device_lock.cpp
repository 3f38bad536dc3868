/*
 * Takes an exclusive flock on a device's lock file by retrying a non-blocking attempt until a
 * deadline, then wraps the open descriptor in a CDeviceLock so the lock lasts as long as that
 * object holds the descriptor.
 */
#include "platform/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/text.h"

namespace vextar::platform {

namespace {}  // namespace

std::optional<CDeviceLock> CDeviceLock::Acquire(const DeviceLockFile& file,
                                                std::chrono::milliseconds wait, bool* busy,
                                                std::string* error) {
    if (busy != nullptr) {
        *busy = false;
    }
    // Read-only and without blocking: opening a node must not wait for it,
    // and locking needs no access beyond that.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (file.create) {
        flags |= O_CREAT | O_NOFOLLOW;
    }
    UniqueFd fd(::open(file.path.c_str(), flags, 0600));
    if (!fd.Valid()) {
        SetError(error, "cannot open " + file.path + " to lock it: " + std::strerror(errno));
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Retries every 20 ms. An interrupted attempt is retried like a busy one, and any other error
    // ends the call at once. With a wait of 0 only one attempt is made before the lock is reported
    // busy.
    for (;;) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            return CDeviceLock(std::move(fd));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            SetError(error, "cannot lock " + file.path + ": " + std::strerror(errno));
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
