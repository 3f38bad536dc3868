/*
 * Translates between the model's lighting and the pad's 21-byte record, both ways. Mode indexes
 * and device codes go through the shared light helpers, bounded by the pad's nine built-in modes.
 * BuildRecord lays the lighting over a record read from the pad, and LightFromRecord lays a
 * record's lighting over an existing setting. ZoneGroups holds the fixed zone pairing used by wave
 * and streak.
 */
#include "device/mousepad/mousepad_protocol.h"

#include <algorithm>

namespace vextar::mousepad {

uint8_t ModeToDeviceCode(int mode, std::span<const int> codes) {
    return light::ModeToDeviceCode(mode, codes, kBuiltInModes);
}

std::optional<int> ModeFromDeviceCode(uint8_t code, std::span<const int> codes) {
    return light::ModeFromDeviceCode(code, codes, kBuiltInModes);
}

Record BuildRecord(const Record& read, int profileNumber, const LightSetting& light,
                   std::span<const int> codes) {
    // Starting from the read copy keeps bytes 9-20 exactly as the pad sent them; only bytes 0-8
    // are overwritten below.
    Record r = read;
    r[0] = static_cast<uint8_t>(profileNumber);
    r[1] = ModeToDeviceCode(light.mode, codes);
    r[2] = light::Level4(light.brightness);
    r[3] = light::SpeedToDeviceByte(light.speed);
    r[4] = light.direction;
    r[5] = light.multiColor;
    r[6] = light.red;
    r[7] = light.green;
    r[8] = light.blue;
    return r;
}

LightSetting LightFromRecord(const Record& record, const LightSetting& base,
                             std::span<const int> codes) {
    // Copying `base` first keeps every field the record does not carry, and keeps the mode when
    // the code is unknown.
    LightSetting light = base;
    if (const std::optional<int> mode = ModeFromDeviceCode(record[1], codes)) {
        light.mode = static_cast<uint8_t>(*mode);
    }
    light.brightness = light::Level4(record[2]);
    light.speed = light::SpeedFromDeviceByte(record[3]);
    light.direction = record[4] != 0 ? 1 : 0;
    light.multiColor = record[5] != 0 ? 1 : 0;
    light.red = record[6];
    light.green = record[7];
    light.blue = record[8];
    return light;
}

const std::vector<light::ZoneGroup>& ZoneGroups() {
    // Each pair adds up to 15 (zone k with zone 15 − k), so zones 1-14 form seven groups and zone
    // 0 is left out.
    static const std::vector<light::ZoneGroup> groups = {{1, 14}, {2, 13}, {3, 12}, {4, 11},
                                                         {5, 10}, {6, 9},  {7, 8}};
    return groups;
}

}  // namespace vextar::mousepad
