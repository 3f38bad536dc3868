#pragma once

// The lock of one device interface, taken by every program of ours before it
// sends command frames to it, so that two processes never interleave their
// frames: an flock on the device node itself (IHidBackend::LockFileOf), so
// that every user and program of the machine sees the same lock. It goes
// with the process: a process that dies releases it.

#include <chrono>
#include <optional>
#include <string>

#include "platform/hid_backend.h"
#include "platform/unique_fd.h"

namespace vextar::platform {

class CDeviceLock {
  public:
    // Takes the lock of `file`, waiting up to `wait` while another process
    // (or another open of it) holds it. Nothing, with the reason, when it
    // stays busy (`busy` set) or the file cannot be opened.
    static std::optional<CDeviceLock> Acquire(const DeviceLockFile& file,
                                              std::chrono::milliseconds wait, bool* busy,
                                              std::string* error);

    CDeviceLock(CDeviceLock&&) noexcept = default;
    CDeviceLock& operator=(CDeviceLock&&) noexcept = default;
    ~CDeviceLock() = default;

  private:
    explicit CDeviceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace vextar::platform
