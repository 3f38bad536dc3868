// The mouse pad's record comes from the pad: any 21 bytes read as lighting
// within the pad's ranges, and a record built from that lighting reads back
// as the same lighting.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "device/mousepad/mousepad_protocol.h"
#include "fuzz_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vextar;
    if (size < mousepad::kRecordSize) {
        return 0;
    }
    mousepad::Record record{};
    std::copy_n(data, mousepad::kRecordSize, record.begin());
    // The codes of the pad's nine modes, and a list the remaining bytes make.
    std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = mousepad::kRecordSize; i < size && codes.size() < 64; ++i) {
        codes.push_back(data[i]);
    }
    const LightSetting light = mousepad::LightFromRecord(record, LightSetting{}, codes);
    fuzz::Check(light.brightness <= 4 && light.speed <= 4);
    const mousepad::Record built = mousepad::BuildRecord(record, 0, light, codes);
    const LightSetting again = mousepad::LightFromRecord(built, LightSetting{}, codes);
    fuzz::Check(again.brightness == light.brightness && again.speed == light.speed &&
                again.red == light.red && again.green == light.green && again.blue == light.blue);
    return 0;
}
