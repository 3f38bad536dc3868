#pragma once

// The lock of one device interface, taken by every program of ours before it
// sends command frames to it, so that two processes never interleave their
// frames: an flock on a file named after the interface in the runtime
// folder's "locks" folder. The lock goes with the process: a process that
// dies releases it.

#include <chrono>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace vextar::platform {

class CDeviceLock {
  public:
    // Takes the lock of `name`, waiting up to `wait` while another process
    // holds it. Nothing, with the reason, when it stays busy (`busy` set)
    // or the lock file cannot be made.
    static std::optional<CDeviceLock> Acquire(const std::string& name,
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
