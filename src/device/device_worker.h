#pragma once

// CDeviceWorker: the thread that talks to one device for the window, so
// that a slow or silent device never holds up the window. Jobs run on it in
// the order posted; each job's completion runs later on the owner's thread
// (the window's), which the worker wakes through the signal it was given.
//
// Without Start() (vextarctl, tests) a job and its completion run at once on
// the caller's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vextar {

class CDeviceWorker {
  public:
    using Work = std::function<void()>;
    // `ran` is false when the worker stopped before the job could run.
    using Done = std::function<void(bool ran)>;

    static constexpr std::chrono::milliseconds kStopBound{1000};

    CDeviceWorker() = default;
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    // Called on the worker when a completion waits; the owner's thread then
    // calls RunCompletions(). Set before Start().
    void SetSignal(std::function<void()> signal) { signal_ = std::move(signal); }
    bool Start(std::string name);
    // Queued jobs do not run (their completions see ran == false at the next
    // RunCompletions); `wake` ends a transfer the running job waits in (it
    // is called once, before the wait). Joins the thread; a job that takes
    // longer than `bound` is logged and still waited for.
    void Stop(const std::function<void()>& wake = {}, std::chrono::milliseconds bound = kStopBound);
    [[nodiscard]] bool Started() const;

    void Post(Work work, Done done = {});
    // A job is queued or running, or its completion has not run yet.
    [[nodiscard]] bool Busy() const;
    // On the owner's thread: the completions of finished jobs, in order.
    void RunCompletions();

  private:
    struct Job {
        Work work;
        Done done;
        bool ran = false;
    };
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    std::string name_;
    std::function<void()> signal_;
    std::deque<Job> queue_;
    std::deque<Job> finished_;
    bool running_ = false;  // a job is running
    bool stop_ = false;
    bool inline_ = true;
    uint32_t pending_ = 0;  // posted jobs whose completion has not run
};

}  // namespace vextar
