#include "platform/device_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/runtime_folder.h"

namespace vextar::platform {
namespace {

using namespace std::chrono_literals;

// Another process holds the device: a second one waits, then is told the
// device is busy; once the holder is gone the lock is free again.
TEST(DeviceLock, AnotherProcessHoldsTheDeviceUntilItEnds) {
    test::ScopedRuntimeDir runtime;
    const DeviceLockFile hidraw3{runtime.Path() + "/hidraw3.lock", true};
    const DeviceLockFile hidraw4{runtime.Path() + "/hidraw4.lock", true};
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<CDeviceLock> held = CDeviceLock::Acquire(hidraw3, 0ms, nullptr, nullptr);
        const char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::sleep(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    bool busy = false;
    std::string error;
    EXPECT_FALSE(CDeviceLock::Acquire(hidraw3, 50ms, &busy, &error));
    EXPECT_TRUE(busy);
    EXPECT_EQ(error, "another program is using the device");
    // Another device is not held.
    EXPECT_TRUE(CDeviceLock::Acquire(hidraw4, 0ms, nullptr, nullptr));
    // A node that is not there is no lock.
    EXPECT_FALSE(CDeviceLock::Acquire({runtime.Path() + "/hidraw9", false}, 0ms, &busy, &error));
    EXPECT_FALSE(busy);
    // The holder ends: a waiting process gets the lock.
    std::optional<CDeviceLock> after = CDeviceLock::Acquire(hidraw3, 5s, &busy, &error);
    EXPECT_TRUE(after) << error;
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace vextar::platform
