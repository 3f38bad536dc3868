/*
 * Simulates the firmware of peripherals that speak 64-byte command frames: report id 4 in byte 0,
 * a 16-bit checksum in bytes 1 and 2, command, length and 16-bit offset in bytes 3 to 6, reply
 * status in byte 7 and data from byte 8. PeripheralModel holds a device's byte areas under one
 * mutex, answers each frame through Handle, and can keep the areas in a state file.
 * CommandFirmware numbers the frames one connection receives, keeps the recent ones, and applies
 * the requested faults around the model's reply. ReceiverFirmware puts a link state in front of
 * that. ParseFaults builds the fault specs from command-line text.
 */
#include "sim/firmware.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "profile/file_helpers.h"

namespace vextar::sim {

namespace {

// Command codes are read from byte 3 of a request and echoed in byte 3 of its reply; Handle
// answers any code it does not list with kRange.
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kEnd = 0x02;
constexpr uint8_t kReadInfo = 0x03;
constexpr uint8_t kReadMemory = 0x05;
constexpr uint8_t kWriteMemory = 0x06;
constexpr uint8_t kReadKeys = 0x07;
constexpr uint8_t kWriteKeys = 0x09;
constexpr uint8_t kReadBank = 0x0A;
constexpr uint8_t kWriteBank = 0x0B;
constexpr uint8_t kLightFrame = 0x12;
constexpr uint8_t kWriteMacros = 0x15;
constexpr uint8_t kWritePatterns = 0x17;
constexpr uint8_t kReadRecord = 0x1A;
constexpr uint8_t kReadLightTable = 0x1B;
constexpr uint8_t kSoftwareLight = 0x1C;
constexpr uint8_t kWriteKeys2 = 0x27;
constexpr uint8_t kReceiverState = 0xAA;

// Status values written to byte 7 of a reply.
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kRange = 0xFE;
constexpr uint8_t kError = 0xFF;

// Sums bytes 3 to 63 and compares the low 16 bits with the little-endian value in bytes 1 and 2;
// the caller must supply at least 64 bytes.
bool ChecksumOk(std::span<const uint8_t> f) {
    uint32_t sum = 0;
    for (std::size_t i = 3; i < 64; ++i) {
        sum += f[i];
    }
    return (sum & 0xFFFFU) == (static_cast<uint32_t>(f[1]) | (static_cast<uint32_t>(f[2]) << 8));
}

// Stores v little-endian: Put16(b, 12, 520) writes 0x08 and then 0x02.
void Put16(std::array<uint8_t, 34>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFFU);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Header written at the start of every state file; Load requires it before reading any area.
const char kStateMagic[8] = {'V', 'X', 'S', 'I', 'M', '1', '\n', '\0'};

}  // namespace

PeripheralConfig MouseConfig() {
    PeripheralConfig c;
    // The factory table has 33 bytes, which is keyCount times 3, so the constructor takes it
    // instead of the default mapping.
    c.keyCount = 11;
    c.macroUnits = 16;
    c.sensor = 0x3395;
    c.dpiStep = 50;
    c.highestStep = 520;
    c.lowestDpi = 50;
    // The factory profile's keys: left, right, middle, forward, back, DPI
    // up, down and cycle, the GM key, M8 (DPI shift), fire (50 ms, two).
    c.factoryKeys = {0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04, 0x00, 0x10, 0x10,
                     0x00, 0x10, 0x08, 0x00, 0x13, 0x01, 0x00, 0x13, 0x02, 0x00, 0x13,
                     0x03, 0x00, 0xA0, 0x1B, 0x00, 0x16, 0x00, 0x00, 0x14, 0x32, 0x02};
    return c;
}

PeripheralConfig KeyboardConfig() {
    PeripheralConfig c;
    // There is no factory table, so each of the 170 keys gets the default mapping; k+1 reaches
    // 170, which still fits in a byte.
    c.keyCount = 170;
    c.macroUnits = 32;
    return c;
}

PeripheralConfig MousePadConfig() {
    // All defaults: no keys and no macro memory, so keys_ and macros_ are empty and any write to
    // them with a nonzero length gets kRange.
    return PeripheralConfig{};
}

PeripheralConfig HeadsetConfig() {
    PeripheralConfig c;
    // Only the settings memory differs from the defaults: 512 bytes instead of 2048.
    c.memorySize = 512;
    return c;
}

// The checked layout: bytes 0 and 1 are 0xAA and 0x55, bytes 2-3 hold the total length and bytes
// 4-5 the entry count n, all little-endian. From byte 16 comes a table of n 16-bit entry offsets.
// Each entry takes a 4-byte head, whose first two bytes are its event count, plus 4 bytes per
// event.
bool ValidMacroBlob(std::span<const uint8_t> b) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(b[at]) | (static_cast<std::size_t>(b[at + 1]) << 8);
    };
    if (b.size() < 16 || b[0] != 0xAA || b[1] != 0x55) {
        return false;
    }
    const std::size_t total = u16(2);
    const std::size_t n = u16(4);
    // The 16-byte header and the entry table must fit inside total, and total must fit inside the
    // buffer given.
    if (total > b.size() || total < 16 + 2 * n) {
        return false;
    }
    std::size_t events = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = u16(16 + 2 * i);
        if (at + 4 > total) {
            return false;
        }
        const std::size_t e = u16(at);
        if (at + 4 + 4 * e > total) {
            return false;
        }
        events += e;
    }
    // The sizes must add up exactly: one entry with 2 events gives 16 + 6 + 8 = 30, so a total of
    // 30 passes and 32 fails.
    return total == 16 + 6 * n + 4 * events;
}

PeripheralModel::PeripheralModel(std::string name, PeripheralConfig config, std::string stateDir)
    : name_(std::move(name)), config_(config) {
    // The config fields go to fixed offsets in info_, with the 16-bit ones stored little-endian.
    info_[0] = 0x01;  // firmware 1.2
    info_[1] = 0x02;
    info_[5] = config_.keyCount;
    info_[6] = config_.macroUnits;
    Put16(info_, 9, config_.sensor);
    info_[11] = config_.dpiStep;
    Put16(info_, 12, config_.highestStep);
    Put16(info_, 14, config_.lowestDpi);
    memory_.assign(config_.memorySize, 0);
    keys_.assign(static_cast<std::size_t>(config_.keyCount) * 3, 0);
    // A factory table is used only when its size is exactly keyCount * 3; any other size falls
    // back to the default mapping.
    if (config_.factoryKeys.size() == keys_.size()) {
        keys_ = config_.factoryKeys;
    } else {
        // Key k sends mouse function k+1 (type 0x10).
        for (std::size_t k = 0; k < config_.keyCount; ++k) {
            keys_[k * 3] = 0x10;
            keys_[k * 3 + 1] = static_cast<uint8_t>(k + 1);
        }
    }
    // The second key table starts as a copy of the first and is then written only by kWriteKeys2.
    keys2_ = keys_;
    macros_.assign(static_cast<std::size_t>(config_.macroUnits) * 128, 0);
    patterns_.assign(config_.patternSize, 0);
    banks_.assign(config_.bankAreaSize, 0);
    lightTable_.assign(config_.lightTableSize, 0);
    // recordSize defaults to 64; the power bytes set below need at least 5.
    record_.assign(config_.recordSize, 0);
    // The power record: battery percentage, charge state (2: on battery),
    // spare, the receiver's byte, the level handed on, the phone type.
    record_[0] = 100;
    record_[1] = 2;
    record_[4] = 100;
    if (!stateDir.empty()) {
        // The last level only: a missing parent is a mistyped path.
        std::error_code ec;
        // This fails when the parent folder is missing. The failure is only logged, and Load then
        // starts fresh because the file cannot be opened.
        std::filesystem::create_directory(stateDir, ec);
        if (ec) {
            VEXTAR_LOG_WARNING("simulated %s: cannot make the state folder %s: %s", name_.c_str(),
                               stateDir.c_str(), ec.message().c_str());
        }
        // The areas keep their fresh contents whenever Load fails.
        stateFile_ = (std::filesystem::path(stateDir) / (name_ + ".state")).string();
        // Called without the mutex, because nothing else can reach the object while it is being
        // built.
        Load();
    }
}

PeripheralModel::~PeripheralModel() {
    if (!stateFile_.empty()) {
        // A model with a state folder saves its areas once more when it is destroyed.
        Save();
    }
}

bool PeripheralModel::Load() {
    std::ifstream in(stateFile_, std::ios::binary);
    if (!in) {
        return false;
    }
    char magic[8] = {};
    in.read(magic, sizeof magic);
    if (!in || !std::equal(std::begin(magic), std::end(magic), std::begin(kStateMagic))) {
        VEXTAR_LOG_WARNING("simulated %s: %s is not a state file; starting fresh", name_.c_str(),
                           stateFile_.c_str());
        return false;
    }
    // Each area as a 32-bit length and its bytes; an area must have the size
    // this model gives it, or the whole file is ignored.
    std::vector<uint8_t>* areas[] = {&memory_,   &keys_,  &keys2_,      &macros_,
                                     &patterns_, &banks_, &lightTable_, &record_};
    // Areas are read into this list first and assigned only after all eight succeed, so a short or
    // mismatched file leaves every area at its fresh contents.
    std::vector<std::vector<uint8_t>> loaded;
    for (std::vector<uint8_t>* area : areas) {
        uint32_t n = 0;
        // The length is read in host byte order, the same way SaveLocked writes it.
        in.read(reinterpret_cast<char*>(&n), sizeof n);
        if (!in || n != area->size()) {
            VEXTAR_LOG_WARNING("simulated %s: %s does not fit this device; starting fresh",
                               name_.c_str(), stateFile_.c_str());
            return false;
        }
        std::vector<uint8_t> bytes(n);
        in.read(reinterpret_cast<char*>(bytes.data()), n);
        // A file cut short inside an area also leaves the model fresh, and no warning is logged.
        if (!in) {
            return false;
        }
        loaded.push_back(std::move(bytes));
    }
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        *areas[i] = std::move(loaded[i]);
    }
    return true;
}

bool PeripheralModel::Save() const {
    // Save takes the lock and SaveLocked does not, because Handle already holds mutex_ when a
    // sequence ends and a std::mutex cannot be locked twice.
    std::lock_guard lock(mutex_);
    return SaveLocked();
}

bool PeripheralModel::SaveLocked() const {
    if (stateFile_.empty()) {
        return false;
    }
    // The file is the header, then each area in Load's order as a 32-bit length followed by its
    // bytes.
    std::string bytes(kStateMagic, sizeof kStateMagic);
    for (const std::vector<uint8_t>* area :
         {&memory_, &keys_, &keys2_, &macros_, &patterns_, &banks_, &lightTable_, &record_}) {
        const auto n = static_cast<uint32_t>(area->size());
        bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
        bytes.append(reinterpret_cast<const char*>(area->data()), n);
    }
    // A write failure is logged and returned as false; the areas in memory stay as they are.
    if (const std::error_code ec = WriteFileAtomic(stateFile_, bytes)) {
        VEXTAR_LOG_WARNING("simulated %s: cannot write %s: %s", name_.c_str(), stateFile_.c_str(),
                           ec.message().c_str());
        return false;
    }
    return true;
}

SimFrame PeripheralModel::Reply(std::span<const uint8_t> request, uint8_t status) const {
    // Echoes the command, length and offset from the request and sets the status; bytes 1 and 2
    // and the data from byte 8 stay zero unless the caller fills them.
    SimFrame r{};
    r[0] = 4;
    r[3] = request[3];
    r[4] = request[4];
    r[5] = request[5];
    r[6] = request[6];
    r[7] = status;
    return r;
}

SimFrame PeripheralModel::Handle(std::span<const uint8_t> request) {
    // A short frame, a report id other than 4 or a bad checksum gets kError with only the command
    // echoed, before the lock is taken.
    if (request.size() < 64 || request[0] != 4 || !ChecksumOk(request)) {
        SimFrame r{};
        r[0] = 4;
        r[3] = request.size() > 3 ? request[3] : 0;
        r[7] = kError;
        return r;
    }
    const uint8_t command = request[3];
    const std::size_t length = request[4];
    const std::size_t offset =
        static_cast<std::size_t>(request[5]) | (static_cast<std::size_t>(request[6]) << 8);
    std::lock_guard lock(mutex_);
    // Data starts at byte 8 of a 64-byte frame, so 56 bytes is the most one frame can carry.
    if (length > 56) {
        return Reply(request, kRange);
    }
    // A read or write must lie wholly inside its area: with 2048 bytes of memory, offset 2040 and
    // length 16 reach 2056, so the frame gets kRange and nothing is copied.
    auto readFrom = [&](const auto& area) {
        if (offset + length > area.size()) {
            return Reply(request, kRange);
        }
        SimFrame r = Reply(request, kOk);
        std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(offset), length, r.begin() + 8);
        return r;
    };
    auto writeTo = [&](std::vector<uint8_t>& area) {
        if (offset + length > area.size()) {
            return Reply(request, kRange);
        }
        std::copy_n(request.begin() + 8, length,
                    area.begin() + static_cast<std::ptrdiff_t>(offset));
        return Reply(request, kOk);
    };
    switch (command) {
        case kStart:
            inSequence_ = true;
            return Reply(request, kOk);
        case kEnd:
            inSequence_ = false;
            ++sequencesEnded_;
            // Only a sequence that wrote macro bytes checks the blob again, over the bytes from 0
            // to the furthest end written; otherwise the last result stays.
            if (macroBytesWritten_ > 0) {
                macroBlobValid_ = ValidMacroBlob(std::span(macros_).first(macroBytesWritten_));
                macroBytesWritten_ = 0;
            }
            // What a sequence wrote is in the state file when it ends, so
            // that other programs see it while this one runs.
            if (!stateFile_.empty()) {
                SaveLocked();
            }
            return Reply(request, kOk);
        case kReadInfo:
            return readFrom(info_);
        case kReadMemory:
            return readFrom(memory_);
        case kWriteMemory:
            return writeTo(memory_);
        case kReadKeys:
            return readFrom(keys_);
        case kWriteKeys:
            return writeTo(keys_);
        case kWriteKeys2:
            return writeTo(keys2_);
        case kReadBank:
            return readFrom(banks_);
        case kWriteBank:
            return writeTo(banks_);
        case kLightFrame: {
            // Light data is not kept in an area. One frame may span several requests, up to 3 *
            // 170 + 56 = 566 bytes, and offset 0 starts a new frame.
            if (offset + length > 3 * 170 + 56) {
                return Reply(request, kRange);
            }
            if (offset == 0) {
                ++lightFrames_;
                lastLightFrame_.clear();
            }
            // Chunks are appended in the order they arrive; their offsets are not used to place
            // them.
            lastLightFrame_.insert(lastLightFrame_.end(), request.begin() + 8,
                                   request.begin() + 8 + static_cast<std::ptrdiff_t>(length));
            return Reply(request, kOk);
        }
        case kWriteMacros: {
            SimFrame r = writeTo(macros_);
            if (r[7] == kOk) {
                // Tracks the furthest byte written: lengths of 56 at offsets 0 and 56 give 112,
                // the span checked at the next kEnd.
                macroBytesWritten_ = std::max(macroBytesWritten_, offset + length);
            }
            return r;
        }
        case kWritePatterns:
            return writeTo(patterns_);
        case kReadRecord:
            return readFrom(record_);
        case kReadLightTable:
            return readFrom(lightTable_);
        case kSoftwareLight:
            // Only sets the flag; no data is taken from the frame.
            softwareLight_ = true;
            return Reply(request, kOk);
        default:
            return Reply(request, kRange);
    }
}

std::array<uint8_t, 34> PeripheralModel::Info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::vector<uint8_t> PeripheralModel::Memory(std::size_t offset, std::size_t length) const {
    std::lock_guard lock(mutex_);
    // Clamped to the memory: with 512 bytes, Memory(500, 50) returns 12 bytes, and an offset at or
    // past the end returns none.
    if (offset >= memory_.size()) {
        return {};
    }
    length = std::min(length, memory_.size() - offset);
    return {memory_.begin() + static_cast<std::ptrdiff_t>(offset),
            memory_.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

void PeripheralModel::SetMemory(std::size_t offset, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Bytes that would fall past the end of memory are dropped without an error.
    for (std::size_t i = 0; i < bytes.size() && offset + i < memory_.size(); ++i) {
        memory_[offset + i] = bytes[i];
    }
}

std::vector<uint8_t> PeripheralModel::Keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

std::vector<uint8_t> PeripheralModel::MacroArea() const {
    std::lock_guard lock(mutex_);
    return macros_;
}

std::vector<uint8_t> PeripheralModel::PatternArea() const {
    std::lock_guard lock(mutex_);
    return patterns_;
}

bool PeripheralModel::MacroBlobValid() const {
    std::lock_guard lock(mutex_);
    return macroBlobValid_;
}

uint64_t PeripheralModel::LightFrames() const {
    std::lock_guard lock(mutex_);
    return lightFrames_;
}

bool PeripheralModel::InSequence() const {
    std::lock_guard lock(mutex_);
    return inSequence_;
}

uint64_t PeripheralModel::SequencesEnded() const {
    std::lock_guard lock(mutex_);
    return sequencesEnded_;
}

void PeripheralModel::SetPower(uint8_t percent, bool charging) {
    std::lock_guard lock(mutex_);
    record_[0] = percent;
    // The charge state is 1 when charging and 2 on battery, as set at construction; the level is
    // copied into both record bytes.
    record_[1] = charging ? 1 : 2;
    record_[4] = percent;
}

bool ParseFaults(std::string_view text, std::vector<FaultSpec>& faults, std::string& error) {
    struct Name {
        std::string_view name;
        FaultSpec::Kind kind;
        bool needsFrame;
    };
    static constexpr Name kNames[] = {
        {"drop", FaultSpec::Kind::Drop, true},       {"late", FaultSpec::Kind::Late, true},
        {"foreign", FaultSpec::Kind::Foreign, true}, {"echo", FaultSpec::Kind::WrongEcho, true},
        {"fe", FaultSpec::Kind::StatusFE, true},     {"ff", FaultSpec::Kind::StatusFF, true},
        {"unplug", FaultSpec::Kind::Unplug, true},   {"notify", FaultSpec::Kind::Notify, true},
        {"delay", FaultSpec::Kind::Delay, false},    {"unlinked", FaultSpec::Kind::Unlinked, false},
    };
    // Items are split at commas, and each must be DEVICE:FAULT with a non-empty device, so
    // "mouse:drop@3,mouse:delay=200" gives two specs. An empty item, as from ",,", fails because
    // it has no colon.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            error = "fault '" + std::string(item) + "' needs DEVICE:FAULT";
            return false;
        }
        FaultSpec f;
        f.device = std::string(item.substr(0, colon));
        std::string_view what = item.substr(colon + 1);
        std::string_view argument;
        char separator = 0;
        // The first '@' or '=' splits the fault name from its number; which separator was used is
        // checked below for each kind of fault.
        if (const std::size_t at = what.find_first_of("@="); at != std::string_view::npos) {
            separator = what[at];
            argument = what.substr(at + 1);
            what = what.substr(0, at);
        }
        const Name* found = nullptr;
        for (const Name& n : kNames) {
            if (n.name == what) {
                found = &n;
            }
        }
        if (found == nullptr) {
            error = "unknown fault '" + std::string(what) + "'";
            return false;
        }
        f.kind = found->kind;
        uint32_t number = 0;
        bool haveNumber = false;
        for (char c : argument) {
            // Only digits are accepted. Once the value exceeds 100000000 any further digit is
            // refused, so number * 10 + 9 stays within 32 bits.
            if (c < '0' || c > '9' || number > 100000000U) {
                error = "fault '" + std::string(item) + "': not a number";
                return false;
            }
            number = number * 10 + static_cast<uint32_t>(c - '0');
            haveNumber = true;
        }
        // Frame faults need '@' and a number of at least 1, so "drop@0" and "drop=3" both fail.
        if (found->needsFrame && (separator != '@' || !haveNumber || number == 0)) {
            error = "fault '" + std::string(item) + "' needs @FRAME (1 or more)";
            return false;
        }
        if (f.kind == FaultSpec::Kind::Delay && (separator != '=' || !haveNumber)) {
            error = "fault '" + std::string(item) + "' needs =MS";
            return false;
        }
        // A delay over 60000 ms is cut to 60000. Every other kind stores its number as the frame,
        // or 0 when no number was given.
        if (f.kind == FaultSpec::Kind::Delay) {
            f.value = std::min<uint32_t>(number, 60000);
        } else {
            f.frame = number;
        }
        faults.push_back(f);
    }
    return true;
}

// backend may be null; only the Unplug fault uses it.
CommandFirmware::CommandFirmware(std::shared_ptr<PeripheralModel> model,
                                 std::vector<FaultSpec> faults, SimHidBackend* backend,
                                 std::string deviceName, uint8_t consumerReportId)
    : model_(std::move(model)),
      faults_(std::move(faults)),
      backend_(backend),
      deviceName_(std::move(deviceName)),
      consumerReportId_(consumerReportId) {}

std::vector<SimFrame> CommandFirmware::Requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

void CommandFirmware::ClearRequests() {
    std::lock_guard lock(requestsMutex_);
    requests_.clear();
}

void CommandFirmware::Answer(std::span<const uint8_t> request, SimReportSink& host,
                             const std::function<SimFrame()>& reply) {
    // Frames are numbered from 1 for this connection; fetch_add keeps the count right when reports
    // arrive on several threads.
    const uint32_t frame = frames_.fetch_add(1) + 1;
    {
        std::lock_guard lock(requestsMutex_);
        // At 1024 stored frames the oldest is erased before the new one is added, so Requests
        // holds the most recent 1024; shorter reports are zero-padded to 64 bytes.
        if (requests_.size() == 1024) {
            requests_.erase(requests_.begin());
        }
        SimFrame copy{};
        std::copy_n(request.begin(), std::min<std::size_t>(request.size(), copy.size()),
                    copy.begin());
        requests_.push_back(copy);
    }
    uint32_t delayMs = 0;
    const FaultSpec* fault = nullptr;
    // When several specs apply, the last Delay spec and the last spec whose frame matches are the
    // ones used; a Delay applies to every frame.
    for (const FaultSpec& f : faults_) {
        if (f.kind == FaultSpec::Kind::Delay) {
            delayMs = f.value;
        } else if (f.frame == frame) {
            fault = &f;
        }
    }
    // A reply nobody waits for any more is not sent: the host wrote its next
    // command (it gave up), closed the device, or the device stops.
    if (delayMs > 0 && !host.Pause(std::chrono::milliseconds(delayMs), true)) {
        return;
    }
    // With no fault for this frame, the model's reply is sent unchanged.
    if (fault == nullptr) {
        host.SendInputReport(reply());
        return;
    }
    switch (fault->kind) {
        case FaultSpec::Kind::Drop:
            // Drop never calls reply(), so the command has no effect on the model.
            return;
        case FaultSpec::Kind::Late: {
            // The reply is computed at once, so the command takes effect even though its answer
            // arrives late.
            const SimFrame r = reply();
            // Past the longest wait of the host's cable timeout, even when the
            // host has moved on: the reply must meet its next command.
            if (host.Pause(std::chrono::milliseconds(1100), false)) {
                host.SendInputReport(r);
            }
            return;
        }
        case FaultSpec::Kind::Foreign: {
            SimFrame other{};
            other[0] = 4;
            // Flipping bit 0x40 of the command byte makes this first report look like the answer
            // to a different command.
            other[3] = static_cast<uint8_t>(request[3] ^ 0x40);
            host.SendInputReport(other);
            host.SendInputReport(reply());
            return;
        }
        case FaultSpec::Kind::WrongEcho: {
            SimFrame r = reply();
            // Only the reply with its command byte plus one is sent; the command itself has still
            // taken effect.
            r[3] = static_cast<uint8_t>(r[3] + 1);
            host.SendInputReport(r);
            return;
        }
        case FaultSpec::Kind::StatusFE:
        case FaultSpec::Kind::StatusFF: {
            SimFrame r = reply();
            // The model's reply is sent with its status overwritten, after the command has taken
            // effect.
            r[7] = fault->kind == FaultSpec::Kind::StatusFE ? kRange : kError;
            host.SendInputReport(r);
            return;
        }
        case FaultSpec::Kind::Unplug:
            // Unplug neither calls the model nor answers; with a null backend it acts as a plain
            // drop.
            if (backend_ != nullptr) {
                backend_->Unplug(deviceName_);
            }
            return;
        case FaultSpec::Kind::Notify: {
            // A three-byte report carrying the consumer report id is sent before the real reply.
            const uint8_t key[3] = {consumerReportId_, 0xE9, 0x00};
            host.SendInputReport(key);
            host.SendInputReport(reply());
            return;
        }
        default:
            host.SendInputReport(reply());
            return;
    }
}

void CommandFirmware::OnOutputReport(std::span<const uint8_t> report, SimReportSink& host) {
    // Empty reports are ignored as well; shorter command frames still reach Handle, which rejects
    // them.
    if (report.empty() || report[0] != 4) {
        return;  // not a command frame (the headset's LED reports)
    }
    Answer(report, host, [&] { return model_->Handle(report); });
}

bool ReceiverFirmware::IsLinked() const {
    // Any Unlinked spec keeps the receiver unlinked, whatever SetLinked was given.
    if (!linked_.load()) {
        return false;
    }
    return std::none_of(faults_.begin(), faults_.end(),
                        [](const FaultSpec& f) { return f.kind == FaultSpec::Kind::Unlinked; });
}

void ReceiverFirmware::OnOutputReport(std::span<const uint8_t> report, SimReportSink& host) {
    // Reports shorter than 8 bytes are dropped here, because the reply below reads report[3]
    // before the model checks the size.
    if (report.size() < 8 || report[0] != 4) {
        return;
    }
    // Read once before Answer, so the reply, even a delayed one, reflects the link state at the
    // time the frame arrived.
    const bool linked = IsLinked();
    Answer(report, host, [&]() -> SimFrame {
        // The state query is answered by the receiver itself, linked or not, and never reaches the
        // model.
        if (report[3] == kReceiverState) {
            SimFrame r{};
            r[0] = 4;
            r[3] = kReceiverState;
            r[7] = kOk;
            r[8] = linked ? 0xFF : 0x00;
            return r;
        }
        // When unlinked, the reply has only report id 4 and 0xAA in byte 3, with status 0, and the
        // model is not called.
        if (!linked) {
            SimFrame r{};
            r[0] = 4;
            r[3] = 0xAA;
            return r;
        }
        return model_->Handle(report);
    });
}

}  // namespace vextar::sim
