/*
 * Converts between the mouse's raw bytes and the model's values. It reads the DPI scale out of the
 * information block, maps slider positions to DPI and back, and packs the per-profile settings
 * record. It also packs the macro and recoil-pattern blob, measures how far a blob overruns its
 * area, and turns a notification usage into the action the device should take. The functions keep
 * no state; the device class calls them with what it has read from the mouse or the profile.
 */
#include "device/mouse/mouse_protocol.h"

#include <algorithm>
#include <cctype>

#include "device/light_effects.h"

namespace vextar::mouse {

// Each multi-byte field is little-endian: the sensor id at bytes 9-10, the DPI per position at
// byte 11, the highest slider position at bytes 12-13 and the lowest DPI at bytes 14-15. For
// example, info[14] = 0x64 and info[15] = 0x00 give a lowest DPI of 100.
DpiScale ScaleFromInfo(std::span<const uint8_t, kInfoBlockSize> info) {
    DpiScale s;
    s.sensor = static_cast<uint16_t>(info[9] | (info[10] << 8));
    s.step = info[11];
    s.highestStep = static_cast<uint16_t>(info[12] | (info[13] << 8));
    s.lowest = static_cast<uint16_t>(info[14] | (info[15] << 8));
    return s;
}

namespace {
// Only a sensor whose id equals kSensorWideSteps switches to the coarser kWideStep above position
// kWideStepsFrom; every other sensor stays linear over the whole slider.
bool WideSteps(const DpiScale& s) {
    return s.sensor == kSensorWideSteps;
}
}  // namespace

// On the linear part, DPI = position * step + lowest. With step 50 and lowest 100, position 10
// gives 600. Past the break on a wide-step sensor, the DPI at the break is taken and kWideStep is
// added for each position beyond it.
uint32_t PositionToDpi(const DpiScale& s, uint32_t position) {
    if (WideSteps(s) && position > static_cast<uint32_t>(kWideStepsFrom)) {
        return kWideStepsFrom * s.step + s.lowest + kWideStep * (position - kWideStepsFrom);
    }
    return position * s.step + s.lowest;
}

// This is the inverse of PositionToDpi. A DPI below the lowest is raised first, so the subtraction
// cannot wrap. Integer division rounds down to the position below; with step 50 and lowest 100,
// 620 gives (620 - 100) / 50 = 10. A step of 0 gives position 0. The result never exceeds
// highestStep.
uint32_t DpiToPosition(const DpiScale& s, uint32_t dpi) {
    dpi = std::max<uint32_t>(dpi, s.lowest);
    uint32_t position = 0;
    const uint32_t wideStart = kWideStepsFrom * s.step + s.lowest;
    if (WideSteps(s) && dpi > wideStart) {
        position = kWideStepsFrom + (dpi - wideStart) / kWideStep;
    } else if (s.step != 0) {
        position = (dpi - s.lowest) / s.step;
    }
    return std::min<uint32_t>(position, s.highestStep);
}

// Only the leading digits count, so "1600dpi" reads as 1600. Empty text, or text that starts with
// a non-digit, reads as 0; DpiToPosition then raises that to the lowest DPI, which is position 0.
uint32_t EditTextToPosition(const DpiScale& s, std::string_view text) {
    uint32_t value = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        // The cap at 10,000,000 keeps value * 10 well inside uint32_t however many digits follow.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), 10'000'000);
    }
    return DpiToPosition(s, value);
}

uint8_t SpeedToRecord(uint8_t level) {
    return light::SpeedToDeviceByte(level);
}

uint8_t SpeedFromRecord(uint8_t byte) {
    return light::SpeedFromDeviceByte(byte);
}

uint8_t ModeToDeviceCode(int mode, std::span<const int> codes) {
    return light::ModeToDeviceCode(mode, codes, kBuiltInModes);
}

std::optional<int> ModeFromDeviceCode(uint8_t code, std::span<const int> codes) {
    return light::ModeFromDeviceCode(code, codes, kBuiltInModes);
}

// Byte 0 holds the profile number and byte 1 the mode's device code. Bytes 2-8 hold the lighting,
// byte 11 the polling index and byte 12 the active stage. Stage i takes 9 bytes from 14 + 9*i, so
// stage 4 ends at byte 58, just before the flag at 59. The screen size sits at 60-63 and the first
// selected correction at 64-65. Any byte not written stays 0 because the record is
// value-initialised.
Record BuildRecord(const RecordInputs& in) {
    Record r{};
    auto put16 = [&r](std::size_t at, int value) {
        // Out-of-range sizes are clamped rather than wrapped: -1 becomes 0 and 70000 becomes
        // 0xFFFF.
        const auto v = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
        r[at] = static_cast<uint8_t>(v & 0xFF);
        r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    r[0] = static_cast<uint8_t>(in.profileNumber);
    r[1] = ModeToDeviceCode(in.light.mode, in.modeCodes);
    r[2] = in.light.brightness;
    r[3] = SpeedToRecord(in.light.speed);
    r[4] = in.light.direction;
    r[5] = in.light.multiColor;
    r[6] = in.light.red;
    r[7] = in.light.green;
    r[8] = in.light.blue;
    r[11] = in.pollingIndex;
    r[12] = in.activeStage;
    // Stages beyond kStageCount are dropped, so the stage area can never run into the flag byte.
    const std::size_t stages = std::min<std::size_t>(in.stages.size(), kStageCount);
    for (std::size_t i = 0; i < stages; ++i) {
        const DpiStage& st = in.stages[i];
        uint8_t* at = &r[14 + 9 * i];
        at[0] = st.active;
        at[1] = st.xy;
        at[2] = st.dpiX.low;
        at[3] = st.dpiX.high;
        at[4] = st.dpiY.low;
        at[5] = st.dpiY.high;
        at[6] = st.red;
        at[7] = st.green;
        at[8] = st.blue;
    }
    r[59] = static_cast<uint8_t>(in.flag);
    put16(60, in.screenWidth);
    put16(62, in.screenHeight);
    // Only the first entry with a nonzero select is written; when none is selected, bytes 64-65
    // stay 0.
    const auto chosen = std::find_if(in.corrections.begin(), in.corrections.end(),
                                     [](const CorrectionEntry& e) { return e.select != 0; });
    if (chosen != in.corrections.end()) {
        r[64] = chosen->minSq;
        r[65] = chosen->pixThresh;
    }
    return r;
}

// The blob starts with three 16-bit words: the mark, the total length and the entry count. A table
// of 2-byte offsets follows, one per entry. Each entry then has a 4-byte head, of which only the
// event count is written, followed by 4 bytes per event. That gives length = header + 6 per entry
// + 4 per event. `length` is set even when the blob is refused, so the caller can still report the
// overrun.
std::vector<uint8_t> BuildBlob(std::span<const std::vector<DeviceMacroStep>> entries,
                               std::size_t& length) {
    std::size_t events = 0;
    for (const auto& e : entries) {
        events += e.size();
    }
    length = kBlobHeader + 6 * entries.size() + 4 * events;
    // The header stores the length and the count in 16 bits each, so anything larger is refused
    // with an empty blob.
    if (length > 0xFFFF || entries.size() > 0xFFFF) {
        return {};
    }
    std::vector<uint8_t> blob(length, 0);
    auto put16 = [&blob](std::size_t at, std::size_t value) {
        blob[at] = static_cast<uint8_t>(value & 0xFF);
        blob[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    put16(0, kBlobMark);
    put16(2, length);
    put16(4, entries.size());
    // The first entry begins right after the offset table. For two entries it begins at
    // kBlobHeader + 4, and the second begins 4 + 4 * (events of the first) bytes later.
    std::size_t at = kBlobHeader + 2 * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put16(kBlobHeader + 2 * i, at);
        put16(at, entries[i].size());
        at += 4;
        for (const DeviceMacroStep& step : entries[i]) {
            blob[at] = step.delayLow;
            blob[at + 1] = step.delayHigh;
            blob[at + 2] = step.typeAndAction;
            blob[at + 3] = step.button;
            at += 4;
        }
    }
    return blob;
}

// Returns 0 when the blob fits. Otherwise it returns (excess / 4) + 1: 10 bytes over gives 3. The
// value is capped to int32_t, so the result is always positive when the blob does not fit.
int32_t BlobOverflow(std::size_t length, std::size_t capacity) {
    if (length <= capacity) {
        return 0;
    }
    return static_cast<int32_t>(std::min<std::size_t>((length - capacity) / 4 + 1, 0x7FFFFFFF));
}

// Usages 0x0401 and 0x0402 ask only for a resync. 0x0403 asks for a burst, and only over the
// cable. Anything else below 0x0403 is ignored, and everything above it asks for a redraw. When
// the link is open, a high byte of 0x10 or 0x11 also carries the profile number in the low nibble;
// 0x11 adds the stage in bits 4-7, kept only when it is a valid stage. For example, 0x1123 gives
// profile 3 and stage 2.
NotifyAction DecodeNotification(uint16_t usage, bool receiver, bool linkOpen) {
    NotifyAction a;
    if (usage == 0x0401 || usage == 0x0402) {
        a.resync = true;
        return a;
    }
    if (usage == 0x0403) {
        a.burst = !receiver;
        return a;
    }
    if (usage < 0x0403) {
        return a;
    }
    const int high = usage >> 8;
    if (linkOpen && (high == 0x10 || high == 0x11)) {
        a.profileNumber = usage & 0xF;
        if (high == 0x11) {
            const int stage = (usage >> 4) & 0xF;
            if (stage < kStageCount) {
                a.dpiStage = stage;
            }
        }
    }
    a.redraw = true;
    return a;
}

}  // namespace vextar::mouse
