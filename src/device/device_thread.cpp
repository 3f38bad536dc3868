/*
 * Runs one body function on its own named thread and lets it be stopped cooperatively. The body
 * polls StopRequested or waits in Sleep, and both read stop_ under mutex_. Stop sets stop_, wakes
 * Sleep through cv_, calls each registered wake callback and then joins. The thread clears
 * running_ as its last step, and that flag is what Stop's bounded wait watches.
 */
#include "device/device_thread.h"

#include "platform/thread_name.h"

#include "platform/log.h"

namespace vextar {

CDeviceThread::~CDeviceThread() {
    Stop();
}

bool CDeviceThread::Start(std::string name, std::function<void(CDeviceThread&)> body) {
    std::unique_lock lock(mutex_);
    // A thread that has ended but was never joined still counts, so Start refuses until Stop has
    // run.
    if (thread_.joinable()) {
        return false;
    }
    name_ = std::move(name);
    stop_ = false;
    running_ = true;
    wakes_.clear();
    thread_ = std::thread([this, body = std::move(body), threadName = name_] {
        platform::SetCurrentThreadName(threadName);
        body(*this);
        std::lock_guard inner(mutex_);
        running_ = false;
        cv_.notify_all();
    });
    return true;
}

void CDeviceThread::Stop(std::chrono::milliseconds bound) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        stop_ = true;
        wakes = wakes_;
        cv_.notify_all();
    }
    // The wakes are called on a copy and outside the mutex, so a wake may itself take the mutex,
    // for example through AddWake.
    for (const auto& wake : wakes) {
        wake();
    }
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, bound, [this] { return !running_; })) {
            VEXTAR_LOG_WARNING("thread %s did not stop within %lld ms; waiting for it",
                               name_.c_str(), static_cast<long long>(bound.count()));
        }
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    wakes_.clear();
}

bool CDeviceThread::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool CDeviceThread::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool CDeviceThread::Sleep(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    // True when the full duration passed; false as soon as a stop is asked, including a stop asked
    // before the call.
    return !cv_.wait_for(lock, duration, [this] { return stop_; });
}

void CDeviceThread::AddWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wakes_.push_back(std::move(wake));
}

}  // namespace vextar
