/*
 * Carries requests to one device over its cable or receiver HID interface and moves blocks of
 * device memory as chunked frames. Every operation ends in ExchangeImpl, which, under the transfer
 * lock, drains stale input, writes one frame and waits for a reply that echoes its command.
 * Chunked splits a block into frames, takes the command or stream lock around each exchange and
 * turns reply status bytes into result codes. The Read and Write methods check their arguments and
 * choose the command, chunk size and lock. RunSequence wraps a body in START and END, and the busy
 * counter lets light frames be dropped instead of waiting.
 */
#include "device/device_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/log.h"

namespace vextar {

namespace {

std::atomic<int>& TraceState() {
    // -1: not decided yet; then 0 or 1.
    static std::atomic<int> state{-1};
    return state;
}

std::mutex& TraceMutex() {
    static std::mutex m;
    return m;
}

void Trace(const char* word, std::span<const uint8_t, kFrameSize> frame) {
    if (!TraceEnabled()) {
        return;
    }
    // The lines are formatted before the lock is taken, so the lock covers only the write, and one
    // thread's word and lines never interleave with another's.
    const std::string lines = FormatTraceFrame(frame);
    std::lock_guard lock(TraceMutex());
    std::fprintf(stderr, "%s\n%s", word, lines.c_str());
}

// Counts an exchange in progress for as long as it lives.
class BusyScope {
  public:
    // The counter rises on construction and falls on destruction, so every early return from
    // ExchangeImpl still lowers it; IsBusy is true while any exchange runs.
    explicit BusyScope(std::atomic<int>& busy) : busy_(busy) { busy_.fetch_add(1); }
    ~BusyScope() { busy_.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    std::atomic<int>& busy_;
};

// Byte 7 of a reply is its status. 0xFF and 0xFE become their result codes, and any other value
// counts as success.
int32_t StatusResult(const Frame& reply) {
    if (reply[7] == kStatusError) {
        return kResultStatusFF;
    }
    if (reply[7] == kStatusRange) {
        return kResultStatusFE;
    }
    return kResultOk;
}

}  // namespace

void SetTraceEnabled(bool enabled) {
    TraceState().store(enabled ? 1 : 0);
}

bool TraceEnabled() {
    int state = TraceState().load();
    if (state < 0) {
        const char* env = std::getenv("VEXTAR_TRACE");
        // Only the exact value "1" turns tracing on; "0", "true" or an unset variable leave it
        // off.
        state = env != nullptr && std::strcmp(env, "1") == 0 ? 1 : 0;
        int expected = -1;
        // Two threads may decide at once, or SetTraceEnabled may store a value meanwhile. The
        // exchange keeps whichever value was stored first, and the reload returns that value, so
        // every caller agrees.
        TraceState().compare_exchange_strong(expected, state);
        state = TraceState().load();
    }
    return state == 1;
}

std::string FormatTraceFrame(std::span<const uint8_t, kFrameSize> f) {
    static constexpr const char* kLine =
        "%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x  "
        "%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x\n";
    std::string out;
    // Each line prints 32 bytes in groups of four: the first line bytes 0..31 and the second bytes
    // 32..63.
    for (std::size_t half = 0; half < 2; ++half) {
        const uint8_t* b = f.data() + half * 32;
        char line[160];
        std::snprintf(line, sizeof line, kLine, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                      b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18],
                      b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28], b[29],
                      b[30], b[31]);
        out += line;
    }
    return out;
}

// Both interfaces are made on the same backend; receiverMode picks one for each exchange.
CDeviceLink::CDeviceLink(std::shared_ptr<platform::IHidBackend> backend)
    : cableInterface(backend), receiverInterface(backend) {}

void CDeviceLink::SetMode(int mode) {
    // Any mode other than kModeReceiver means cable, so unknown values act like kModeCable. The
    // chunk size follows: 24 through the receiver, 56 by cable.
    const bool receiver = mode == kModeReceiver;
    receiverMode.store(receiver);
    chunkSize.store(receiver ? kReceiverChunk : kCableChunk);
}

bool CDeviceLink::SetBlockSize(uint16_t size) {
    // 512 is accepted and 513 is refused, which leaves blockSize unchanged.
    if (size > kMaxBlockSize) {
        return false;
    }
    blockSize.store(size);
    return true;
}

CHidInterface& CDeviceLink::CurrentInterface() {
    return receiverMode.load() ? receiverInterface : cableInterface;
}

int32_t CDeviceLink::Exchange(std::span<const uint8_t> request, std::span<uint8_t> reply,
                              uint32_t& transferred) {
    return ExchangeImpl(request, reply, transferred, false);
}

int32_t CDeviceLink::ExchangeQuiet(std::span<const uint8_t> request, std::span<uint8_t> reply,
                                   uint32_t& transferred) {
    return ExchangeImpl(request, reply, transferred, true);
}

int32_t CDeviceLink::ExchangeImpl(std::span<const uint8_t> request, std::span<uint8_t> reply,
                                  uint32_t& transferred, bool quiet) {
    BusyScope busyScope(busy);
    transferred = 0;
    // A closed or suspended link returns before any I/O, and transferred stays 0.
    if (!open.load() || suspended.load()) {
        return kResultNoReply;
    }
    Frame req{};
    // A shorter request is padded with zeros to 64 bytes; a longer one is cut to 64.
    std::copy_n(request.begin(), std::min(request.size(), kFrameSize), req.begin());
    if (!quiet) {
        Trace("命令", req);
    }
    const bool receiver = receiverMode.load();
    CHidInterface& hid = receiver ? receiverInterface : cableInterface;
    // Quiet exchanges wait 500 ms instead of 5000 through the receiver; by cable both wait 1000
    // ms.
    const uint32_t timeout =
        receiver ? (quiet ? kQuietReceiverTimeoutMs : kReceiverTimeoutMs) : kCableTimeoutMs;

    // The lock is held until return, so one request's drain, write and reads never interleave with
    // another thread's.
    std::lock_guard lock(transferLock);
    // Whatever came in before this request (a reply that arrived too late
    // for the previous one) is not its reply. An interface whose device
    // went away fails at once.
    Frame stale{};
    uint32_t n = 0;
    // The drain reads with no wait and stops at the first status that is not Ok, or after 64
    // frames. A Failed status ends the exchange with kResultDeviceGone before anything is written.
    for (int i = 0; i < 64; ++i) {
        const platform::HidIoStatus drained = hid.ReadReportStatus(stale, n, 0);
        if (drained == platform::HidIoStatus::Failed) {
            return kResultDeviceGone;
        }
        if (drained != platform::HidIoStatus::Ok) {
            break;
        }
        VEXTAR_LOG_DEBUG("dropped a stale reply to command 0x%02x", stale[3]);
    }
    // A write that fails gives kResultWriteFailed, and no reply is read.
    if (!hid.WriteReport(req, n, timeout)) {
        return kResultWriteFailed;
    }
    int32_t result = kResultNoReply;
    Frame got{};
    // At most two reads are made. Silence at the first read gives kResultNoReply. A reply to
    // another command followed by silence, or two such replies, gives kResultWrongReply.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const platform::HidIoStatus read = hid.ReadReportStatus(got, n, timeout);
        if (read != platform::HidIoStatus::Ok) {
            // After a reply to something else, the silence does not
            // change what went wrong.
            if (read == platform::HidIoStatus::Failed) {
                result = kResultDeviceGone;
            } else if (attempt == 0) {
                result = kResultNoReply;
            }
            break;
        }
        // A reply counts only with at least 8 bytes (up to the status byte) and a matching byte 3.
        // It is copied cut to the size of the reply span.
        if (n >= 8 && got[3] == req[3]) {
            result = kResultOk;
            transferred = n;
            std::copy_n(got.begin(), std::min<std::size_t>(reply.size(), n), reply.begin());
            break;
        }
        // This check runs after the echo check, so the answer to CMD_RECEIVER_STATE (also 0xAA)
        // still counts as a reply. By cable, an 0xAA echo is treated as a wrong reply.
        if (receiver && n >= 4 && got[3] == kReceiverUnreachable) {
            result = kResultUnreachable;
            break;
        }
        // A reply to something else: read once more. Two of them mean this
        // request went unanswered.
        result = kResultWrongReply;
    }
    // Only successful replies are traced.
    if (!quiet && result == kResultOk) {
        Trace("返回", got);
    }
    return result;
}

int32_t CDeviceLink::Plain(uint8_t command) {
    // Sends the bare command, with zero length, zero offset and no payload, under the command
    // lock. When the exchange succeeds, the reply's status byte decides the result.
    const Frame f = BuildFrame(command, 0, 0);
    Frame reply{};
    uint32_t n = 0;
    std::lock_guard lock(commandLock);
    const int32_t r = Exchange(f, reply, n);
    return r == kResultOk ? StatusResult(reply) : r;
}

int32_t CDeviceLink::SendStart() {
    return Plain(CMD_START);
}

int32_t CDeviceLink::SendEnd() {
    // The pause comes before the command lock is taken, so it holds up no other command.
    std::this_thread::sleep_for(kEndPause);
    return Plain(CMD_END);
}

int32_t CDeviceLink::SendSoftwareLight() {
    return Plain(CMD_SOFTWARE_LIGHT);
}

int32_t CDeviceLink::Chunked(uint8_t command, std::span<uint8_t> in, std::span<const uint8_t> out,
                             uint32_t baseOffset, std::size_t chunk, Lock lock, bool quiet) {
    // The direction follows `in`: a non-empty `in` means a read. Callers therefore pass an empty
    // span for the side they do not use and return early on empty blocks.
    const bool reading = !in.empty();
    const std::size_t total = reading ? in.size() : out.size();
    // A chunk of 0 becomes 1 and anything above 56 becomes 56, so no frame carries more than its
    // payload area.
    chunk = std::clamp<std::size_t>(chunk, 1, kFramePayloadMax);
    // Every frame's offset must fit the frame's 16-bit field.
    if (total > 0 && baseOffset + (total - 1) / chunk * chunk > 0xFFFFU) {
        VEXTAR_LOG_ERROR("command 0x%02x: offset %u + %zu does not fit a frame", command,
                         baseOffset, total);
        return kResultBadRequest;
    }
    for (std::size_t o = 0; o < total; o += chunk) {
        // The last frame is shorter: a 34-byte block in 24-byte chunks goes as 24 bytes at offset
        // 0, then 10 at offset 24.
        const std::size_t len = std::min(chunk, total - o);
        const auto offset = static_cast<uint16_t>(baseOffset + o);
        const Frame f = BuildFrame(command, static_cast<uint8_t>(len), offset,
                                   reading ? std::span<const uint8_t>{} : out.subspan(o, len));
        Frame reply{};
        uint32_t n = 0;
        int32_t r = kResultNoReply;
        {
            // The lock is taken per frame, not for the whole block, so another thread's exchanges
            // can run between chunks. Lock::None takes only the transfer lock.
            std::optional<std::lock_guard<std::mutex>> held;
            if (lock == Lock::Command) {
                held.emplace(commandLock);
            } else if (lock == Lock::Stream) {
                held.emplace(streamLock);
            }
            r = quiet ? ExchangeQuiet(f, reply, n) : Exchange(f, reply, n);
        }
        // The first failing frame ends the walk. Frames already written stay written, and a read
        // leaves `in` partly filled.
        if (r != kResultOk) {
            return r;
        }
        if (const int32_t status = StatusResult(reply); status != kResultOk) {
            return status;
        }
        if (reading) {
            // Data starts at byte 8, so a reply shorter than 8 + len bytes gives kResultNoReply.
            if (n < kFramePayloadOffset + len) {
                return kResultNoReply;  // a short reply carries no data
            }
            std::copy_n(reply.begin() + kFramePayloadOffset, len,
                        in.begin() + static_cast<std::ptrdiff_t>(o));
        }
    }
    return kResultOk;
}

int32_t CDeviceLink::ReadInfo(std::span<uint8_t, kInfoBlockSize> info) {
    return Chunked(CMD_READ_INFO, info, {}, 0, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::ReadMemory(std::span<uint8_t> buffer, uint32_t offset) {
    if (buffer.empty()) {
        return kResultOk;
    }
    return Chunked(CMD_READ_MEMORY, buffer, {}, offset, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::WriteMemory(std::span<const uint8_t> buffer, uint32_t offset) {
    if (buffer.empty()) {
        return kResultOk;
    }
    return Chunked(CMD_WRITE_MEMORY, {}, buffer, offset, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::ReadKeys(std::span<uint8_t> buffer) {
    // Key transfers are capped at blockSize: with blockSize 512 and a 600-byte buffer, only 512
    // bytes go.
    const std::size_t n = std::min<std::size_t>(buffer.size(), blockSize.load());
    if (n == 0) {
        return kResultOk;
    }
    return Chunked(CMD_READ_KEYS, buffer.first(n), {}, 0, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::WriteKeys(std::span<const uint8_t> buffer, int bank) {
    // Any bank other than 0 is refused before anything is sent.
    if (bank != 0) {
        return kResultWrongBank;
    }
    const std::size_t n = std::min<std::size_t>(buffer.size(), blockSize.load());
    if (n == 0) {
        return kResultOk;
    }
    return Chunked(CMD_WRITE_KEYS, {}, buffer.first(n), 0, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::WriteKeys2(std::span<const uint8_t> buffer, int bank) {
    if (bank != 0) {
        return kResultWrongBank;
    }
    const std::size_t n = std::min<std::size_t>(buffer.size(), blockSize.load());
    if (n == 0) {
        return kResultOk;
    }
    return Chunked(CMD_WRITE_KEYS_2, {}, buffer.first(n), 0, chunkSize.load(), Lock::Command,
                   false);
}

int32_t CDeviceLink::ReadBank(std::span<uint8_t> buffer, int bank, uint32_t bankSize) {
    if (bank < 0 || buffer.empty()) {
        return bank < 0 ? kResultBadRequest : kResultOk;
    }
    // The product is taken in 64 bits so it cannot wrap. For example, bank 2 with bankSize 0x8000
    // gives 0x10000 and is refused; Chunked still checks where the block ends.
    const uint64_t base = static_cast<uint64_t>(bank) * bankSize;
    if (base > 0xFFFFU) {
        return kResultBadRequest;
    }
    return Chunked(CMD_READ_BANK, buffer, {}, static_cast<uint32_t>(base), chunkSize.load(),
                   Lock::Command, false);
}

int32_t CDeviceLink::WriteBank(std::span<const uint8_t> buffer, int bank, uint32_t bankSize) {
    if (bank < 0 || buffer.empty()) {
        return bank < 0 ? kResultBadRequest : kResultOk;
    }
    const uint64_t base = static_cast<uint64_t>(bank) * bankSize;
    if (base > 0xFFFFU) {
        return kResultBadRequest;
    }
    // Unlike ReadBank, each frame holds the stream lock rather than the command lock, so it
    // excludes light frames while commands may run between frames.
    return Chunked(CMD_WRITE_BANK, {}, buffer, static_cast<uint32_t>(base), chunkSize.load(),
                   Lock::Stream, false);
}

int32_t CDeviceLink::WriteMacros(std::span<const uint8_t> blob) {
    if (blob.empty()) {
        return kResultOk;
    }
    return Chunked(CMD_WRITE_MACROS, {}, blob, 0, chunkSize.load(), Lock::Command, false);
}

int32_t CDeviceLink::WritePatterns(std::span<const uint8_t> blob) {
    if (blob.empty()) {
        return kResultOk;
    }
    // Patterns always go in 56-byte chunks, whatever the mode, and take only the transfer lock.
    return Chunked(CMD_WRITE_PATTERNS, {}, blob, 0, kFramePayloadMax, Lock::None, false);
}

int32_t CDeviceLink::ReadRecord(std::span<uint8_t> buffer, uint32_t offset) {
    // A record must fit one frame; the 6-byte power record, for example, is one frame at offset 0.
    if (buffer.size() > kFramePayloadMax || offset > 0xFFFFU) {
        return kResultBadRequest;
    }
    if (buffer.empty()) {
        return kResultOk;
    }
    return Chunked(CMD_READ_RECORD, buffer, {}, offset, kFramePayloadMax, Lock::Command, false);
}

int32_t CDeviceLink::ReadLightTable(std::span<uint8_t> buffer) {
    // The light table is capped at a third of the block size: 512 gives 170 bytes.
    const std::size_t n = std::min<std::size_t>(buffer.size(), blockSize.load() / 3);
    if (n == 0) {
        return kResultOk;
    }
    return Chunked(CMD_READ_LIGHT_TABLE, buffer.first(n), {}, 0, chunkSize.load(), Lock::Command,
                   false);
}

int32_t CDeviceLink::StreamLightFrame(std::span<const uint8_t> frame) {
    // A frame that meets another exchange is dropped and counted, and still reports kResultOk, so
    // a lighting stream never queues behind a longer transfer.
    if (IsBusy()) {
        droppedFrames_.fetch_add(1);
        VEXTAR_LOG_DEBUG("放弃灯光数据");
        return kResultOk;
    }
    if (frame.empty()) {
        return kResultOk;
    }
    return Chunked(CMD_LIGHT_FRAME, {}, frame, 0, chunkSize.load(), Lock::Stream, true);
}

bool CDeviceLink::QueryReceiverState() {
    return ReceiverReach() == kResultOk;
}

int32_t CDeviceLink::ReceiverReach() {
    // By cable nothing is sent.
    if (!receiverMode.load()) {
        return kResultOk;
    }
    const Frame f = BuildFrame(CMD_RECEIVER_STATE, 0, 0);
    Frame reply{};
    uint32_t n = 0;
    std::lock_guard lock(commandLock);
    const int32_t r = Exchange(f, reply, n);
    // The device is reachable only when the exchange and status succeed, the reply is longer than
    // 8 bytes, and its first data byte is 0xFF.
    if (r == kResultOk && StatusResult(reply) == kResultOk && n > kFramePayloadOffset &&
        reply[kFramePayloadOffset] == 0xFF) {
        return kResultOk;
    }
    // A receiver that was pulled is gone; one that answers without its
    // device, or not at all while the link is open, cannot reach it.
    if (r == kResultDeviceGone) {
        return r;
    }
    return open.load() ? kResultUnreachable : kResultNoReply;
}

int32_t CDeviceLink::RunSequence(const std::function<int32_t()>& body) {
    // Reach is checked before START, so nothing goes out for an unreachable device; a failed START
    // sends no END.
    if (const int32_t reach = ReceiverReach(); reach != kResultOk) {
        return reach;
    }
    const int32_t started = SendStart();
    if (started != kResultOk) {
        return started;
    }
    // Reach is checked again after START. If it is lost, the body is skipped but END still goes
    // out.
    const int32_t reach = ReceiverReach();
    int32_t result = reach == kResultOk ? body() : reach;
    const int32_t ended = SendEnd();
    // The first failure wins: a body failure is kept even when END fails, and END's result counts
    // only after a successful body.
    if (result == kResultOk) {
        result = ended;
    }
    return result;
}

}  // namespace vextar
