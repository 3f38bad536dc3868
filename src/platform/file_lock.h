#pragma once

// The lock of one settings file, held by every program of ours across a
// read-modify-write of the file, so that two writers never lose each
// other's change: an flock on a hidden lock file beside it,
// ".<file name>.lock", never on the file itself (a write replaces the file
// by a rename, and a lock on the old file would guard nothing). The lock
// file is made when first needed and stays. Like the device lock, the lock
// goes with the process: a process that dies releases it.
//
// One thread may take a lock it already holds: the holds nest, and the lock
// is released with the outermost. Another thread of the same process waits
// as another process does. Every wait is bounded.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vextar::platform {

// ".<name>.lock" in the folder of `path`.
std::string FileLockPath(std::string_view path);

// The bound of a settings-file lock wait in this process: 5 s unless set.
std::chrono::milliseconds FileLockWait();
void SetFileLockWait(std::chrono::milliseconds wait);

class CFileLock {
  public:
    // Takes the lock of `path`, waiting up to `wait` while another process
    // or thread holds it. Nothing, with the reason, when it stays held
    // (`busy` set) or the lock file cannot be made or opened.
    static std::optional<CFileLock> Acquire(const std::string& path, bool* busy, std::string* error,
                                            std::chrono::milliseconds wait = FileLockWait());

    CFileLock(CFileLock&& other) noexcept;
    CFileLock& operator=(CFileLock&& other) noexcept;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    ~CFileLock();

  private:
    // The lock file's device and inode.
    CFileLock(unsigned long long device, unsigned long long inode)
        : device_(device), inode_(inode), engaged_(true) {}
    void Release();

    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
    bool engaged_ = false;
};

}  // namespace vextar::platform
