/*
 * Reads, parses, writes and cleans up the program's settings files. ReadFileChecked sorts each
 * read into ok, missing, unreadable or too large. ParseJsonText parses the text and vets the tree
 * with TidyForWriting, and LoadJsonFile joins the two, moving a file it cannot use aside under a
 * name from MakeTimeStampId. WriteFileAtomic writes into a temporary file in the target's folder,
 * syncs it, names it, renames it over the target and then syncs the folder. Temporary names carry
 * the writer's process id and a process-wide counter, so RemoveStaleTempFiles can later read the
 * id back through TempFileWriterPid and delete files whose writer is gone.
 */
#include "profile/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/log.h"
#include "platform/unique_fd.h"
#include "profile/notices.h"

namespace vextar {
namespace {

// The UTF-8 byte-order mark, which ParseJsonText skips at the start of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Must run right after the failing call, before anything else can change errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The last path component: "a/b/c.json" gives "c.json", a bare "c.json" stays whole, and "a/"
// gives an empty name.
std::string NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The folder to open for a path's entry: its folder part, or "." for a bare
// name.
std::string DirectoryFor(std::string_view path) {
    // FolderOf keeps the trailing slash, so "a/b.json" gives "a/", while "b.json" gives ".".
    const std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

// Loops because write may take fewer bytes than asked. EINTR is retried, and any other error
// returns false with errno left for the caller's LastError.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Syncing the folder makes a rename in it last across a crash. A folder that cannot be opened is
// skipped without error.
void SyncDirectory(const std::string& folder) {
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        ::fsync(dir.Get());  // some file systems cannot; the rename stands
    }
}

// Follows a symbolic link so that the link stays and its target is replaced.
std::string ResolveTarget(const std::string& path) {
    // Only a link is resolved. If realpath fails, for example on a dangling link, the path itself
    // is returned, and the rename then replaces the link.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
        if (real) {
            return real.get();
        }
    }
    return path;
}

std::atomic<unsigned>& TempCounter() {
    // Shared by all threads. fetch_add gives each temporary name in this process its own number,
    // and the process id in the name keeps processes apart.
    static std::atomic<unsigned> counter{0};
    return counter;
}

// A new file that only gets a name once its content is complete: an unnamed
// file in the folder (O_TMPFILE), linked under a hidden temporary name when
// written. File systems without unnamed files get a hidden named one.
struct TempFile {
    // Owns the open descriptor of the temporary file.
    platform::UniqueFd fd;
    std::string name;  // set for a named file
};

// Naming an unnamed file goes through /proc.
bool CanNameUnnamedFiles() {
    // Checked once and kept for the life of the process.
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
}

std::error_code OpenTemp(const std::string& folder, const std::string& target, TempFile& temp) {
    if (CanNameUnnamedFiles()) {
        // O_TMPFILE opens the folder and creates a file with no name in it. If the kernel or file
        // system refuses, the code falls through to a named file. The mode 0666 is further reduced
        // by the umask.
        temp.fd.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (temp.fd.Valid()) {
            return {};
        }
    }
    // For folder "/x/", target "/x/p.json", process 4321 and counter 7, this gives
    // "/x//.p.json.tmp-4321-7".
    temp.name = folder + "/." + NameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(TempCounter().fetch_add(1));
    // O_EXCL never opens a file that already has this name. The name is cleared on failure so that
    // the caller's cleanup cannot unlink a file this call did not create.
    temp.fd.Reset(::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!temp.fd.Valid()) {
        const std::error_code error = LastError();
        temp.name.clear();
        return error;
    }
    return {};
}

// Gives an unnamed file its hidden temporary name.
std::error_code NameTemp(const std::string& folder, const std::string& target, TempFile& temp) {
    // A named temporary file already has its name.
    if (!temp.name.empty()) {
        return {};
    }
    // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the open unnamed file a name in the
    // folder.
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.Get());
    // Only EEXIST moves on to the next counter value. After 100 names already in use, file_exists
    // is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/." + NameOf(target) + ".tmp-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(TempCounter().fetch_add(1));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.name = name;
            return {};
        }
        if (errno != EEXIST) {
            return LastError();
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

// Renames without replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the kernel itself refuses, with EEXIST, when `to` exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS means the flag is not supported. Any other error, EEXIST included, is
    // returned with errno set.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The file system cannot refuse to replace: check first.
    struct stat st {};
    // lstat, so a dangling link at `to` also counts as an existing file.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Makes a parsed document safe to write back with jsoncpp's styled writer.
// The writer cuts a member name at a NUL character and re-encodes names that
// are not UTF-8, so such a name could be written as the name of another
// member: the document is refused (false) as damaged. A comment that ends in
// a space makes the writer put what follows on the comment's line, inside
// the comment: trailing white space is trimmed from every comment.
bool TidyForWriting(Json::Value& value) {
    // Each of the three placements is trimmed on its own: "// note  " becomes "// note". A comment
    // made only of white space is left unchanged, since find_last_not_of finds nothing.
    for (const Json::CommentPlacement placement :
         {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter}) {
        if (value.hasComment(placement)) {
            std::string comment = value.getComment(placement);
            const std::size_t end = comment.find_last_not_of(" \t\r\n");
            if (end != std::string::npos && end + 1 != comment.size()) {
                comment.erase(end + 1);
                value.setComment(comment, placement);
            }
        }
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string name = it.name();
            // A name that is not valid UTF-8 does not come back byte for byte from the round trip
            // through a wide string. The first failure stops the walk, which may leave the tree
            // partly trimmed; ParseJsonText then discards that tree.
            if (name.find('\0') != std::string::npos || WideToUtf8(Utf8ToWide(name)) != name ||
                !TidyForWriting(*it)) {
                return false;
            }
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value) {
            if (!TidyForWriting(element)) {
                return false;
            }
        }
    }
    return true;
}

// Guards the last millisecond handed out, so that identifiers grow across threads.
struct IdClock {
    std::mutex mutex;
    int64_t lastMillis = 0;
};

IdClock& TheIdClock() {
    static IdClock clock;
    return clock;
}

std::string FormatMillis(int64_t millis) {
    // Milliseconds split into seconds and a millisecond field: 12345 gives 12 seconds and "345".
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return FormatTimeStampId(local, static_cast<int>(millis % 1000));
}

}  // namespace

FileText ReadFileChecked(const std::string& path, std::size_t maxBytes) {
    FileText result;
    // Non-blocking, so that a FIFO in the file's place cannot hang the read.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        result.error = LastError();
        // ENOENT alone means Missing; any other open error, such as EACCES, is Unreadable.
        result.status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
        VEXTAR_LOG_DEBUG("read %s: %s", path.c_str(), result.error.message().c_str());
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        result.error = LastError();
        result.status = FileReadStatus::Unreadable;
        return result;
    }
    // fstat runs on the opened descriptor, so the check applies to the very file that is read. A
    // FIFO or device gives invalid_argument.
    if (!S_ISREG(st.st_mode)) {
        result.error = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                                : std::errc::invalid_argument);
        result.status = FileReadStatus::Unreadable;
        return result;
    }
    // The reported size is checked first, so no buffer is allocated for a file already over the
    // cap.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    // Read to the end, whatever the size said, but never past the cap.
    std::string text;
    // One byte more than the size: a 10-byte file gets an 11-byte buffer, the first read returns
    // 10 and the next returns 0 without any resize. A file that grew fills the spare byte and
    // triggers growth.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() > maxBytes) {
                result.status = FileReadStatus::TooLarge;
                return result;
            }
            // The buffer doubles plus 4096 but never grows past maxBytes + 1. Once a buffer of
            // that size is full, the check above reports TooLarge.
            text.resize(std::min(text.size() * 2 + 4096, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.Get(), text.data() + used, text.size() - used);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = LastError();
            result.status = FileReadStatus::Unreadable;
            return result;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    text.resize(used);
    result.text = std::move(text);
    result.status = FileReadStatus::Ok;
    return result;
}

std::string ReadTextFile(const std::string& path) {
    FileText file = ReadFileChecked(path);
    // Missing, Unreadable and TooLarge all become an empty string, the same result an empty file
    // gives.
    return file.status == FileReadStatus::Ok ? std::move(file.text) : std::string();
}

bool ParseJsonText(std::string_view text, Json::Value& out) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // A text that is only a byte-order mark is refused as empty.
    if (text.empty()) {
        return false;
    }
    Json::Value parsed;
    try {
        Json::Reader reader;
        // The last argument collects comments, so they survive a write back. TidyForWriting vets
        // the tree before it reaches `out`.
        if (!reader.parse(text.data(), text.data() + text.size(), parsed, true) ||
            !TidyForWriting(parsed)) {
            return false;
        }
    } catch (...) {
        // Nesting deeper than the reader allows, or memory.
        return false;
    }
    // `out` is assigned only on success.
    out = std::move(parsed);
    return true;
}

Json::Value ReadJsonFile(const std::string& path) {
    const std::string text = ReadTextFile(path);
    // Empty text covers missing, unreadable, too large and empty files alike.
    if (text.empty()) {
        VEXTAR_LOG_DEBUG("no JSON text in %s", path.c_str());
        return {};
    }
    Json::Value value;
    if (!ParseJsonText(text, value)) {
        VEXTAR_LOG_DEBUG("%s does not parse as JSON", path.c_str());
        return {};
    }
    return value;
}

std::string StyledJsonText(const Json::Value& value) {
    Json::StyledWriter writer;
    return writer.write(value) + "\n";
}

std::error_code WriteFileAtomic(const std::string& path, std::string_view bytes) {
    // An empty path, or one ending in "/", cannot name a file.
    if (path.empty() || path.back() == '/') {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // The temporary file is made in the resolved target's folder, because rename works only within
    // one file system.
    const std::string target = ResolveTarget(path);
    const std::string folder = DirectoryFor(target);
    struct stat existing {};
    // stat follows links. An existing file's mode is kept for the fchmod below; a new file gets
    // 0666 less the umask.
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }

    TempFile temp;
    std::error_code error = OpenTemp(folder, target, temp);
    if (error) {
        return error;
    }
    // Removes a named temporary file on any later failure; an unnamed one has no name to remove.
    const auto fail = [&](std::error_code e) {
        if (!temp.name.empty()) {
            ::unlink(temp.name.c_str());
        }
        return e;
    };
    if (!WriteAll(temp.fd.Get(), bytes)) {
        return fail(LastError());
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (exists && ::fchmod(temp.fd.Get(), existing.st_mode & 07777) != 0) {
        return fail(LastError());
    }
    // The content is on the disk before any name points at it, so a crash cannot leave a renamed
    // but empty file.
    if (::fsync(temp.fd.Get()) != 0) {
        return fail(LastError());
    }
    error = NameTemp(folder, target, temp);
    if (error) {
        return fail(error);
    }
    // Release takes the descriptor from UniqueFd so that the result of close, which can report a
    // deferred write error, is checked.
    if (::close(temp.fd.Release()) != 0) {
        return fail(LastError());
    }
    // rename replaces the target in one step: readers see either the old file or the new one.
    if (::rename(temp.name.c_str(), target.c_str()) != 0) {
        return fail(LastError());
    }
    // Runs only after the rename, so that the new name itself survives a crash.
    SyncDirectory(folder);
    return {};
}

std::error_code WriteJsonFile(const std::string& path, const Json::Value& value) {
    // Failures are logged at debug level and returned; no notice is posted here.
    const std::error_code error = WriteFileAtomic(path, StyledJsonText(value));
    if (error) {
        VEXTAR_LOG_DEBUG("write %s: %s", path.c_str(), error.message().c_str());
    }
    return error;
}

JsonFileLoad LoadJsonFile(const std::string& path,
                          const std::function<bool(const Json::Value&)>& valid) {
    JsonFileLoad result;
    FileText file = ReadFileChecked(path);
    // A missing file gives state Missing with a null value and posts no notice.
    if (file.status == FileReadStatus::Missing) {
        return result;
    }
    if (file.status == FileReadStatus::Unreadable) {
        result.state = JsonFileState::Unusable;
        PostFileNotice({kMessageFileUnreadable, path, file.error.message()});
        return result;
    }
    // A file that is too large, that does not parse (an empty one included) or that `valid`
    // refuses falls through to KeepAside. A null `valid` accepts any parsed document.
    if (file.status == FileReadStatus::Ok) {
        Json::Value value;
        if (ParseJsonText(file.text, value) && (!valid || valid(value))) {
            result.state = JsonFileState::Loaded;
            result.value = std::move(value);
            return result;
        }
    }
    result.asidePath = KeepAside(path);
    if (result.asidePath.empty()) {
        result.state = JsonFileState::Unusable;
        PostFileNotice({kMessageFileUnreadable, path,
                        "damaged, and it could not be moved aside: " + LastError().message()});
        return result;
    }
    result.state = JsonFileState::KeptAside;
    PostFileNotice({kMessageFileKeptAside, path, result.asidePath});
    return result;
}

std::string KeepAside(const std::string& path) {
    // lstat, so a dangling link already using the candidate name also counts as taken.
    const std::string id = MakeTimeStampId([&](const std::string& candidate) {
        struct stat st {};
        return ::lstat((path + ".bad-" + candidate).c_str(), &st) == 0;
    });
    const std::string aside = path + ".bad-" + id;
    // The rename never replaces an aside file of the same name, even one made after the check
    // above; it fails with EEXIST instead.
    if (!RenameNoReplace(path, aside)) {
        return {};
    }
    SyncDirectory(DirectoryFor(path));
    return aside;
}

std::string FormatTimeStampId(const std::tm& localTime, int millisecond) {
    // 64 bytes hold the formatted identifier; snprintf would truncate anything longer.
    char text[64];
    std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec, millisecond);
    return text;
}

std::string MakeTimeStampId(const std::function<bool(const std::string&)>& taken) {
    IdClock& clock = TheIdClock();
    // `taken` runs while the lock is held, so it must not call back into MakeTimeStampId.
    std::lock_guard lock(clock.mutex);
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // With last 5000 and now 4000 (clock set back), this gives 5001; with now 7000 it gives 7000.
    int64_t millis = std::max(now, clock.lastMillis + 1);
    std::string id = FormatMillis(millis);
    // Each step moves one millisecond on; a folder holds few names.
    for (int step = 0; taken && taken(id) && step < 100000; ++step) {
        id = FormatMillis(++millis);
    }
    // Stores the millisecond actually used, so the next call starts after it.
    clock.lastMillis = millis;
    return id;
}

bool FolderHasStem(const std::string& folder, std::string_view stem) {
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // An empty folder means the current directory, which matches an empty FolderOf result.
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // For stem "profile", the names "profile", "profile.json" and "profile.bad-x" match, while
        // "profile2" and "profiles.json" do not.
        if (name.substr(0, stem.size()) == stem &&
            (name.size() == stem.size() || name[stem.size()] == '.')) {
            return true;
        }
    }
    return false;
}

std::optional<int> TempFileWriterPid(std::string_view fileName) {
    constexpr std::string_view kMarker = ".tmp-";
    // rfind takes the last ".tmp-", so a target name that itself contains ".tmp-" still parses.
    // The check marker < 2 requires the leading "." and at least one character before the marker.
    // For ".p.json.tmp-4321-7", rest is "4321-7" and the result is 4321.
    const std::size_t marker = fileName.rfind(kMarker);
    // A hidden name, a target name of at least one character.
    if (fileName.size() < 2 || fileName[0] != '.' || marker == std::string_view::npos ||
        marker < 2) {
        return std::nullopt;
    }
    const std::string_view rest = fileName.substr(marker + kMarker.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view pid = rest.substr(0, dash);
    const std::string_view counter = rest.substr(dash + 1);
    const auto digits = [](std::string_view text, std::size_t most) {
        return !text.empty() && text.size() <= most &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // At most nine digits keep `value` below 10^9 and inside int. A leading zero rules out "0" and
    // forms such as "0123" that to_string never writes.
    if (!digits(pid, 9) || !digits(counter, 10) || pid[0] == '0') {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : pid) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::size_t RemoveStaleTempFiles(const std::string& folder) {
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<int> pid = TempFileWriterPid(entry->d_name);
        // Signal 0 only probes for the process. Success or EPERM means some process has that id,
        // so the file stays; only ESRCH lets it go.
        if (!pid || ::kill(*pid, 0) == 0 || errno != ESRCH) {
            continue;  // not ours, or its writer may still be at work
        }
        struct stat st {};
        // Looked up relative to the listed folder's descriptor and without following links, so
        // only regular files are removed, never links or folders.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) {
            VEXTAR_LOG_INFO("removed %s%s, left by a writer that is gone", folder.c_str(),
                            entry->d_name);
            ++removed;
        }
    }
    return removed;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "a/b/c.json" gives "a/b/", "/c" gives "/", and "c" gives "".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<platform::CFileLock> LockForWrite(const std::string& path) {
    bool busy = false;
    std::string why;
    std::optional<platform::CFileLock> lock = platform::CFileLock::Acquire(path, &busy, &why);
    if (!lock) {
        // When the lock is busy, the message reads "the profile is " followed by Acquire's reason;
        // otherwise the reason stands alone.
        PostFileNotice({kMessageFileWriteFailed, path, busy ? "the profile is " + why : why});
    }
    return lock;
}

}  // namespace vextar
