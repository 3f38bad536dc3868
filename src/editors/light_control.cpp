/*
 * Decides which parts of the lighting panel a device kind and light mode enable, and moves light
 * settings between records and the panel's controls. LayoutFor scans a fixed table for the first
 * row that names the kind and the mode. ShowModeLayout applies that row by enabling, showing and
 * relabelling named controls. SetLightInfo selects the mode, lays out its sections and fills the
 * sliders, colour edits and checks. GetLightInfo reads them back over a base record, so fields
 * with no control keep their base values. The music-lighting pair works the same way on its own
 * combo, checks and edits, and every helper does nothing when a named control is missing.
 */
#include "editors/light_control.h"

#include <algorithm>

#include "base/text.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

namespace vextar::editors {

namespace {

using S = ModeLayout::Section;

// One-letter aliases for the section bits, so each table row reads as the set of sections it
// enables; for example E | L | Sp is effect, brightness and speed.
constexpr uint8_t E = S::kEffect;
constexpr uint8_t M = S::kMultiColour;
constexpr uint8_t C = S::kColour;
constexpr uint8_t P = S::kPalette;
constexpr uint8_t L = S::kBrightness;
constexpr uint8_t Sp = S::kSpeed;
constexpr uint8_t F = S::kDirection;

// A row matches when kinds holds the device kind and modes holds the mode or is empty. Rows are
// tried in order, so a row with empty modes must come last among its kind's rows or it would hide
// the rows after it.
struct Row {
    std::vector<int> kinds;
    std::vector<int> modes;  // empty: every other mode
    ModeLayout layout;
};

// All fields keep their ModeLayout defaults except the enabled bits, so rows built this way leave
// lightColour at -1 and keep the default up/down direction keys.
ModeLayout With(uint8_t enabled) {
    ModeLayout l;
    l.enabled = enabled;
    return l;
}

// The lambda adjusts the remaining fields after the bits are set, as the music row does with
// speedHidden, audioMode and colourTab.
template <typename Change>
ModeLayout With(uint8_t enabled, Change change) {
    ModeLayout l = With(enabled);
    change(l);
    return l;
}

// The keyboard: the direction section stays on unless a row turns it off,
// "light_color_layout" is on unless a row turns it off, and its direction
// texts are right to left and left to right unless a row says otherwise.
ModeLayout Keyboard(uint8_t enabled, bool directionOff, int lightColour = 1,
                    const char* left = "light_set_right_to_left_text",
                    const char* right = "light_set_left_to_right_text") {
    // The direction bit is added here, not by the caller. Keyboard(E | L, false) enables E | L |
    // F, while Keyboard(E | L | Sp, true, 0) gives E | L | Sp and turns light_color_layout off.
    ModeLayout l = With(static_cast<uint8_t>(enabled | (directionOff ? 0 : F)));
    l.lightColour = lightColour;
    l.directionLeft = left;
    l.directionRight = right;
    return l;
}

// The table is built on the first call and shared by every later LayoutFor call; the order of rows
// within each kind decides which row wins.
const std::vector<Row>& Table() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        // Mouse.
        r.push_back({{2}, {0, 5}, With(E | M | C | P | L | Sp | F)});
        r.push_back({{2}, {1, 7, 8}, With(E | L | Sp)});
        r.push_back({{2}, {2, 4, 6}, With(E | M | C | P | L | Sp)});
        r.push_back({{2}, {3}, With(E | C | P | L)});
        // In mouse mode 11 speed has no bit and is also hidden, the audio mode combo is shown, and
        // the colour tabs switch to page 1.
        r.push_back({{2}, {11}, With(E | M | C | P | L | F, [](ModeLayout& l) {
                         l.speedHidden = true;
                         l.audioMode = true;
                         l.colourTab = 1;
                     })});
        // Any other mouse mode, for example 9, falls to this row, and only the effect section
        // stays enabled.
        r.push_back({{2}, {}, With(E)});
        // Mouse pad and headsets.
        const auto same = [](ModeLayout& l) { l.sameMode = true; };
        r.push_back({{3, 4, 7}, {0}, With(E | M | C | P | L | Sp | F)});
        // Rows built with `same` show "deng_same_mode" only when the page has also called
        // AllowSameMode(true).
        r.push_back({{3, 4, 7}, {1}, With(E | L | Sp, same)});
        r.push_back({{3, 4, 7}, {2, 4}, With(E | M | C | P | L | Sp, same)});
        r.push_back({{3, 4, 7}, {3}, With(E | C | P | L, same)});
        r.push_back({{3, 4, 7}, {8}, With(E, same)});
        r.push_back({{3, 4, 7}, {}, With(E)});
        // Kind 5.
        const auto on = [](ModeLayout& l) { l.lightColour = 1; };
        // The kind 5 rows are the only non-keyboard rows that set lightColour. For kinds 2, 3, 4
        // and 7, light_color_layout keeps whatever state the previous layout left it in.
        r.push_back({{5}, {0, 2, 3}, With(E | M | C | P | L, on)});
        r.push_back({{5}, {1}, With(E | C | P | L, [](ModeLayout& l) { l.lightColour = 0; })});
        r.push_back({{5}, {4}, With(E | L, on)});
        r.push_back({{5}, {}, With(E)});
        // Keyboard.
        r.push_back({{1}, {1, 2}, Keyboard(E | M | C | P | L | Sp, false)});
        r.push_back({{1},
                     {3, 24},
                     Keyboard(E | M | C | P | L | Sp, false, 1, "light_set_clockwise_text",
                              "light_set_anticlockwise_text")});
        r.push_back({{1}, {4, 11, 26}, Keyboard(E | L | Sp, true, 0)});
        r.push_back({{1},
                     {5, 7, 8, 9, 10, 13, 14, 15, 22, 23, 25},
                     Keyboard(E | M | C | P | L | Sp, true)});
        r.push_back({{1}, {6, 16}, Keyboard(E | M | C | P | L, true)});
        r.push_back({{1},
                     {12},
                     Keyboard(E | L | Sp, false, 1, "light_set_down_to_up_text",
                              "light_set_up_to_down_text")});
        // Mode 17 enables speed but hides it, and shows the LED mode combo in its place.
        ModeLayout led = Keyboard(E | L | Sp, true, 0);
        led.speedHidden = true;
        led.ledShown = true;
        r.push_back({{1}, {17}, led});
        r.push_back({{1},
                     {18},
                     Keyboard(E | L, false, 0, "light_set_outside_to_inside_text",
                              "light_set_inside_to_outside_text")});
        // Mode 20 shows the custom layout and hides speed, and its direction stays off.
        ModeLayout custom = Keyboard(E | C | P | L, true);
        custom.customShown = true;
        custom.speedHidden = true;
        r.push_back({{1}, {20}, custom});
        r.push_back({{1},
                     {21},
                     Keyboard(E | M | C | P | L | Sp, false, 1, "light_set_up_to_down_text",
                              "light_set_down_to_up_text")});
        r.push_back({{1}, {27}, Keyboard(E | L | Sp, true)});
        r.push_back({{1}, {28}, Keyboard(E, true)});
        ModeLayout music = Keyboard(E | M | C | P | L, false);
        music.speedHidden = true;
        music.audioMode = true;
        music.colourTab = 1;
        r.push_back({{1}, {29}, music});
        r.push_back({{1}, {30}, Keyboard(E | L, true, 0)});
        // Any other keyboard mode gets effect only, with direction off and light_color_layout on
        // by Keyboard's default.
        r.push_back({{1}, {}, Keyboard(E, true)});
        return r;
    }();
    return rows;
}

// This is a linear search; the longest list in the table has eleven entries.
bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// 0xFFRRGGBB.
uint32_t Argb(uint8_t red, uint8_t green, uint8_t blue) {
    // Alpha is always opaque; for example (255, 128, 0) gives 0xFFFF8000.
    return 0xFF000000U | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
           blue;
}

// The result is '#' plus eight upper-case hex digits, so 0xFFFF8000 becomes "#FFFF8000"; these ten
// characters with the terminator fit the 16-byte buffer.
std::string Hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", argb);
    return text;
}

}  // namespace

// The first matching row is returned. Kind 1 mode 3 picks the clockwise row with direction
// enabled, while a kind with no rows at all, such as 6, gets effect only from the last line.
ModeLayout LayoutFor(int kind, int mode) {
    for (const Row& row : Table()) {
        if (Contains(row.kinds, kind) && (row.modes.empty() || Contains(row.modes, mode))) {
            return row.layout;
        }
    }
    return With(E);
}

uint8_t ColourComponent(std::string_view text) {
    // The cap of 255 is the largest value the uint8_t result can hold.
    return static_cast<uint8_t>(LeadingDecimal(text, 255));
}

ui::CControlUI* CLightControlUI::Named(std::string_view name) const {
    // The const_cast lets const readers such as Checked and EditNumber use the same lookup as the
    // setters.
    return const_cast<CLightControlUI*>(this)->FindByName(name);
}

void CLightControlUI::Enable(std::string_view name, bool enabled) {
    if (ui::CControlUI* c = Named(name)) {
        c->SetEnabled(enabled);
    }
}

void CLightControlUI::Show(std::string_view name, bool visible) {
    if (ui::CControlUI* c = Named(name)) {
        c->SetVisible(visible);
    }
}

void CLightControlUI::SetEditNumber(std::string_view name, int value) {
    if (ui::CControlUI* c = Named(name)) {
        c->SetText(std::to_string(value));
    }
}

uint8_t CLightControlUI::EditNumber(std::string_view name) const {
    const ui::CControlUI* c = Named(name);
    // A missing edit reads as 0; any other text goes through ColourComponent, so callers always
    // get 0-255.
    return c != nullptr ? ColourComponent(std::string(c->GetText())) : 0;
}

bool CLightControlUI::Checked(std::string_view name) const {
    const auto* option = dynamic_cast<const ui::COptionUI*>(Named(name));
    return option != nullptr && option->IsSelected();
}

void CLightControlUI::Check(std::string_view name, bool on) {
    // The option is changed only when its state differs from `on`, and a control that is not an
    // option is ignored.
    if (auto* option = dynamic_cast<ui::COptionUI*>(Named(name));
        option != nullptr && option->IsSelected() != on) {
        option->Selected(on, false);
    }
}

void CLightControlUI::SetModes(const std::vector<LightModeName>& modes) {
    auto* combo = dynamic_cast<ui::CComboUI*>(Named("light_combo_modeSelect"));
    if (combo == nullptr) {
        return;
    }
    // The combo is emptied first, so a second call replaces the list instead of appending to it.
    combo->RemoveAll();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (!modes[i].visible) {
            continue;  // hidden modes are never offered
        }
        auto item = std::make_unique<ui::CListLabelElementUI>();
        item->SetAttribute("height", "26");
        item->SetAttribute("text", "%{" + modes[i].name + "}");
        // User data keeps the index in `modes`, not the combo position. With modes a, hidden b and
        // c, the combo holds a with "0" and c with "2", and SelectedMode returns 2 for c.
        item->SetUserData(std::to_string(i));
        combo->Add(std::move(item));
    }
}

void CLightControlUI::ShowModeLayout(int mode) {
    // The layout is stored before the controls change, so Layout() reports the layout being shown.
    layout_ = LayoutFor(kind_, mode);
    struct SectionName {
        uint8_t bit;
        const char* name;
    };
    static constexpr SectionName kSections[] = {
        {E, "lighteffect_layout"}, {M, "deng_7color_check"}, {C, "deng_color_layout"},
        {P, "colorpallet_layout"}, {L, "deng_light_layout"}, {Sp, "deng_speed_layout"},
        {F, "deng_fx_layout"},
    };
    // Each of the seven section bits enables or disables its control, so a row's mask sets all
    // seven at once.
    for (const SectionName& s : kSections) {
        Enable(s.name, (layout_.enabled & s.bit) != 0);
    }
    // Speed is handled twice: its bit enables it and speedHidden hides it, so keyboard mode 17 has
    // speed enabled but not visible.
    Show("deng_speed_layout", !layout_.speedHidden);
    Show("light_combo_AudiomodeSelectLayout", layout_.audioMode);
    Show("deng_same_mode", layout_.sameMode && allowSameMode_);
    Show("lightcustom_layout", layout_.customShown);
    Show("light_combo_ZZCCmodeSelectLayout", layout_.ledShown);
    // A value of -1 leaves light_color_layout as the previous mode set it.
    if (layout_.lightColour >= 0) {
        Enable("light_color_layout", layout_.lightColour != 0);
    }
    if (auto* tabs = dynamic_cast<ui::CTabLayoutUI*>(Named("light_color_tablayout"))) {
        tabs->SelectItem(layout_.colourTab);
    }
    // The labels are language keys wrapped as %{key}. Both are rewritten on each call, so keyboard
    // mode 3 shows clockwise and anticlockwise.
    if (ui::CControlUI* left = Named("deng_FXL_check")) {
        left->SetAttribute("text", Concat("%{", layout_.directionLeft, "}"));
    }
    if (ui::CControlUI* right = Named("deng_FXR_check")) {
        right->SetAttribute("text", Concat("%{", layout_.directionRight, "}"));
    }
}

void CLightControlUI::SetLightInfo(const LightSetting& light) {
    if (auto* combo = dynamic_cast<ui::CComboUI*>(Named("light_combo_modeSelect"))) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            // Each item's stored list index is compared with light.mode. If no item matches, for
            // example a hidden mode, the combo keeps its old choice, yet the layout below still
            // follows light.mode.
            if (combo->GetItemAt(i)->GetUserData() == std::to_string(light.mode)) {
                combo->SelectItem(i, false, false);
            }
        }
    }
    ShowModeLayout(light.mode);
    if (auto* slider = dynamic_cast<ui::CSliderUI*>(Named("deng_light_slider"))) {
        slider->SetValue(light.brightness);
    }
    if (auto* slider = dynamic_cast<ui::CSliderUI*>(Named("deng_speed_slider"))) {
        slider->SetValue(light.speed);
    }
    ShowColour(light.red, light.green, light.blue);
    Check("deng_7color_check", light.multiColor != 0);
    // A non-zero direction checks the left option and clears the right one, and zero does the
    // reverse. GetLightInfo reads the value back as 1 only from the left option.
    Check(light.direction != 0 ? "deng_FXL_check" : "deng_FXR_check", true);
    Check(light.direction != 0 ? "deng_FXR_check" : "deng_FXL_check", false);
    Invalidate();
}

int CLightControlUI::SelectedMode() const {
    const auto* combo = dynamic_cast<const ui::CComboUI*>(Named("light_combo_modeSelect"));
    if (combo == nullptr || combo->GetCurSel() < 0) {
        return -1;
    }
    // The result is the stored list index of the chosen item, which SetLightInfo matches against,
    // not the combo position.
    return static_cast<int>(
        LeadingDecimal(std::string(combo->GetItemAt(combo->GetCurSel())->GetUserData()), 255));
}

LightSetting CLightControlUI::GetLightInfo(LightSetting base) const {
    // Only controls that exist overwrite `base`; with no mode chosen, base.mode stays as passed.
    if (const int mode = SelectedMode(); mode >= 0) {
        base.mode = static_cast<uint8_t>(mode);
    }
    if (const auto* slider = dynamic_cast<const ui::CSliderUI*>(Named("deng_light_slider"))) {
        // Slider values are clamped before narrowing, so 300 stores 255 instead of wrapping to 44.
        base.brightness = static_cast<uint8_t>(std::clamp(slider->GetValue(), 0, 255));
    }
    if (const auto* slider = dynamic_cast<const ui::CSliderUI*>(Named("deng_speed_slider"))) {
        base.speed = static_cast<uint8_t>(std::clamp(slider->GetValue(), 0, 255));
    }
    base.direction = Checked("deng_FXL_check") ? 1 : 0;
    base.multiColor = Checked("deng_7color_check") ? 1 : 0;
    base.red = EditNumber("deng_edit_R");
    base.green = EditNumber("deng_edit_G");
    base.blue = EditNumber("deng_edit_B");
    return base;
}

uint8_t CLightControlUI::KeepColourEdit(std::string_view name) {
    // Reading clamps the value and writing it back replaces the text with the kept number; an edit
    // holding "-5" then shows "0".
    const uint8_t value = EditNumber(name);
    SetEditNumber(name, value);
    return value;
}

uint32_t CLightControlUI::SwatchColour(int n) const {
    // The swatch's preset is its background colour; a missing swatch gives 0.
    const ui::CControlUI* swatch = Named("color_option_" + std::to_string(n));
    return swatch != nullptr ? swatch->GetBkColor() : 0;
}

uint32_t CLightControlUI::AudioSwatchColour(int n) const {
    const ui::CControlUI* swatch = Named("audiocolor_option_" + std::to_string(n));
    return swatch != nullptr ? swatch->GetBkColor() : 0;
}

// One colour goes to the three edits, the palette's selection and the button's background, the
// last as "#FFRRGGBB" text from Hex.
void CLightControlUI::ShowColour(uint8_t red, uint8_t green, uint8_t blue) {
    SetEditNumber("deng_edit_R", red);
    SetEditNumber("deng_edit_G", green);
    SetEditNumber("deng_edit_B", blue);
    if (auto* palette = dynamic_cast<ui::CColorPaletteUI*>(Named("deng_Color_Pallet"))) {
        palette->SetSelectColor(Argb(red, green, blue));
    }
    if (ui::CControlUI* button = Named("deng_colordp_btn")) {
        button->SetAttribute("bkcolor", Hex(Argb(red, green, blue)));
    }
}

void CLightControlUI::ShowAudioColour(uint8_t red, uint8_t green, uint8_t blue) {
    SetEditNumber("deng_audioedit_R", red);
    SetEditNumber("deng_audioedit_G", green);
    SetEditNumber("deng_audioedit_B", blue);
    if (auto* palette = dynamic_cast<ui::CColorPaletteUI*>(Named("deng_audioColor_Pallet"))) {
        palette->SetSelectColor(Argb(red, green, blue));
    }
    if (ui::CControlUI* button = Named("deng_audiocolordp_btn")) {
        button->SetAttribute("bkcolor", Hex(Argb(red, green, blue)));
    }
}

void CLightControlUI::SetAudioLightInfo(const AudioLightSetting& audio) {
    // The audio mode is used directly as a combo position, unlike the light mode's stored index. A
    // mode past the last item leaves the selection unchanged.
    if (auto* combo = dynamic_cast<ui::CComboUI*>(Named("light_combo_audiomodeSelect"));
        combo != nullptr && audio.mode < combo->GetCount()) {
        combo->SelectItem(audio.mode, false, false);
    }
    // A colourType of 1 means foreground; any other value selects background and shows the back
    // colour.
    const bool fore = audio.colourType == 1;
    Check(fore ? "audio_FgColor_check" : "audio_BkColor_check", true);
    Check(fore ? "audio_BkColor_check" : "audio_FgColor_check", false);
    Check("deng_7audiocolor_check", audio.sevenColour != 0);
    if (fore) {
        ShowAudioColour(audio.foreRed, audio.foreGreen, audio.foreBlue);
    } else {
        ShowAudioColour(audio.backRed, audio.backGreen, audio.backBlue);
    }
    // Audio mode 3 disables both the colour edits and the palette.
    Enable("light_audiocolor_layout", audio.mode != 3);
    Enable("audiocolorpallet_layout", audio.mode != 3);
}

AudioLightSetting CLightControlUI::GetAudioLightInfo(AudioLightSetting base) const {
    if (const auto* combo = dynamic_cast<const ui::CComboUI*>(Named("light_combo_audiomodeSelect"));
        combo != nullptr && combo->GetCurSel() >= 0) {
        base.mode = static_cast<uint8_t>(combo->GetCurSel());
    }
    // The edits go into the fore or back triple chosen by the foreground check, and the other
    // triple keeps its base values.
    base.colourType = Checked("audio_FgColor_check") ? 1 : 0;
    base.sevenColour = Checked("deng_7audiocolor_check") ? 1 : 0;
    const uint8_t r = EditNumber("deng_audioedit_R");
    const uint8_t g = EditNumber("deng_audioedit_G");
    const uint8_t b = EditNumber("deng_audioedit_B");
    if (base.colourType == 1) {
        base.foreRed = r;
        base.foreGreen = g;
        base.foreBlue = b;
    } else {
        base.backRed = r;
        base.backGreen = g;
        base.backBlue = b;
    }
    return base;
}

}  // namespace vextar::editors
