#pragma once

// What the mouse pad's lighting may be: one table that the model validates
// against and that gives vextarctl its options, ranges and help lines.
// Which modes the pad offers comes from its light-mode list (the factory
// light file), not from this table.

#include <array>
#include <cstdint>
#include <string_view>

#include "device/mousepad/mousepad_protocol.h"

namespace vextar::mousepad {

enum class Setting : uint8_t { Mode, Brightness, Speed, Direction };

struct Capability {
    Setting setting;
    std::string_view option;  // vextarctl's option
    uint32_t min;
    uint32_t max;
    std::string_view help;
};

inline constexpr std::array<Capability, 4> kCapabilities = {{
    {Setting::Mode, "--mode", 0, kBuiltInModes - 1, "light mode (0-8; 5 is not offered)"},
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

constexpr bool InRange(Setting s, uint32_t value) {
    const Capability& c = CapabilityOf(s);
    return value >= c.min && value <= c.max;
}

}  // namespace vextar::mousepad
