#pragma once

// CLightControlUI: the lighting panel of a device page ("LightControlItem",
// built from LightControl.xml): light mode, brightness, speed, direction,
// one colour or many, preset swatches, a colour palette, and the music
// lighting's colours. It shows a device's effect parameters and reads them
// back from its controls; which sections are enabled follows the device
// kind and the mode (LayoutFor, a table). Colour edits keep 0-255 and show
// the value kept.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/default_light.h"
#include "profile/profile_records.h"
#include "ui/container.h"

namespace vextar::editors {

// The sections a mode enables, by device kind and mode.
struct ModeLayout {
    enum Section : uint8_t {
        kEffect = 1U << 0,       // "lighteffect_layout"
        kMultiColour = 1U << 1,  // "deng_7color_check"
        kColour = 1U << 2,       // "deng_color_layout"
        kPalette = 1U << 3,      // "colorpallet_layout"
        kBrightness = 1U << 4,   // "deng_light_layout"
        kSpeed = 1U << 5,        // "deng_speed_layout"
        kDirection = 1U << 6,    // "deng_fx_layout"
    };
    uint8_t enabled = kEffect;
    bool speedHidden = false;
    bool audioMode = false;    // "light_combo_AudiomodeSelectLayout" shown
    int colourTab = 0;         // "light_color_tablayout"
    bool sameMode = false;     // "deng_same_mode" shown, when the page allows it
    int lightColour = -1;      // "light_color_layout": -1 as it was, 0 off, 1 on
    bool customShown = false;  // "lightcustom_layout"
    bool ledShown = false;     // "light_combo_ZZCCmodeSelectLayout"
    // The language keys on "deng_FXL_check" and "deng_FXR_check".
    const char* directionLeft = "light_set_down_to_up_text";
    const char* directionRight = "light_set_up_to_down_text";
    bool operator==(const ModeLayout&) const = default;
};

// Device kinds: 1 keyboard, 2 mouse, 3 mouse pad, 4 and 7 headsets, 5.
ModeLayout LayoutFor(int kind, int mode);

// A colour component as typed: leading digits, 0-255 ("" and "abc" are 0,
// "-5" is 0, "300" is 255).
uint8_t ColourComponent(std::string_view text);

class CLightControlUI : public ui::CVerticalLayoutUI {
  public:
    [[nodiscard]] std::string_view GetClass() const override { return "LightControl"; }

    void SetDeviceKind(int kind) { kind_ = kind; }
    [[nodiscard]] int DeviceKind() const { return kind_; }
    // The page lets "deng_same_mode" show (synchronised lighting).
    void AllowSameMode(bool allow) { allowSameMode_ = allow; }
    // The visible modes of the light list into the mode combo (text: the
    // mode's language text, data: its index).
    void SetModes(const std::vector<LightModeName>& modes);
    // Sections by the table for this kind and `mode`.
    void ShowModeLayout(int mode);
    [[nodiscard]] const ModeLayout& Layout() const { return layout_; }

    // The effect parameters into the controls.
    void SetLightInfo(const LightSetting& light);
    // `base` with what the controls hold: mode, brightness, speed,
    // direction, multicolour, red, green, blue.
    [[nodiscard]] LightSetting GetLightInfo(LightSetting base) const;
    // The mode combo's choice; -1 when none.
    [[nodiscard]] int SelectedMode() const;
    // One of the colour edits ("deng_edit_R"...) kept within 0-255 and
    // written back; the kept value.
    uint8_t KeepColourEdit(std::string_view name);
    // Preset swatch `n` ("color_option_" n); 0 when there is none.
    [[nodiscard]] uint32_t SwatchColour(int n) const;
    // The colour shown in the edits, the palette and the colour button.
    void ShowColour(uint8_t red, uint8_t green, uint8_t blue);

    // Music lighting.
    void SetAudioLightInfo(const AudioLightSetting& audio);
    [[nodiscard]] AudioLightSetting GetAudioLightInfo(AudioLightSetting base) const;
    [[nodiscard]] uint32_t AudioSwatchColour(int n) const;
    void ShowAudioColour(uint8_t red, uint8_t green, uint8_t blue);

  private:
    [[nodiscard]] ui::CControlUI* Named(std::string_view name) const;
    void Enable(std::string_view name, bool enabled);
    void Show(std::string_view name, bool visible);
    void SetEditNumber(std::string_view name, int value);
    [[nodiscard]] uint8_t EditNumber(std::string_view name) const;
    [[nodiscard]] bool Checked(std::string_view name) const;
    void Check(std::string_view name, bool on);

    int kind_ = 0;
    bool allowSameMode_ = false;
    ModeLayout layout_;
};

}  // namespace vextar::editors
