/*
 * Runs the colour dialog around one current colour, colour_, which Show forces opaque and writes
 * to the swatch button, the three number edits and, when asked, the colour field. Init must run
 * first: it builds the layout, loads palette_ and draws the preset and collected slots with
 * ShowSwatches. OnNotify turns field changes, edits losing focus and clicks into calls of Show,
 * palette_ and End. End stores the result and closes the view, so Result and GetColour are read
 * afterwards.
 */
#include "app/palette_wnd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "platform/log.h"
#include "ui/controls.h"

namespace vextar::app {

namespace {

// The only values SetDpi passes on; any other one is logged and replaced by 96.
constexpr int kKnownDpis[] = {48, 72, 96, 120, 144, 168, 192};

// Eight uppercase hex digits after '#', alpha first: 0xFF00FF80 gives "#FF00FF80", nine characters
// plus the terminator, which fit the 16-byte buffer.
std::string Hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", argb);
    return text;
}

// The index sets the shift 16 - 8 * i: red at 16, green at 8, blue at 0. Show and OnNotify both
// rely on this order.
constexpr std::array<const char*, 3> kEdits = {"color_edit_r", "color_edit_g", "color_edit_b"};

}  // namespace

bool CColorSelectWnd::Init(std::string* error) {
    className_ = "ColorSelectWnd";
    title_ = "PalletDialog";
    if (!Build("PalletDialog.xml", error)) {
        return false;
    }
    palette_.Load();
    ShowSwatches();
    return true;
}

int CColorSelectWnd::SetDpi(int dpi) {
    if (std::find(std::begin(kKnownDpis), std::end(kKnownDpis), dpi) == std::end(kKnownDpis)) {
        VEXTAR_LOG_ERROR("SET_WND DPI SET ERROR");
        dpi = 96;
    }
    return SetDPI(dpi);
}

void CColorSelectWnd::SetInitialColour(uint32_t argb) {
    Show(argb);
}

void CColorSelectWnd::Show(uint32_t argb, bool field) {
    // Alpha is always forced to 0xFF: 0x12345678 becomes 0xFF345678.
    colour_ = 0xFF000000U | (argb & 0xFFFFFFU);
    if (ui::CControlUI* swatch = Find("color_show_btn")) {
        swatch->SetAttribute("bkcolor", Hex(colour_));
    }
    for (std::size_t i = 0; i < kEdits.size(); ++i) {
        if (ui::CControlUI* edit = Find(kEdits[i])) {
            // For i = 1 this is (colour_ >> 8) & 0xFF, the green byte.
            edit->SetText(std::to_string((colour_ >> (16 - 8 * i)) & 0xFF));
        }
    }
    // field is false only when the field itself reported the colour, so the value is not written
    // back into the control it came from.
    if (auto* pallet = dynamic_cast<ui::CColorPaletteUI*>(Find("Pallet")); pallet && field) {
        pallet->SetSelectColor(colour_);
    }
}

void CColorSelectWnd::ShowSwatches() {
    const Palette& p = palette_.Get();
    for (int i = 0; i < kPaletteSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (auto* preset =
                dynamic_cast<ui::COptionUI*>(Find("color_option_" + std::to_string(i)))) {
            preset->SetAttribute("bkcolor", Hex(p.presets[slot].colour));
            // Only the selected slot shows a bullet; every other slot's text is cleared.
            preset->SetText(i == p.presetSelected ? "•" : "");
        }
        if (auto* kept =
                dynamic_cast<ui::COptionUI*>(Find("collect_color_option_" + std::to_string(i)))) {
            // A slot that holds no collected colour gets a fixed background instead.
            kept->SetAttribute("bkcolor", p.collected[slot].collected
                                              ? Hex(p.collected[slot].colour)
                                              : std::string("#FF2A2E37"));
            kept->SetText(i == p.collectedSelected ? "•" : "");
        }
    }
}

// With no view, only the result is stored.
void CColorSelectWnd::End(int result) {
    result_ = result;
    if (view_) {
        view_->Close();
    }
}

void CColorSelectWnd::OnNotify(ui::TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const std::string& name = msg.pSender->GetName();
    if ((msg.sType == ui::notify::kColorChanging || msg.sType == ui::notify::kColorChanged) &&
        name == "Pallet") {
        // The field carries the colour in wParam.
        Show(static_cast<uint32_t>(msg.wParam), false);
        return;
    }
    if (msg.sType == ui::notify::kKillFocus &&
        std::find(kEdits.begin(), kEdits.end(), name) != kEdits.end()) {
        // Each number is kept within 0-255 and shown as kept.
        uint32_t argb = 0xFF000000;
        for (std::size_t i = 0; i < kEdits.size(); ++i) {
            const ui::CControlUI* edit = Find(kEdits[i]);
            // A missing edit counts as 0.
            const uint32_t v =
                edit != nullptr ? LeadingDecimal(std::string(edit->GetText()), 255) : 0;
            // Red 18, green 52 and blue 86 give 0xFF123456.
            argb |= v << (16 - 8 * i);
        }
        // Field left true, so the colour field follows the numbers, and the edits are rewritten
        // with the values actually used.
        Show(argb);
        return;
    }
    if (msg.sType != ui::notify::kClick) {
        return;
    }
    if (name == "okbtn") {
        End(1);
        return;
    }
    if (name == "closebtn" || name == "cancel_btn") {
        End(0);
        return;
    }
    if (name == "collect_btn") {
        // The current colour goes into the collected slot that is selected, and the slots are
        // redrawn to show it.
        palette_.Collect(palette_.Get().collectedSelected, colour_);
        ShowSwatches();
        return;
    }
    // Names such as "color_option_7" split into a prefix and a number. A name without a number, or
    // with a number outside 0 to kPaletteSlots - 1, is ignored.
    const IndexedName split = SplitIndexedName(name);
    if (!split.found || split.number < 0 || split.number >= kPaletteSlots) {
        return;
    }
    const auto slot = static_cast<std::size_t>(split.number);
    if (split.prefix == "color_option_") {
        palette_.SelectPreset(split.number);
        Show(palette_.Get().presets[slot].colour);
        ShowSwatches();
    } else if (split.prefix == "collect_color_option_") {
        // A slot with a colour makes it current; any slot is where the next
        // colour kept goes.
        const PaletteSlot kept = palette_.Get().collected[slot];
        // The slot is copied before the selection changes, so its colour is read as it was.
        palette_.SelectCollected(split.number);
        if (kept.collected) {
            Show(kept.colour);
        }
        ShowSwatches();
    }
}

}  // namespace vextar::app
