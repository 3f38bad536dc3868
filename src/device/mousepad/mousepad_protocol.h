#pragma once

// The mouse pad's on-device formats, free of any page or link: where its
// profile records lie, the 21-byte lighting record, the mode codes and what
// a consumer-control notification asks for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/light_effects.h"
#include "profile/profile_records.h"

namespace vextar::mousepad {

// Offset 0 of the pad's memory: the number of its current profile.
inline constexpr uint32_t kProfileNumberOffset = 0;
// A profile's record is read as 34 bytes at number × 33 and written as 21
// bytes at number × 64 (the two agree for profile 0, the one written).
inline constexpr std::size_t kReadSize = 34;
inline constexpr uint32_t kReadStride = 33;
inline constexpr std::size_t kRecordSize = 21;
inline constexpr uint32_t kWriteStride = 64;
inline constexpr int kZoneCount = 15;
// The pad's own modes, in the order of its light-mode list; 5 plays a
// custom sequence and is not offered as a mode of its own.
inline constexpr int kBuiltInModes = 9;
enum Mode : uint8_t {
    kModeWave = 0,
    kModeSpectrum = 1,
    kModeBreathing = 2,
    kModeStatic = 3,
    kModeFlash = 4,
    kModeCustom = 5,
    kModeReactive = 6,
    kModeStreak = 7,
    kModeOff = 8,
};

// Record bytes: 0 profile number, 1 mode code, 2 brightness, 3 4 − speed,
// 4 direction, 5 multicolour, 6-8 red, green, blue; 9-20 go back as read.
using Record = std::array<uint8_t, kRecordSize>;

[[nodiscard]] constexpr uint32_t ReadOffset(int profile) {
    return static_cast<uint32_t>(profile) * kReadStride;
}
[[nodiscard]] constexpr uint32_t WriteOffset(int profile) {
    return static_cast<uint32_t>(profile) * kWriteStride;
}

// Mode index → device code; an index outside 0-8 or the list sends the
// code of mode 0. `codes` is the light-mode list's values.
uint8_t ModeToDeviceCode(int mode, std::span<const int> codes);
// Device code → mode index; nullopt when no mode of the pad has it.
std::optional<int> ModeFromDeviceCode(uint8_t code, std::span<const int> codes);

// The record to write: the record last read (`read`, for bytes 9-20) with
// the profile number and the lighting put in. `read` is not changed.
Record BuildRecord(const Record& read, int profileNumber, const LightSetting& light,
                   std::span<const int> codes);
// The lighting a record holds, over `base` (whose other bytes stay): a
// mode code the list does not know keeps the base's mode; brightness above
// 4 reads as 4 and a speed byte above 4 as level 0.
LightSetting LightFromRecord(const Record& record, const LightSetting& base,
                             std::span<const int> codes);

// The pad's zone groups for its wave and streak; zone 0 is in none.
const std::vector<light::ZoneGroup>& ZoneGroups();

// Whether a notification usage asks for the current profile to be read
// again (the pad sends no other request).
[[nodiscard]] constexpr bool AsksForResync(uint16_t usage) {
    return usage == 0x0401;
}

}  // namespace vextar::mousepad
