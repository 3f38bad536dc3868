#pragma once

// The palette file ("color_option_info.config" in the per-user data
// folder; the shipped default in the factory data folder): the palette
// dialog's 20 preset colours and the 20 colours the user collected, with
// the selected one of each. Colours are 0xAARRGGBB, read signed or
// unsigned, written unsigned.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vextar {

inline constexpr const char* kPaletteFileName = "color_option_info.config";
inline constexpr int kPaletteSlots = 20;

struct PaletteSlot {
    uint32_t colour = 0xFF000000;
    bool collected = false;  // "UserData" "1": a colour the user collected
    bool operator==(const PaletteSlot&) const = default;
};

struct Palette {
    std::array<PaletteSlot, kPaletteSlots> presets{};
    int presetSelected = 0;
    std::array<PaletteSlot, kPaletteSlots> collected{};
    int collectedSelected = 0;
    bool operator==(const Palette&) const = default;
};

class PaletteFile {
  public:
    // Empty paths: the user's file in paths::DataRoot(), the default in
    // the factory data folder.
    explicit PaletteFile(std::string userPath = {}, std::string defaultPath = {});

    // The user's palette. A missing one is made from the default file
    // (written as the user's); a damaged one is kept aside (the user is
    // told) and the default taken. Without a usable default the built-in
    // colours serve and nothing is written. Selected indexes outside 0-19
    // read as 0. False when the user's file could not be written.
    bool Load();
    [[nodiscard]] const Palette& Get() const { return palette_; }
    // The current colour into collected slot `slot` (0-19) and selected;
    // `colour` none clears the slot. False when out of range or not saved.
    bool Collect(int slot, std::optional<uint32_t> colour);
    bool SelectPreset(int slot);
    bool SelectCollected(int slot);
    // Writes the palette (atomically); false, with the user told, when it
    // could not be.
    bool Save();
    [[nodiscard]] const std::string& UserPath() const { return userPath_; }

  private:
    std::string userPath_;
    std::string defaultPath_;
    Palette palette_;
};

}  // namespace vextar
