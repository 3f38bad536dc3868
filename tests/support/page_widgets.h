#pragma once

// What the main window builds for a device page's skin, for tests that
// build a page without the window: the widgets, the profile strip and the
// lighting and key assignment panels with their layouts.

#include <memory>
#include <string_view>
#include <utility>

#include "editors/device_profile.h"
#include "editors/key_set_control.h"
#include "editors/light_control.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar::test {

class PageWidgets : public ui::IDialogBuilderCallback {
  public:
    std::unique_ptr<ui::CControlUI> CreateControl(std::string_view name) override {
        if (name == "DeviceProfile") {
            return std::make_unique<editors::CDeviceProfileUI>();
        }
        if (name == "LightControl") {
            return std::make_unique<editors::CLightControlUI>();
        }
        if (name == "KeySetControl") {
            return std::make_unique<editors::CKeySetControlUI>();
        }
        for (const auto& [cls, layout] :
             {std::pair{"DeviceProfileUI", "XML\\CustomControlXML\\DeviceProfile.xml"},
              std::pair{"LightSetControlUI", "XML\\CustomControlXML\\LightControl.xml"},
              std::pair{"KeySetControlUI", "XML\\CustomControlXML\\KeySetControl.xml"}}) {
            if (name == cls) {
                ui::CDialogBuilder builder;
                return builder.Create(layout, this, manager);
            }
        }
        return ui::CreateWidget(name);
    }
    ui::CPaintManagerUI* manager = nullptr;
};

}  // namespace vextar::test
