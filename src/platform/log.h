#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace vextar::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// Diagnostics go to stderr, one line each, prefixed with the level. The level
// comes from VEXTAR_LOG (debug, info, warning, error, off); warnings and
// errors are shown by default.
void SetLevel(Level level);
Level CurrentLevel();
bool Enabled(Level level);

void Write(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where the lines go instead of stderr (the line without its level prefix);
// an empty function restores stderr. For tests that read the log.
using Sink = std::function<void(Level level, const std::string& line)>;
void SetSink(Sink sink);

// Keeps one kind of line from flooding the log: the first `burst` lines of
// each interval are written, the rest only counted, and once an interval
// that held some back has ended one line says how many ("message bus: 812
// more refused frames, not logged one by one"). Thread-safe.
class CLineLimiter {
  public:
    static constexpr int64_t kIntervalMs = 1000;

    // `what` names the lines in the summary: "message bus: N more <what>".
    CLineLimiter(std::string what, unsigned burst,
                 const platform::IClock& clock = platform::SystemClock());
    CLineLimiter(const CLineLimiter&) = delete;
    CLineLimiter& operator=(const CLineLimiter&) = delete;

    // True when the caller writes its line now; false when it is counted.
    // Writes the summary of an ended interval first.
    bool Admit();
    // Writes the summary of an ended interval. Returns when the next
    // summary may be due (a steady-clock millisecond count), nothing when
    // no line is held back.
    std::optional<int64_t> Flush();

  private:
    void FlushLocked(int64_t now);

    std::string what_;
    unsigned burst_;
    const platform::IClock& clock_;
    std::mutex mutex_;
    int64_t intervalStart_ = 0;
    bool started_ = false;
    unsigned admitted_ = 0;
    uint64_t held_ = 0;
};

#define VEXTAR_LOG_DEBUG(...) ::vextar::log::Write(::vextar::log::Level::Debug, __VA_ARGS__)
#define VEXTAR_LOG_INFO(...) ::vextar::log::Write(::vextar::log::Level::Info, __VA_ARGS__)
#define VEXTAR_LOG_WARNING(...) ::vextar::log::Write(::vextar::log::Level::Warning, __VA_ARGS__)
#define VEXTAR_LOG_ERROR(...) ::vextar::log::Write(::vextar::log::Level::Error, __VA_ARGS__)

}  // namespace vextar::log
