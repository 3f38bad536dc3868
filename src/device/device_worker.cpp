/*
 * Implements the worker's job queue. Post hands jobs to the thread that runs Loop; Loop moves each
 * finished job to finished_ and fires the signal, and RunCompletions drains finished_ on the
 * owner's thread. pending_ rises on every Post that is not run inline and falls only after that
 * job's completion has run, so Busy covers the queue, the run and the completion. Before Start and
 * after Stop, inline_ makes Post run the work and its completion at once on the caller's thread.
 */
#include "device/device_worker.h"

#include "platform/log.h"
#include "platform/thread_name.h"

namespace vextar {

CDeviceWorker::~CDeviceWorker() {
    Stop();
}

bool CDeviceWorker::Start(std::string name) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return false;
    }
    name_ = std::move(name);
    stop_ = false;
    // Cleared here so that Post queues jobs from now on; Stop sets it back after the join.
    inline_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

bool CDeviceWorker::Started() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void CDeviceWorker::Stop(const std::function<void()>& wake, std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        stop_ = true;
        // Jobs that did not start never will: their completions hear so.
        while (!queue_.empty()) {
            finished_.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        cv_.notify_all();
    }
    if (wake) {
        wake();
    }
    {
        std::unique_lock lock(mutex_);
        // running_ is false both between jobs and once Loop ends, so this waits only for the job
        // in progress.
        if (!cv_.wait_for(lock, bound, [this] { return !running_; })) {
            VEXTAR_LOG_WARNING("device thread %s did not stop within %lld ms; waiting for it",
                               name_.c_str(), static_cast<long long>(bound.count()));
        }
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    inline_ = true;
}

void CDeviceWorker::Post(Work work, Done done) {
    std::unique_lock lock(mutex_);
    // Inline jobs never touch pending_, so they never make Busy true.
    if (inline_) {
        lock.unlock();
        if (work) {
            work();
        }
        if (done) {
            done(true);
        }
        return;
    }
    ++pending_;
    // A post that arrives after Stop set the flag but before the join is not run; its completion
    // is queued with ran false.
    if (stop_) {
        finished_.push_back(Job{std::move(work), std::move(done), false});
        return;
    }
    queue_.push_back(Job{std::move(work), std::move(done), false});
    cv_.notify_all();
}

bool CDeviceWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return pending_ > 0;
}

void CDeviceWorker::RunCompletions() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (finished_.empty()) {
                return;
            }
            job = std::move(finished_.front());
            finished_.pop_front();
        }
        // Busy until the completion has run: what it applies is part of the
        // job.
        if (job.done) {
            job.done(job.ran);
        }
        // The lock is taken again only after done has run, so a completion can call Post or Busy.
        std::lock_guard lock(mutex_);
        --pending_;
    }
}

void CDeviceWorker::Loop() {
    platform::SetCurrentThreadName(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Stop empties the queue under the same lock that sets the flag, so this break leaves no
        // job behind.
        if (stop_) {
            break;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        if (job.work) {
            job.work();
        }
        job.ran = true;
        lock.lock();
        running_ = false;
        finished_.push_back(std::move(job));
        cv_.notify_all();
        if (signal_) {
            // The signal is copied and called without the lock, once per finished job.
            const std::function<void()> signal = signal_;
            lock.unlock();
            signal();
            lock.lock();
        }
    }
    running_ = false;
    cv_.notify_all();
}

}  // namespace vextar
