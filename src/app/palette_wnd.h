#pragma once

// CColorSelectWnd: the modal palette dialog ("PalletDialog.xml"): a colour
// field, the colour as numbers 0-255 and as a swatch, the 20 preset colours
// and the 20 the user collected (the palette file, profile/palette_file.h).
// OK ends it with 1 and the colour shown; closing or cancelling with 0.

#include <cstdint>

#include "app/app_window.h"
#include "profile/palette_file.h"

namespace vextar::app {

class CColorSelectWnd final : public CAppWindow {
  public:
    // Builds the layout and loads the palette file; false with a reason
    // when the layout cannot be built.
    bool Init(std::string* error);
    // 48, 72, 96, 120, 144, 168 or 192; another value is logged and 96
    // used. The DPI used.
    int SetDpi(int dpi);
    void SetInitialColour(uint32_t argb);
    [[nodiscard]] uint32_t GetColour() const { return colour_; }
    [[nodiscard]] int Result() const { return result_; }
    [[nodiscard]] const Palette& CurrentPalette() const { return palette_.Get(); }
    void OnEscape() override { End(0); }

  protected:
    void OnNotify(ui::TNotifyUI& msg) override;

  private:
    void End(int result);
    // The colour shown on the swatch, the numbers and the field.
    void Show(uint32_t argb, bool field = true);
    void ShowSwatches();

    PaletteFile palette_;
    uint32_t colour_ = 0xFF000000;
    int result_ = 0;
};

}  // namespace vextar::app
