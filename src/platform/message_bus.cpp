/*
 * A local message bus over a Unix SOCK_SEQPACKET socket in a private per-user folder, where each
 * packet is one frame. A frame is a fixed header plus one of three bodies: named message,
 * copy-data or window registration. EncodeBusFrame builds frames and ParseBusFrame checks them.
 * CMessageBusServer runs one thread that polls a wake eventfd, the listening socket and every
 * client, dispatches frames to the handlers and drops clients that never speak; Broadcast,
 * SendCopyData and the queries work from other threads under mutex_. CMessageBusClient connects,
 * sends with a bounded wait and receives, and WaitDelivered learns whether the server read
 * everything sent.
 */
#include "platform/message_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/thread_name.h"

namespace vextar::platform {

namespace {

// Frames read from one client before the others get their turn.
constexpr int kFramesPerWake = 64;
// Connections taken from the listening socket in one turn.
constexpr int kAcceptsPerWake = 16;
// Connections the kernel queues before the server accepts them; a full queue makes a client's
// Connect report Busy.
constexpr int kListenBacklog = 16;

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

int64_t NowMs() {
    return SystemClock().NowMs();
}

// Whether bytes of a frame wait to be read on `fd` (a peer that hung up
// with nothing unread has none).
bool HasInput(int fd) {
    // FIONREAD reports the bytes queued to read on the socket; a failed ioctl counts as no input.
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
}

// ---- Little-endian fields ----

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    // Writes the low byte first, so 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutI64(std::vector<uint8_t>& out, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// Callers check the size before reading, so `at`+4 here, and `at`+8 in GetI64, lie within `bytes`.
uint32_t GetU32(std::span<const uint8_t> bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

int64_t GetI64(std::span<const uint8_t> bytes, std::size_t at) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    }
    return static_cast<int64_t>(value);
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
    // Decodes each sequence and rejects it when: the lead byte is a continuation byte or 0xF8 or
    // above; the sequence runs past the end; a following byte is not 10xxxxxx; or the value is
    // overlong, a surrogate or above U+10FFFF. For example, C0 80 decodes to 0, below the two-byte
    // minimum 0x80. ED A0 80 decodes to 0xD800, a surrogate.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        std::size_t length = 0;
        uint32_t code = 0;
        uint32_t lowest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1FU;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0FU;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07U;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3FU);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Header layout, as ParseBusFrame checks it: the magic, the version at byte 4, the kind at byte 5,
// two zero reserved bytes, then the body length as a little-endian u32 at byte 8.
void PutHeader(std::vector<uint8_t>& out, BusFrameKind kind, std::size_t bodyBytes) {
    out.reserve(kBusHeaderBytes + bodyBytes);
    out.insert(out.end(), std::begin(kBusMagic), std::end(kBusMagic));
    out.push_back(kBusVersion);
    out.push_back(static_cast<uint8_t>(kind));
    out.push_back(0);
    out.push_back(0);
    PutU32(out, static_cast<uint32_t>(bodyBytes));
}

// Copies the bytes as they are; ValidBusName does the checking.
std::string NameOf(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Milliseconds left until `deadline` for poll(); -1 waits without limit.
int PollTimeout(bool infinite, Clock::time_point deadline) {
    if (infinite) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    // Adds one millisecond so that rounding down never wakes poll just before the deadline. The
    // cap near 2^30 keeps the value in an int. A deadline already passed gives 0, which makes poll
    // return at once.
    return static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

// The path must fit sun_path together with its terminating NUL, which is copied along.
bool FillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        std::string text = "the socket path '";
        text.append(path).append("' is empty or too long");
        SetError(error, std::move(text));
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string PathError(const std::string& path, const char* what) {
    std::string text = path;
    text.append(": ").append(what);
    return text;
}

}  // namespace

// ---- Frames ----------------------------------------------------------------

bool ValidBusName(std::string_view name, std::string* error) {
    // Refuses names that are empty, longer than kBusMaxNameBytes, contain NUL or are malformed
    // UTF-8. EncodeBusFrame relies on this check because it writes the length in one byte.
    if (name.empty()) {
        SetError(error, "the name is empty");
        return false;
    }
    if (name.size() > kBusMaxNameBytes) {
        SetError(error, "the name is longer than 255 bytes");
        return false;
    }
    if (name.find('\0') != std::string_view::npos) {
        SetError(error, "the name contains a NUL byte");
        return false;
    }
    if (!IsUtf8(name)) {
        SetError(error, "the name is not UTF-8");
        return false;
    }
    return true;
}

// Checks the header first, then the body size against the header, then the kind's own layout. Any
// mismatch, including trailing bytes, refuses the whole frame with a reason in *error.
std::optional<BusFrame> ParseBusFrame(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() < kBusHeaderBytes) {
        SetError(error, "shorter than a frame header");
        return std::nullopt;
    }
    if (!std::equal(std::begin(kBusMagic), std::end(kBusMagic), bytes.begin())) {
        SetError(error, "not a bus frame (bad magic)");
        return std::nullopt;
    }
    if (bytes[4] != kBusVersion) {
        SetError(error, Concat("frame version ", std::to_string(bytes[4]), " is not supported"));
        return std::nullopt;
    }
    if (bytes[6] != 0 || bytes[7] != 0) {
        SetError(error, "reserved header bytes are not zero");
        return std::nullopt;
    }
    const std::span<const uint8_t> body = bytes.subspan(kBusHeaderBytes);
    if (GetU32(bytes, 8) != body.size()) {
        SetError(error, Concat("the frame carries ", std::to_string(body.size()),
                               " body bytes, its header says ", std::to_string(GetU32(bytes, 8))));
        return std::nullopt;
    }
    // Each kind: its fixed fields, then a length field that must account
    // for the rest of the body exactly.
    std::string why;
    switch (static_cast<BusFrameKind>(bytes[5])) {
        case BusFrameKind::Message: {
            // Message body: wParam (i64) at 0, lParam (i64) at 8, name length at 16, and the name
            // from 17. A name of "ping" needs exactly 21 body bytes.
            if (body.size() < 17 || body.size() != 17U + body[16]) {
                SetError(error, "named message of the wrong size");
                return std::nullopt;
            }
            BusMessage m{NameOf(body.subspan(17)), GetI64(body, 0), GetI64(body, 8)};
            if (!ValidBusName(m.name, &why)) {
                SetError(error, Concat("message name: ", why));
                return std::nullopt;
            }
            return m;
        }
        case BusFrameKind::CopyData: {
            // Copy-data body: dwData (u32) at 0, wParam (i64) at 4, payload length (u32) at 12,
            // and the payload from 16, so a 10-byte payload needs 26 body bytes. The size check
            // comes first, so body.size() - 16 cannot wrap.
            if (body.size() < 16 || body.size() - 16 != GetU32(body, 12)) {
                SetError(error, "copy-data frame of the wrong size");
                return std::nullopt;
            }
            if (body.size() - 16 > kBusMaxPayloadBytes) {
                SetError(error, "copy-data payload over 64 KiB");
                return std::nullopt;
            }
            const std::span<const uint8_t> payload = body.subspan(16);
            return BusCopyData{GetU32(body, 0), GetI64(body, 4), {payload.begin(), payload.end()}};
        }
        case BusFrameKind::RegisterWindow: {
            // Registration body: one length byte, then the title, so "main" needs 5 bytes. An
            // empty body is refused before body[0] is read.
            if (body.empty() || body.size() != 1U + body[0]) {
                SetError(error, "window registration of the wrong size");
                return std::nullopt;
            }
            BusRegisterWindow r{NameOf(body.subspan(1))};
            if (!ValidBusName(r.title, &why)) {
                SetError(error, Concat("window title: ", why));
                return std::nullopt;
            }
            return r;
        }
    }
    // Reached for any kind byte other than the three known kinds.
    SetError(error, Concat("unknown frame kind ", std::to_string(bytes[5])));
    return std::nullopt;
}

// An empty vector means the frame breaks a limit: a bad name or title, or a payload over
// kBusMaxPayloadBytes. Callers treat it as a failure. Names and titles pass ValidBusName first, so
// their length fits the one-byte field.
std::vector<uint8_t> EncodeBusFrame(const BusFrame& frame) {
    std::vector<uint8_t> out;
    if (const auto* m = std::get_if<BusMessage>(&frame)) {
        if (!ValidBusName(m->name, nullptr)) {
            return {};
        }
        PutHeader(out, BusFrameKind::Message, 17 + m->name.size());
        PutI64(out, m->wParam);
        PutI64(out, m->lParam);
        out.push_back(static_cast<uint8_t>(m->name.size()));
        out.insert(out.end(), m->name.begin(), m->name.end());
    } else if (const auto* c = std::get_if<BusCopyData>(&frame)) {
        if (c->payload.size() > kBusMaxPayloadBytes) {
            return {};
        }
        PutHeader(out, BusFrameKind::CopyData, 16 + c->payload.size());
        PutU32(out, c->dwData);
        PutI64(out, c->wParam);
        PutU32(out, static_cast<uint32_t>(c->payload.size()));
        out.insert(out.end(), c->payload.begin(), c->payload.end());
    } else {
        const auto& r = std::get<BusRegisterWindow>(frame);
        if (!ValidBusName(r.title, nullptr)) {
            return {};
        }
        PutHeader(out, BusFrameKind::RegisterWindow, 1 + r.title.size());
        out.push_back(static_cast<uint8_t>(r.title.size()));
        out.insert(out.end(), r.title.begin(), r.title.end());
    }
    return out;
}

// ---- Where the bus lives -----------------------------------------------------

std::string RuntimeFolder(std::string* error) {
    // Without the trailing "/": a path ending in "/" would follow a symbolic
    // link even with O_NOFOLLOW.
    std::string folder;
    // XDG_RUNTIME_DIR is used only when it is absolute, with trailing slashes trimmed, so
    // "/run/x//" becomes "/run/x/vextar". Otherwise the folder is /tmp/vextar-<effective uid>.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        folder.append(folder == "/" ? "vextar" : "/vextar");
    } else {
        folder = Concat("/tmp/vextar-", std::to_string(::geteuid()));
    }

    // An existing folder is accepted here and checked below; any other mkdir error fails.
    const bool created = ::mkdir(folder.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) {
        SetError(error, PathError(folder, "cannot be created: ").append(ErrnoText(errno)));
        return {};
    }
    // O_NOFOLLOW makes the checks below apply to the folder itself, not to a link's target. From
    // here on every check uses the descriptor rather than the name.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        // A link gives ELOOP or ENOTDIR, depending on which flag is checked first.
        const int e = errno;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            SetError(error, PathError(folder, "is a symbolic link"));
        } else if (e == ENOTDIR) {
            SetError(error, PathError(folder, "is not a folder"));
        } else {
            SetError(error, PathError(folder, "cannot be opened: ").append(ErrnoText(e)));
        }
        return {};
    }
    // The umask may have taken bits from a folder made here.
    if (created && ::fchmod(fd.Get(), 0700) != 0) {
        SetError(error, PathError(folder, "cannot be made private: ").append(ErrnoText(errno)));
        return {};
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        SetError(error, PathError(folder, "cannot be examined: ").append(ErrnoText(errno)));
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        SetError(error, PathError(folder, "is not a folder"));
        return {};
    }
    // The folder must belong to the effective user and grant no group or other bits; a folder with
    // mode 0750 is refused with "(mode 0750)".
    if (st.st_uid != ::geteuid()) {
        SetError(error, PathError(folder, "belongs to another user"));
        return {};
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        SetError(error,
                 PathError(folder, "is open to other users (mode ").append(mode).append(")"));
        return {};
    }
    // The result ends in '/', so BusSocketPath only appends "bus". Every failure above returns
    // empty with a reason.
    folder.push_back('/');
    return folder;
}

std::string BusSocketPath(const std::string& folder) {
    return folder + "bus";
}

log::CLineLimiter& RefusedFrameLog() {
    // One limiter for the refused frames of all clients: five warnings per interval, and the rest
    // summarised.
    static log::CLineLimiter limiter("message bus frames refused", 5);
    return limiter;
}

// ---- Server ------------------------------------------------------------------

struct CMessageBusServer::Client {
    // Caller threads read fd, title and registration in Broadcast, SendCopyData and HasWindow
    // while holding mutex_, and Dispatch writes title and registration under it.
    UniqueFd fd;
    std::string title;          // empty until the client registers a window
    uint64_t registration = 0;  // when it registered, to find the latest
    // Only the server thread reads and writes these.
    int pid = 0;
    int64_t connectedMs = 0;
    bool spoke = false;  // a well-formed frame came from it
};

CMessageBusServer::CMessageBusServer(std::string socketPath, Handlers handlers)
    : socketPath_(std::move(socketPath)), handlers_(std::move(handlers)) {}

CMessageBusServer::~CMessageBusServer() {
    Stop();
}

// Setup runs in this order: address check, socket and eventfd, removal of a stale socket file,
// bind, mode 0600, recording the socket file's device and inode, listen, then the server thread. A
// failure at any step returns null with *error set.
std::unique_ptr<CMessageBusServer> CMessageBusServer::Start(const std::string& socketPath,
                                                            Handlers handlers, std::string* error) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address, error)) {
        return nullptr;
    }
    std::unique_ptr<CMessageBusServer> server(
        new CMessageBusServer(socketPath, std::move(handlers)));
    server->listen_.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    server->wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!server->listen_.Valid() || !server->wake_.Valid()) {
        SetError(error, Concat("cannot make the bus socket: ", ErrnoText(errno)));
        return nullptr;
    }
    // A socket file left by a run that ended without removing it. Anything
    // else at that path is not ours to delete.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            SetError(error, PathError(socketPath, "exists and is not a socket"));
            return nullptr;
        }
        ::unlink(socketPath.c_str());
    }
    if (::bind(server->listen_.Get(), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 0) {
        SetError(error, PathError(socketPath, "cannot be bound: ").append(ErrnoText(errno)));
        return nullptr;
    }
    // chmod makes the socket owner-only on top of the private folder. The lstat refills st with
    // the bound socket's device and inode, which Stop uses later.
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::lstat(socketPath.c_str(), &st) != 0 ||
        ::listen(server->listen_.Get(), kListenBacklog) != 0) {
        SetError(error, PathError(socketPath, "cannot be set up: ").append(ErrnoText(errno)));
        ::unlink(socketPath.c_str());
        return nullptr;
    }
    server->socketDevice_ = st.st_dev;
    server->socketInode_ = st.st_ino;
    // The thread holds a raw pointer. The destructor's Stop joins the thread before the object is
    // freed.
    server->thread_ = std::thread([raw = server.get()] {
        SetCurrentThreadName("message bus");
        raw->Run();
    });
    VEXTAR_LOG_INFO("message bus: listening on %s", socketPath.c_str());
    return server;
}

// stopped_ makes it run once. A call on the server thread, from a handler, is refused, because
// joining that thread from itself would never return. Otherwise Stop wakes poll through the
// eventfd, joins, closes every client and both descriptors. It removes the socket file only if it
// is still the inode this server bound.
void CMessageBusServer::Stop() {
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        VEXTAR_LOG_ERROR("message bus: Stop called from a handler; ignored");
        return;
    }
    if (stopped_.exchange(true)) {
        return;
    }
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Any write to the eventfd makes fds[0] readable, and Run returns on that.
        [[maybe_unused]] const ssize_t n = ::write(wake_.Get(), &one, sizeof one);
        thread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        clients_.clear();
    }
    listen_.Reset();
    wake_.Reset();
    // Only our own socket file: another instance may have bound the path
    // since.
    struct stat st {};
    if (socketInode_ != 0 && ::lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
        st.st_ino == socketInode_) {
        ::unlink(socketPath_.c_str());
    }
}

// Each turn rebuilds the poll set from a snapshot of clients_ taken under mutex_, then polls
// without the lock so callers can Broadcast meanwhile. Slot 0 is the wake eventfd, slot 1 the
// listening socket, and slot i+2 is client polled[i].
void CMessageBusServer::Run() {
    std::vector<uint8_t> buffer(kBusMaxFrameBytes + 1);  // one byte more shows an over-long frame
    std::vector<pollfd> fds;
    std::vector<Client*> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        fds.push_back({wake_.Get(), POLLIN, 0});
        fds.push_back({listen_.Get(), POLLIN, 0});
        {
            std::lock_guard lock(mutex_);
            for (const std::unique_ptr<Client>& c : clients_) {
                fds.push_back({c->fd.Get(), POLLIN | POLLRDHUP, 0});
                polled.push_back(c.get());
            }
        }
        // The timeout wakes the loop when a log summary or a silent client's idle deadline falls
        // due.
        const int ready = ::poll(fds.data(), fds.size(), NextTimeoutMs());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            VEXTAR_LOG_ERROR("message bus: poll failed: %s", std::strerror(errno));
            return;
        }
        // Any event on the wake descriptor ends the thread before clients are read.
        if (fds[0].revents != 0) {
            return;
        }
        // Clients first: a place in the table may free up for a new one.
        // Only this thread removes clients, so the polled ones are alive.
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[i + 2].revents;
            if (revents != 0 && !ReadClient(*polled[i], revents, buffer)) {
                RemoveClient(polled[i]);
            }
        }
        if (fds[1].revents != 0) {
            AcceptClients();
        }
        // Runs after the reads, so a client that has just sent its first frame is no longer silent
        // and is kept.
        DropIdleClients();
    }
}

// Returns the earliest of three times: the refused-frame summary, the connection-log summary, and
// each silent client's connectedMs + kIdleClientMs. It returns -1 when none is due. A due time of
// 15000 at now 14200 gives 801; one already past gives 0. The Flush calls also write any summary
// that is already due.
int CMessageBusServer::NextTimeoutMs() {
    std::optional<int64_t> due = RefusedFrameLog().Flush();
    auto consider = [&due](int64_t at) { due = due ? std::min(*due, at) : at; };
    if (const std::optional<int64_t> summary = connectionLog_.Flush()) {
        consider(*summary);
    }
    {
        std::lock_guard lock(mutex_);
        for (const std::unique_ptr<Client>& c : clients_) {
            if (!c->spoke) {
                consider(c->connectedMs + kIdleClientMs);
            }
        }
    }
    if (!due) {
        return -1;
    }
    // One millisecond more, so that what is due is due when we wake.
    return static_cast<int>(std::clamp<int64_t>(*due - NowMs() + 1, 0, 1 << 30));
}

void CMessageBusServer::DropIdleClients() {
    const int64_t now = NowMs();
    std::lock_guard lock(mutex_);
    // A client is dropped only if it never sent a well-formed frame, has been connected for
    // kIdleClientMs and has nothing unread. Unread bytes are read on the next turn instead.
    std::erase_if(clients_, [&](const std::unique_ptr<Client>& c) {
        if (c->spoke || now - c->connectedMs < kIdleClientMs || HasInput(c->fd.Get())) {
            return false;
        }
        // Disconnect warnings share connectionLog_ with the full-bus warnings, so a flood of idle
        // connections logs only a burst and a count.
        if (connectionLog_.Admit()) {
            VEXTAR_LOG_WARNING(
                "message bus: disconnected process %d: it sent nothing within %lld ms", c->pid,
                static_cast<long long>(kIdleClientMs));
        }
        return true;
    });
}

// Takes at most kAcceptsPerWake connections per turn, so a stream of connects cannot starve
// reading. EINTR and ECONNABORTED use up a turn and try again. EAGAIN ends the turn without a
// warning.
void CMessageBusServer::AcceptClients() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        UniqueFd fd(::accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.Valid()) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                VEXTAR_LOG_WARNING("message bus: accept failed: %s", std::strerror(errno));
            }
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // SO_PEERCRED gives the peer's user and process from the kernel. Only processes of the
        // server's effective user are kept, and a connection whose credentials cannot be read is
        // refused.
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
            VEXTAR_LOG_WARNING("message bus: refused a client whose user is unknown: %s",
                               std::strerror(errno));
            continue;
        }
        if (peer.uid != ::geteuid()) {
            VEXTAR_LOG_WARNING("message bus: refused a client of user %u (process %d)",
                               static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
            continue;
        }
        // The lock is held for the rest of this iteration, so the table check, any eviction and
        // the insert happen as one step against caller threads.
        std::lock_guard lock(mutex_);
        if (clients_.size() >= kMaxClients) {
            // The place of the client that has been silent longest, unless
            // every client has spoken: those are long-lived integrations.
            auto silent = clients_.end();
            // Picks, among clients that have not spoken and have nothing unread, the one connected
            // earliest; on a tie it keeps the first found.
            for (auto c = clients_.begin(); c != clients_.end(); ++c) {
                if (!(*c)->spoke && !HasInput((*c)->fd.Get()) &&
                    (silent == clients_.end() || (*c)->connectedMs < (*silent)->connectedMs)) {
                    silent = c;
                }
            }
            if (silent == clients_.end()) {
                if (connectionLog_.Admit()) {
                    VEXTAR_LOG_WARNING(
                        "message bus: the bus is full: refused process %d (%zu clients, all "
                        "in use)",
                        static_cast<int>(peer.pid), clients_.size());
                }
                // The connection is left out of clients_. A CMessageBusClient that then sees EPIPE
                // or ECONNRESET reports the bus as busy.
                continue;
            }
            if (connectionLog_.Admit()) {
                VEXTAR_LOG_WARNING(
                    "message bus: the bus is full: disconnected process %d, which sent nothing, "
                    "for process %d",
                    (*silent)->pid, static_cast<int>(peer.pid));
            }
            clients_.erase(silent);
        }
        auto client = std::make_unique<Client>();
        client->fd = std::move(fd);
        client->pid = static_cast<int>(peer.pid);
        // Starts the idle clock that DropIdleClients and the eviction above use.
        client->connectedMs = NowMs();
        VEXTAR_LOG_DEBUG("message bus: process %d connected", static_cast<int>(peer.pid));
        clients_.push_back(std::move(client));
    }
}

// Reads up to kFramesPerWake packets, so one chatty client cannot hold the thread; packets left
// over wake the next poll. It returns false only for a hang-up or a read error, and Run then
// removes the client. Malformed frames and empty packets are dropped but keep the connection.
bool CMessageBusServer::ReadClient(Client& client, short revents, std::vector<uint8_t>& buffer) {
    for (int frames = 0; frames < kFramesPerWake; ++frames) {
        const ssize_t n = ::recv(client.fd.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                // EINTR retries, but each retry counts toward the frame limit.
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            VEXTAR_LOG_DEBUG("message bus: client %d: %s", client.fd.Get(), std::strerror(errno));
            return false;
        }
        if (n == 0) {
            // Both an empty packet and the end of the connection read as 0;
            // poll tells them apart.
            if ((revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
                return false;
            }
            // The peer may have hung up after the poll that woke us.
            pollfd now{client.fd.Get(), POLLRDHUP, 0};
            if (::poll(&now, 1, 0) > 0 && (now.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
                return false;
            }
            if (RefusedFrameLog().Admit()) {
                VEXTAR_LOG_WARNING("message bus: process %d: dropped an empty packet", client.pid);
            }
            return true;
        }
        std::string why;
        std::optional<BusFrame> frame =
            ParseBusFrame({buffer.data(), static_cast<std::size_t>(n)}, &why);
        if (!frame) {
            if (RefusedFrameLog().Admit()) {
                VEXTAR_LOG_WARNING("message bus: process %d: dropped a frame of %zd bytes: %s",
                                   client.pid, n, why.c_str());
            }
            continue;
        }
        // Only a well-formed frame marks the client as having spoken, which exempts it from idle
        // drops and from eviction when the table is full.
        client.spoke = true;
        // Handlers run on the server thread without mutex_ held. Broadcast and SendCopyData take
        // the lock themselves, while Stop refuses to run on this thread.
        Dispatch(client, std::move(*frame));
    }
    return true;
}

// Messages and copy-data go to the matching handler when one is set; otherwise they are only
// logged. A registration updates the client's title under mutex_, because caller threads read it.
void CMessageBusServer::Dispatch(Client& client, BusFrame frame) {
    if (auto* m = std::get_if<BusMessage>(&frame)) {
        VEXTAR_LOG_DEBUG("message bus: message %s (%lld, %lld)", m->name.c_str(),
                         static_cast<long long>(m->wParam), static_cast<long long>(m->lParam));
        if (handlers_.onMessage) {
            handlers_.onMessage(*m);
        }
    } else if (auto* c = std::get_if<BusCopyData>(&frame)) {
        VEXTAR_LOG_DEBUG("message bus: copy-data %u of %zu bytes", c->dwData, c->payload.size());
        if (handlers_.onCopyData) {
            handlers_.onCopyData(*c);
        }
    } else {
        auto& r = std::get<BusRegisterWindow>(frame);
        VEXTAR_LOG_DEBUG("message bus: client %d is window '%s'", client.fd.Get(), r.title.c_str());
        std::lock_guard lock(mutex_);
        client.title = std::move(r.title);
        // A rising counter rather than a time, so "latest" is well defined even within one
        // millisecond. A client that registers again becomes the latest.
        client.registration = ++registrations_;
    }
}

// Erasing the unique_ptr destroys the Client. Run rebuilds its polled pointers each turn, so none
// of them outlives this.
void CMessageBusServer::RemoveClient(const Client* client) {
    std::lock_guard lock(mutex_);
    std::erase_if(clients_,
                  [client](const std::unique_ptr<Client>& c) { return c.get() == client; });
}

// The caller holds mutex_. It never waits: when the socket is full, this frame is dropped for this
// client with a warning. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and
// any count short of the whole packet is a failure.
bool CMessageBusServer::SendLocked(const Client& client, std::span<const uint8_t> packet) {
    for (;;) {
        const ssize_t n =
            ::send(client.fd.Get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(packet.size())) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            VEXTAR_LOG_WARNING("message bus: client %d is not reading; a frame was dropped",
                               client.fd.Get());
        } else {
            // A client that went away; the server thread sees it hang up.
            VEXTAR_LOG_DEBUG("message bus: cannot send to client %d: %s", client.fd.Get(),
                             n < 0 ? std::strerror(errno) : "short send");
        }
        return false;
    }
}

// Sends to every client, registered or not. A failed send to one client does not stop the others,
// and the caller is not told which sends failed.
void CMessageBusServer::Broadcast(std::string_view name, int64_t w, int64_t l) {
    const std::vector<uint8_t> packet = EncodeBusFrame(BusMessage{std::string(name), w, l});
    if (packet.empty()) {
        // The name may be long or invalid, so at most 300 bytes of it are printed.
        VEXTAR_LOG_ERROR("message bus: cannot broadcast '%.*s': not a valid name",
                         static_cast<int>(std::min<std::size_t>(name.size(), 300)), name.data());
        return;
    }
    std::lock_guard lock(mutex_);
    for (const std::unique_ptr<Client>& c : clients_) {
        SendLocked(*c, packet);
    }
}

// Returns false when the payload is too large, the title is empty, no client has registered that
// title, or the send fails.
bool CMessageBusServer::SendCopyData(std::string_view title, uint32_t dwData,
                                     std::span<const uint8_t> payload, int64_t wParam) {
    const std::vector<uint8_t> packet =
        EncodeBusFrame(BusCopyData{dwData, wParam, {payload.begin(), payload.end()}});
    if (packet.empty() || title.empty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Two clients may claim one title; the latest registration answers.
    const Client* target = nullptr;
    for (const std::unique_ptr<Client>& c : clients_) {
        if (c->title == title && (target == nullptr || c->registration > target->registration)) {
            target = c.get();
        }
    }
    return target != nullptr && SendLocked(*target, packet);
}

// Unregistered clients have empty titles, so refusing an empty title keeps them from matching.
bool CMessageBusServer::HasWindow(std::string_view title) const {
    if (title.empty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return std::any_of(clients_.begin(), clients_.end(),
                       [title](const std::unique_ptr<Client>& c) { return c->title == title; });
}

std::size_t CMessageBusServer::ClientCount() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

// ---- Client ------------------------------------------------------------------

CMessageBusClient::ConnectStatus CMessageBusClient::Connect(const std::string& socketPath,
                                                            std::string* error) {
    // Each Connect starts over: the old connection is closed and the refused and closed flags are
    // cleared.
    fd_.Reset();
    refused_ = false;
    closed_ = false;
    sockaddr_un address{};
    if (!FillAddress(socketPath, address, error)) {
        return ConnectStatus::Failed;
    }
    // Blocking while connecting, with a bound on the wait for a full backlog.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        SetError(error, Concat("cannot make a socket: ", ErrnoText(errno)));
        return ConnectStatus::Failed;
    }
    // Splits kSendTimeoutMs into seconds and microseconds, so 2500 ms gives {2, 500000}. A failed
    // setsockopt is ignored.
    const timeval limit{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result = 0;
    do {
        result = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int e = errno;
        if (e == EAGAIN) {
            // The server's queue of connections it has not taken yet is full.
            SetError(error, Concat(kBusBusyText, " (", socketPath, " takes no new connection)"));
            return ConnectStatus::Busy;
        }
        SetError(error, PathError(socketPath, "cannot connect: ").append(ErrnoText(e)));
        // ENOENT (no socket file) and ECONNREFUSED (a file nobody listens on) mean the server is
        // not running; any other error is Failed.
        return e == ENOENT || e == ECONNREFUSED ? ConnectStatus::NotRunning : ConnectStatus::Failed;
    }
    // The socket becomes non-blocking only after it connects; SendPacket and Receive do their own
    // bounded waits with poll.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        SetError(error, Concat("cannot make the socket non-blocking: ", ErrnoText(errno)));
        return ConnectStatus::Failed;
    }
    fd_ = std::move(fd);
    return ConnectStatus::Connected;
}

// With the descriptor closed and refused_ set, later calls fail with the busy text instead of "not
// connected".
void CMessageBusClient::MarkRefused(std::string* error) {
    refused_ = true;
    fd_.Reset();
    SetError(error, NotConnectedText());
}

std::string CMessageBusClient::NotConnectedText() const {
    return refused_ ? Concat(kBusBusyText, " (the connection was closed unread)")
                    : std::string("not connected to the bus");
}

// Tries to send, and while the socket buffer is full waits for POLLOUT until kSendTimeoutMs after
// the first attempt. EINTR retries do not move that deadline. It returns false with a reason on
// timeout, refusal or error.
bool CMessageBusClient::SendPacket(std::span<const uint8_t> packet, std::string* error) {
    if (!fd_.Valid()) {
        SetError(error, NotConnectedText());
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    for (;;) {
        const ssize_t n =
            ::send(fd_.Get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(packet.size())) {
            return true;
        }
        if (n >= 0) {
            SetError(error, "short send");
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        // The server closed the connection: full, or stopping.
        if (errno == EPIPE || errno == ECONNRESET) {
            MarkRefused(error);
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(error, Concat("cannot send to the bus: ", ErrnoText(errno)));
            return false;
        }
        pollfd p{fd_.Get(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, PollTimeout(false, deadline));
        if (ready == 0) {
            SetError(error, "the bus is not reading");
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            SetError(error, Concat("cannot wait for the bus: ", ErrnoText(errno)));
            return false;
        }
    }
}

bool CMessageBusClient::SendFrame(const BusFrame& frame, std::string* error) {
    const std::vector<uint8_t> packet = EncodeBusFrame(frame);
    if (packet.empty()) {
        // EncodeBusFrame gives no reason, so one is rebuilt here. ValidBusName rewrites `why` for
        // a bad name or title; for copy-data only the payload limit can fail.
        std::string why = "the frame breaks a limit";
        if (const auto* m = std::get_if<BusMessage>(&frame)) {
            ValidBusName(m->name, &why);
        } else if (const auto* r = std::get_if<BusRegisterWindow>(&frame)) {
            ValidBusName(r->title, &why);
        } else {
            why = "the payload is over 64 KiB";
        }
        SetError(error, std::move(why));
        return false;
    }
    return SendPacket(packet, error);
}

bool CMessageBusClient::SendMessage(std::string_view name, int64_t w, int64_t l,
                                    std::string* error) {
    return SendFrame(BusMessage{std::string(name), w, l}, error);
}

bool CMessageBusClient::SendCopyData(uint32_t dwData, std::span<const uint8_t> payload,
                                     int64_t wParam, std::string* error) {
    return SendFrame(BusCopyData{dwData, wParam, {payload.begin(), payload.end()}}, error);
}

bool CMessageBusClient::RegisterWindow(std::string_view title, std::string* error) {
    return SendFrame(BusRegisterWindow{std::string(title)}, error);
}

// A negative timeoutMs waits without limit, and 0 checks once. Malformed frames from the server
// are logged and skipped, and the wait goes on against the same deadline.
std::optional<BusFrame> CMessageBusClient::Receive(int timeoutMs, std::string* error) {
    if (!fd_.Valid()) {
        SetError(error, NotConnectedText());
        return std::nullopt;
    }
    const bool infinite = timeoutMs < 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::vector<uint8_t> buffer(kBusMaxFrameBytes + 1);
    for (;;) {
        const ssize_t n = ::recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            std::string why;
            if (std::optional<BusFrame> frame =
                    ParseBusFrame({buffer.data(), static_cast<std::size_t>(n)}, &why)) {
                return frame;
            }
            VEXTAR_LOG_WARNING("message bus: dropped a frame from the bus: %s", why.c_str());
            continue;
        }
        // A zero-byte read is taken as the server's orderly close. closed_ lets WaitDelivered tell
        // it apart from a refusal.
        if (n == 0) {
            fd_.Reset();
            closed_ = true;
            SetError(error, "the bus closed the connection");
            return std::nullopt;
        }
        if (errno == EINTR) {
            continue;
        }
        // Closed with frames of ours unread (Linux tells the peer so).
        if (errno == ECONNRESET) {
            MarkRefused(error);
            return std::nullopt;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(error, Concat("cannot read from the bus: ", ErrnoText(errno)));
            fd_.Reset();
            return std::nullopt;
        }
        pollfd p{fd_.Get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, PollTimeout(infinite, deadline));
        if (ready == 0) {
            SetError(error, Concat("nothing arrived within ", std::to_string(timeoutMs), " ms"));
            return std::nullopt;
        }
        if (ready < 0 && errno != EINTR) {
            SetError(error, Concat("cannot wait for the bus: ", ErrnoText(errno)));
            return std::nullopt;
        }
    }
}

// Half-closes the sending side, then reads until the server closes too. It returns true only after
// an orderly close. A reset means frames were left unread and is reported as refused. Running out
// of time closes the connection and reports busy. Every return leaves the client disconnected, so
// Connect again before reuse.
bool CMessageBusClient::WaitDelivered(int timeoutMs, std::string* error) {
    if (!fd_.Valid()) {
        SetError(error, NotConnectedText());
        return false;
    }
    // The server reads to the end of what we sent, then closes its side:
    // an orderly end means every frame was read; ECONNRESET means some
    // were not.
    if (::shutdown(fd_.Get(), SHUT_WR) != 0) {
        if (errno == ENOTCONN || errno == EPIPE || errno == ECONNRESET) {
            MarkRefused(error);
        } else {
            SetError(error, Concat("cannot end the connection: ", ErrnoText(errno)));
            fd_.Reset();
        }
        return false;
    }
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::string why;
    for (;;) {
        // The time left is recomputed on each pass, so a stream of broadcasts cannot stretch the
        // wait past timeoutMs.
        const int left = PollTimeout(false, deadline);
        if (left == 0) {
            fd_.Reset();
            SetError(error, Concat(kBusBusyText, " (what was sent was not read within ",
                                   std::to_string(timeoutMs), " ms)"));
            return false;
        }
        if (Receive(left, &why)) {
            continue;  // a broadcast
        }
        // Receive records the kind of failure in refused_, closed_ or fd_, and they are checked in
        // that order.
        if (refused_) {
            SetError(error, why);
            return false;
        }
        if (closed_) {
            return true;
        }
        if (!fd_.Valid()) {
            SetError(error, why);  // a read error
            return false;
        }
    }
}

}  // namespace vextar::platform
