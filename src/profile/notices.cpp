/*
 * Sends each file notice to the calling thread's sink and to the process sink, and logs it when
 * there is neither. The process sink sits behind a mutex and is copied out before the call. The
 * thread sink is thread_local, and ScopedThreadNoticeSink swaps it in and back, so nested scopes
 * must end in reverse order.
 */
#include "profile/notices.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/log.h"

namespace vextar {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

FileNoticeSink& Sink() {
    static FileNoticeSink sink;
    return sink;
}

FileNoticeSink& ThreadSink() {
    thread_local FileNoticeSink sink;
    return sink;
}

}  // namespace

ScopedThreadNoticeSink::ScopedThreadNoticeSink(FileNoticeSink sink)
    : previous_(std::exchange(ThreadSink(), std::move(sink))) {}

ScopedThreadNoticeSink::~ScopedThreadNoticeSink() {
    ThreadSink() = std::move(previous_);
}

FileNoticeSink SetFileNoticeSink(FileNoticeSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void PostFileNotice(const FileNotice& notice) {
    // The thread's own sink hears it first; the process's sink (the window)
    // hears it as well.
    const FileNoticeSink& own = ThreadSink();
    if (own) {
        own(notice);
    }
    // The copy is taken under the lock and called outside it, so a sink that posts a notice or
    // replaces the sink does not block on the mutex.
    FileNoticeSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(notice);
    } else if (!own) {
        VEXTAR_LOG_WARNING("%s", DescribeFileNotice(notice).c_str());
    }
}

std::string DescribeFileNotice(const FileNotice& notice) {
    const std::string_view id = notice.messageId;
    std::string text;
    if (id == kMessageFileKeptAside) {
        text = notice.path + " could not be read as a settings file; it was kept as " +
               notice.detail + " and defaults are used";
    } else if (id == kMessageFileUnreadable) {
        text = notice.path + " cannot be read (" + notice.detail + "); it is left untouched";
    } else if (id == kMessageFileWriteFailed) {
        text = notice.path + " could not be written (" + notice.detail +
               "); the previous file is kept";
    } else {
        text = notice.path + ": " + notice.detail;
    }
    // The id always ends the line, for example "... [message_file_unreadable]".
    return text + " [" + notice.messageId + "]";
}

}  // namespace vextar
