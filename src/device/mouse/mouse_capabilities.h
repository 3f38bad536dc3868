#pragma once

// What the mouse's settings may be: one table that the model validates
// against and that gives vextarctl its options, ranges and help lines. A
// stage is numbered 1 to 5 where users see it (the window's rows, the
// command line) and 0 to 4 inside; the polling rate is given in Hz and kept
// as its index.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/mouse/mouse_protocol.h"

namespace vextar::mouse {

// The polling rate of each index, in Hz.
inline constexpr std::array<uint32_t, kPollingRates> kPollingHz = {125, 250, 500, 1000, 2000};
// The index of a rate in Hz; nothing for a rate the mouse does not have.
constexpr std::optional<int> PollingIndexOfHz(uint32_t hz) {
    for (std::size_t i = 0; i < kPollingHz.size(); ++i) {
        if (kPollingHz[i] == hz) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

enum class Setting : uint8_t {
    Stage,       // which DPI stage (1-5 as shown)
    Dpi,         // a stage's DPI: from the device's information block
    Polling,     // Hz, one of kPollingHz
    Mode,        // on-board light mode
    Brightness,  // light brightness level
    Speed,       // light speed level
    Direction,   // light direction
};

struct Capability {
    Setting setting;
    std::string_view option;  // vextarctl's option
    uint32_t min;
    uint32_t max;  // Dpi: 0, the device tells
    std::string_view help;
};

inline constexpr std::array<Capability, 7> kCapabilities = {{
    {Setting::Stage, "--stage", 1, kStageCount, "DPI stage N (1-5, as the window numbers them)"},
    {Setting::Dpi, "--dpi", 0, 0, "the stage's DPI, within the mouse's range"},
    {Setting::Polling, "polling", kPollingHz.front(), kPollingHz.back(),
     "polling rate in Hz: 125, 250, 500, 1000 or 2000"},
    {Setting::Mode, "--mode", 0, kBuiltInModes - 1, "on-board light mode (0-11)"},
    {Setting::Brightness, "--brightness", 0, 4, "brightness level (0-4)"},
    {Setting::Speed, "--speed", 0, 4, "speed level (0-4)"},
    {Setting::Direction, "--direction", 0, 1, "direction (0 or 1)"},
}};

constexpr const Capability& CapabilityOf(Setting s) {
    for (const Capability& c : kCapabilities) {
        if (c.setting == s) {
            return c;
        }
    }
    return kCapabilities[0];
}

// Whether `value` is within the table's range of `s` (Dpi: always, the
// model checks it against the device).
constexpr bool InRange(Setting s, uint32_t value) {
    const Capability& c = CapabilityOf(s);
    if (s == Setting::Dpi) {
        return true;
    }
    if (s == Setting::Polling) {
        return PollingIndexOfHz(value).has_value();
    }
    return value >= c.min && value <= c.max;
}

}  // namespace vextar::mouse
