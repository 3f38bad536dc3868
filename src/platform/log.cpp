/*
 * Process-wide levelled logging. The level is read once from VEXTAR_LOG, and each line is
 * formatted into a fixed buffer, then written to a replaceable sink or to stderr under one mutex.
 * CLineLimiter counts lines beyond a burst in each one-second interval and reports the count
 * through Write.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace vextar::log {
namespace {

// Names must match exactly and are case-sensitive; an unset variable and unknown text both mean
// Warning.
Level LevelFromEnvironment() {
    const char* text = std::getenv("VEXTAR_LOG");
    if (text == nullptr) {
        return Level::Warning;
    }
    struct Name {
        const char* name;
        Level level;
    };
    static constexpr Name kNames[] = {{"debug", Level::Debug},
                                      {"info", Level::Info},
                                      {"warning", Level::Warning},
                                      {"error", Level::Error},
                                      {"off", Level::Off}};
    for (const Name& n : kNames) {
        if (std::strcmp(text, n.name) == 0) {
            return n.level;
        }
    }
    return Level::Warning;
}

std::atomic<Level>& StoredLevel() {
    // Initialised on first use, so VEXTAR_LOG is read once and SetLevel overrides it from then on.
    static std::atomic<Level> level{LevelFromEnvironment()};
    return level;
}

std::mutex& OutputMutex() {
    static std::mutex m;
    return m;
}

// Guarded by OutputMutex.
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void SetLevel(Level level) {
    StoredLevel().store(level);
}
Level CurrentLevel() {
    return StoredLevel().load();
}
bool Enabled(Level level) {
    // A line at Off is never written, even when the current level is Off too.
    return level != Level::Off && level >= CurrentLevel();
}

void Write(Level level, const char* format, ...) {
    if (!Enabled(level)) {
        return;
    }
    static constexpr const char* kTags[] = {"debug", "info", "warning", "error", "off"};
    // Lines longer than 1023 bytes are cut by vsnprintf.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Formatting happens before the lock is taken. The sink then runs with the mutex held, so it
    // must not call Write or SetSink.
    std::lock_guard lock(OutputMutex());
    if (const Sink& sink = CurrentSink()) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "vextar %s: %s\n", kTags[static_cast<int>(level)], line);
}

void SetSink(Sink sink) {
    std::lock_guard lock(OutputMutex());
    CurrentSink() = std::move(sink);
}

CLineLimiter::CLineLimiter(std::string what, unsigned burst, const platform::IClock& clock)
    : what_(std::move(what)), burst_(burst), clock_(clock) {}

void CLineLimiter::FlushLocked(int64_t now) {
    // Does nothing until an interval has run its full kIntervalMs, then writes a summary only if
    // lines were held back. With burst 5 and seven calls in one second, five return true and two
    // are held. The first call after the second ends writes "2 more …", then starts a new interval
    // and returns true.
    if (!started_ || now - intervalStart_ < kIntervalMs) {
        return;
    }
    if (held_ > 0) {
        Write(Level::Warning, "%llu more %s, not logged one by one",
              static_cast<unsigned long long>(held_), what_.c_str());
    }
    started_ = false;
    admitted_ = 0;
    held_ = 0;
}

bool CLineLimiter::Admit() {
    std::lock_guard lock(mutex_);
    const int64_t now = clock_.NowMs();
    FlushLocked(now);
    if (!started_) {
        started_ = true;
        intervalStart_ = now;
    }
    if (admitted_ < burst_) {
        ++admitted_;
        return true;
    }
    ++held_;
    return false;
}

// Lets a loop sleep until the summary is due: while lines are held it returns intervalStart_ +
// kIntervalMs.
std::optional<int64_t> CLineLimiter::Flush() {
    std::lock_guard lock(mutex_);
    FlushLocked(clock_.NowMs());
    if (held_ == 0) {
        return std::nullopt;
    }
    return intervalStart_ + kIntervalMs;
}

}  // namespace vextar::log
