// The palette file is the user's to edit: any bytes load as a palette whose
// selected slots are within 0-19, and what is written back loads the same.

#include <cstdint>
#include <string>

#include "fuzz_settings.h"
#include "profile/palette_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vextar;
    static const fuzz::ScratchFolder folder;
    const std::string user = folder.Write(kPaletteFileName, data, size);
    PaletteFile palette(user, folder.Path() + "no-default.config");
    palette.Load();
    const Palette& p = palette.Get();
    fuzz::Check(p.presetSelected >= 0 && p.presetSelected < kPaletteSlots);
    fuzz::Check(p.collectedSelected >= 0 && p.collectedSelected < kPaletteSlots);
    if (palette.Save()) {
        PaletteFile again(user, folder.Path() + "no-default.config");
        again.Load();
        fuzz::Check(again.Get() == p);
    }
    folder.Clear();
    return 0;
}
