#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "support/runtime_folder.h"

namespace vextar::platform {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, TheLockFileIsAHiddenFileBesideTheFile) {
    EXPECT_EQ(FileLockPath("/home/u/mouse/2021_01_01.Json"), "/home/u/mouse/.2021_01_01.Json.lock");
    EXPECT_EQ(FileLockPath("ProfileList.ini"), ".ProfileList.ini.lock");
    EXPECT_FALSE(CFileLock::Acquire("", nullptr, nullptr, 0ms));
}

// Another process holds the file: a second one waits, then is told it is in
// use; a holder killed with SIGKILL lets go of it, and the file itself is
// never locked or made.
TEST(FileLock, AnotherProcessHoldsItUntilItIsKilled) {
    test::ScopedRuntimeDir folder;
    const std::string profile = folder.Path() + "/p.Json";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<CFileLock> held = CFileLock::Acquire(profile, nullptr, nullptr, 0ms);
        const char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    bool busy = false;
    std::string error;
    EXPECT_FALSE(CFileLock::Acquire(profile, &busy, &error, 50ms));
    EXPECT_TRUE(busy);
    EXPECT_EQ(error, "in use by another program");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/.p.Json.lock"));
    EXPECT_FALSE(std::filesystem::exists(profile));
    // Another file is not held.
    EXPECT_TRUE(CFileLock::Acquire(folder.Path() + "/q.Json", nullptr, nullptr, 0ms));
    // A lock file that cannot be made is an error, not a busy lock.
    EXPECT_FALSE(CFileLock::Acquire(folder.Path() + "/none/p.Json", &busy, &error, 0ms));
    EXPECT_FALSE(busy);
    EXPECT_NE(error.find("cannot open the lock file"), std::string::npos) << error;

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(CFileLock::Acquire(profile, &busy, &error, 5s)) << error;
    ::close(ready[0]);
    ::close(ready[1]);
}

// A thread takes again a lock it holds (the holds nest and the outermost
// releases); another thread of the process waits as another process does.
TEST(FileLock, HoldsNestWithinAThreadAndExcludeOtherThreads) {
    test::ScopedRuntimeDir folder;
    const std::string profile = folder.Path() + "/p.Json";
    const auto otherThreadGetsIt = [&](std::chrono::milliseconds wait) {
        return std::async(
                   std::launch::async,
                   [&, wait] {
                       return CFileLock::Acquire(profile, nullptr, nullptr, wait).has_value();
                   })
            .get();
    };
    std::optional<CFileLock> outer = CFileLock::Acquire(profile, nullptr, nullptr, 0ms);
    ASSERT_TRUE(outer);
    {
        std::optional<CFileLock> inner = CFileLock::Acquire(profile, nullptr, nullptr, 0ms);
        EXPECT_TRUE(inner);
        EXPECT_FALSE(otherThreadGetsIt(30ms));
        CFileLock moved = std::move(*inner);
    }
    EXPECT_FALSE(otherThreadGetsIt(30ms));  // the outer hold remains
    // Let go while the other thread waits: it gets the lock.
    std::future<bool> waiting = std::async(std::launch::async, [&] {
        return CFileLock::Acquire(profile, nullptr, nullptr, 5s).has_value();
    });
    std::this_thread::sleep_for(20ms);
    outer.reset();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(otherThreadGetsIt(0ms));
}

}  // namespace
}  // namespace vextar::platform
