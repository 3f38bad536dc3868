/*
 * Registers the mouse page's control notifications in a route table. Each route pairs a notify
 * type with a control name, matched exactly in any case or by prefix, and lists the device kinds
 * it serves. Most handlers fetch the shown mouse page through a callback at each event, change its
 * CMouseModel, and then call Commit. Commit saves and writes on the device thread and reports a
 * failure through the hooks afterwards. The pointer-speed slider and edit only mirror each other
 * and need no page.
 */
#include "pages/mouse/mouse_routes.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "base/text.h"
#include "devicelink/device_tables.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {

namespace {

using Match = ui::CRouteTable::Match;

// The pointer-speed pair's range.
constexpr int kPointerDpiMin = 200;
constexpr int kPointerDpiMax = 6500;

// A typed number: its leading decimal digits; 0 when it starts otherwise,
// the largest int when it is too long.
int LeadingNumber(std::string_view text) {
    // from_chars stops at the first non-digit and accepts a leading minus but not a plus or
    // spaces. So "120abc" gives 120, "-5" gives -5, " 7" and "+7" give 0, and "-99999999999" gives
    // the smallest int.
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        return text.starts_with('-') ? std::numeric_limits<int>::min()
                                     : std::numeric_limits<int>::max();
    }
    return ec == std::errc() ? value : 0;
}

template <typename T>
T* Sibling(const ui::TNotifyUI& msg, const std::string& name) {
    // Searches the whole window through the sender's paint manager, not only the sender's parent.
    // Returns null when there is no sender, no manager, or the control found is of another type.
    ui::CPaintManagerUI* manager = msg.pSender != nullptr ? msg.pSender->GetManager() : nullptr;
    return manager == nullptr ? nullptr : dynamic_cast<T*>(manager->FindControl(name));
}

// A radio-like option that lost its selection asks for nothing.
bool Deselected(const ui::TNotifyUI& msg) {
    // Senders that are not options count as selected, so their handlers carry on.
    const auto* option = dynamic_cast<const ui::COptionUI*>(msg.pSender);
    return option != nullptr && !option->IsSelected();
}

// Walks the tree depth first. The root itself is never passed to fn, and a key button that is also
// a container is visited and then searched.
void ForEachKeyButton(ui::CControlUI* root,
                      const std::function<void(ui::CDeviceKeyButtonUI&)>& fn) {
    auto* container = dynamic_cast<ui::CContainerUI*>(root);
    if (container == nullptr) {
        return;
    }
    for (int i = 0; i < container->GetCount(); ++i) {
        ui::CControlUI* child = container->GetItemAt(i);
        if (auto* button = dynamic_cast<ui::CDeviceKeyButtonUI*>(child)) {
            fn(*button);
        }
        ForEachKeyButton(child, fn);
    }
}

// A button is a zone when SplitIndexedName finds the prefix "light_", in any case, in either its
// name or its user data.
bool IsZoneButton(const ui::CDeviceKeyButtonUI& button) {
    const IndexedName byName = SplitIndexedName(button.GetName());
    const IndexedName byData = SplitIndexedName(button.GetUserData());
    return (byName.found && EqualsNoCase(byName.prefix, "light_")) ||
           (byData.found && EqualsNoCase(byData.prefix, "light_"));
}

class MouseRoutes {
  public:
    MouseRoutes(std::function<CVarnicMouseDevice*()> page, MouseRouteHooks hooks)
        : page_(std::move(page)), hooks_(std::move(hooks)) {}

    // What the edits changed goes to the profile and the device, once.
    // The saving and writing run on the mouse's device thread; a failure is
    // told to the user when it comes back.
    void Commit(CVarnicMouseDevice& m) const {
        // The size reaches the model only when both sides are positive; otherwise the model keeps
        // its own.
        if (hooks_.screenWidth > 0 && hooks_.screenHeight > 0) {
            m.Model().SetScreenSize(hooks_.screenWidth, hooks_.screenHeight);
        }
        // The job and its completion share the result: the job fills it on the device thread, and
        // the completion reads it. A job that did not run reports nothing.
        auto result = std::make_shared<int32_t>(kResultOk);
        CMouseModel* model = &m.Model();
        m.RunOnDevice(
            CVarnicUSBDevice::DeviceJob::Model, [model, result] { *result = model->Commit(); },
            [result, failed = hooks_.commitFailed](bool ran) {
                if (!ran || *result == kResultOk) {
                    return;
                }
                VEXTAR_LOG_ERROR("mouse settings: %s", ResultText(*result).c_str());
                if (failed) {
                    failed(*result);
                }
            });
    }

    void EnableCheck(ui::TNotifyUI& msg, int i) const {
        CVarnicMouseDevice* m = page_();
        auto* check = dynamic_cast<ui::COptionUI*>(msg.pSender);
        if (m == nullptr || check == nullptr) {
            return;
        }
        // A refused change puts the check back to the model's state and commits nothing.
        if (!m->Model().SetStageEnabled(i, check->IsSelected())) {
            // The last enabled stage and the active one stay on.
            check->Selected(m->Model().IsStageEnabled(i), false);
            return;
        }
        Commit(*m);
    }

    void SelectCheck(ui::TNotifyUI& msg, int i) const {
        CVarnicMouseDevice* m = page_();
        if (m == nullptr || Deselected(msg)) {
            return;
        }
        if (!m->Model().SelectDpiStage(i)) {
            m->ShowStages();  // a switched-off stage stays unselected
            return;
        }
        Commit(*m);
    }

    // The slider's position goes to stage i; `store` at the release only.
    void StageSlider(ui::TNotifyUI& msg, int i, bool store) const {
        CVarnicMouseDevice* m = page_();
        const auto* slider = dynamic_cast<const ui::CSliderUI*>(msg.pSender);
        if (m == nullptr || slider == nullptr) {
            return;
        }
        // Negative slider values become 0 before the unsigned cast.
        m->Model().SetStagePosition(i, static_cast<uint32_t>(std::max(slider->GetValue(), 0)));
        if (store) {
            Commit(*m);
        }
    }

    void StageEdit(ui::TNotifyUI& msg, int i) const {
        CVarnicMouseDevice* m = page_();
        if (m == nullptr || msg.pSender == nullptr) {
            return;
        }
        // The model parses and checks the typed text; a refusal redraws the stages instead of
        // committing.
        if (!m->Model().SetStageEditText(i, msg.pSender->GetText())) {
            m->ShowStages();  // the value shown before comes back
            return;
        }
        Commit(*m);
    }

    void StageColour(int i) const {
        CVarnicMouseDevice* m = page_();
        // Does nothing without a picker or for an index outside the stages.
        if (m == nullptr || !hooks_.pickColour || i < 0 || i >= mouse::kStageCount) {
            return;
        }
        const std::optional<uint32_t> colour = hooks_.pickColour(m->Model().StageColour(i));
        // The alpha byte is dropped, so a pick of 0xFF3366CC is stored as 0x3366CC. A colour the
        // model refuses commits nothing.
        if (colour && m->Model().SetStageColour(i, *colour & 0xFFFFFFU)) {
            Commit(*m);
        }
    }

    void PollingRate(ui::TNotifyUI& msg, int i) const {
        CVarnicMouseDevice* m = page_();
        if (m == nullptr || Deselected(msg)) {
            return;
        }
        // An option beyond the mouse's rates counts as the first.
        if (i < 0 || i >= mouse::kPollingRates) {
            i = 0;
        }
        m->Model().SetPollingIndex(i);
        Commit(*m);
    }

    // The pointer, scroll and double-click settings live in the profile only:
    // the control's value goes into the system settings record.
    using Pointer = CMouseModel::Pointer;
    void PointerSetting(ui::TNotifyUI& msg, Pointer which) const {
        CVarnicMouseDevice* m = page_();
        if (m == nullptr) {
            return;
        }
        int value = 0;
        if (const auto* slider = dynamic_cast<const ui::CSliderUI*>(msg.pSender)) {
            value = slider->GetValue();
        } else if (const auto* check = dynamic_cast<const ui::COptionUI*>(msg.pSender)) {
            value = check->IsSelected() ? 1 : 0;
        } else {
            return;
        }
        // Values are clamped to 16 bits: a slider at -3 stores 0 and one at 70000 stores 65535. A
        // check stores 1 or 0.
        const auto v = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
        m->Model().SetPointer(which, v);
        if (which == Pointer::ScrollSpeed) {
            // Moving the speed switches page scrolling off.
            m->Model().SetPointer(Pointer::PageScroll, 0);
            if (auto* page = dynamic_cast<ui::COptionUI*>(m->FindByName("scrolls_page_check"))) {
                page->Selected(false, false);
            }
        }
        Commit(*m);
    }

    // Switches the page's tab only; nothing is stored or committed.
    void SettingsTab(ui::TNotifyUI& msg, int i) const {
        CVarnicMouseDevice* m = page_();
        if (m != nullptr && !Deselected(msg)) {
            m->SelectSettingsTab(i);
        }
    }

    // Every zone button of the panel marked (selected or disabled), at
    // least one selected, and the profile readable: the page reloads it and
    // the device takes it.
    void ZoneSelectionEnd(ui::TNotifyUI& msg) const {
        CVarnicMouseDevice* m = page_();
        if (m == nullptr) {
            return;
        }
        // An empty panel leaves allMarked true but anySelected false, so it does nothing. A
        // disabled zone button counts as marked but not as selected.
        bool allMarked = true;
        bool anySelected = false;
        ForEachKeyButton(msg.pSender, [&](ui::CDeviceKeyButtonUI& button) {
            if (!IsZoneButton(button)) {
                return;
            }
            anySelected = anySelected || button.IsSelected();
            allMarked = allMarked && (button.IsSelected() || !button.IsEnabled());
        });
        // The profile file must open for reading; otherwise the event is dropped.
        if (!allMarked || !anySelected || !std::ifstream(m->GetProfilePath()).good()) {
            return;
        }
        // The reload and the write go on the mouse's device thread; the
        // lighting follows on the window's.
        const int width = hooks_.screenWidth;
        const int height = hooks_.screenHeight;
        m->RunOnDevice(
            CVarnicUSBDevice::DeviceJob::Model,
            [m, width, height] {
                // The profile is reloaded from disk, then the settings are written to the mouse
                // with the screen size copied in from the hooks.
                m->LoadProfile();
                m->WriteSettings(0, 0, 1, width, height);
            },
            [m](bool ran) {
                if (ran) {
                    m->ApplyLighting();
                }
            });
    }

    void SystemSettings(int i) const {
        // Only indexes 0 and 1 reach the hook; any other "windowdeviceset_" click is ignored.
        if ((i == 0 || i == 1) && hooks_.openSystemMouseSettings) {
            hooks_.openSystemMouseSettings(i);
        }
    }

  private:
    std::function<CVarnicMouseDevice*()> page_;
    MouseRouteHooks hooks_;
};

// The pointer-speed slider and its edit only show each other.
void PointerSliderMoved(ui::TNotifyUI& msg, int i) {
    const auto* slider = dynamic_cast<const ui::CSliderUI*>(msg.pSender);
    if (auto* edit = Sibling<ui::CControlUI>(msg, "zentor_DPI_edit_" + std::to_string(i));
        slider != nullptr && edit != nullptr) {
        // The slider's value is copied as it stands: nothing is clamped and nothing is stored.
        edit->SetText(std::to_string(slider->GetValue()));
    }
}

void PointerEditLeft(ui::TNotifyUI& msg, int i) {
    if (msg.pSender == nullptr) {
        return;
    }
    // The text is clamped to the pointer-speed range and written back, then the slider follows.
    // "7000" becomes 6500, "abc" reads as 0 and becomes 200, and "450x" becomes 450.
    const int value =
        std::clamp(LeadingNumber(msg.pSender->GetText()), kPointerDpiMin, kPointerDpiMax);
    msg.pSender->SetText(std::to_string(value));
    if (auto* slider = Sibling<ui::CSliderUI>(msg, "zentor_DPI_slider_" + std::to_string(i))) {
        slider->SetValue(value);
    }
}

}  // namespace

void RegisterMouseRoutes(ui::CRouteTable& table, std::function<CVarnicMouseDevice*()> currentPage,
                         MouseRouteHooks hooks) {
    // One const routes object serves every handler below, and each lambda holds its own copy of
    // the pointer, so the object lives as long as any route does.
    auto routes = std::make_shared<const MouseRoutes>(std::move(currentPage), std::move(hooks));
    // Through its receiver the mouse page is still the mouse page.
    const std::vector<int> mouse = {kKindMouse, kKindMouseReceiver};
    // Builds one route entry from its arguments; withoutPage marks routes whose handler needs no
    // mouse page.
    auto add = [&](std::string_view type, Match match, std::string name, std::vector<int> kinds,
                   bool withoutPage, ui::CRouteTable::Handler handler) {
        table.Add({std::string(type), match, std::move(name), std::move(kinds), withoutPage,
                   std::move(handler)});
    };
    namespace n = ui::notify;
    add(n::kSelectChanged, Match::Prefix, "DPI_enable_check_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->EnableCheck(msg, i); });
    add(n::kSelectChanged, Match::Prefix, "DPI_select_check_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->SelectCheck(msg, i); });
    // Both slider events share the prefix: a release (value changed) stores and commits, while a
    // drag (move value changed) only updates the model.
    add(n::kValueChanged, Match::Prefix, "DPI_slider_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->StageSlider(msg, i, true); });
    add(n::kMoveValueChanged, Match::Prefix, "DPI_slider_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->StageSlider(msg, i, false); });
    add(n::kKillFocus, Match::Prefix, "DPI_edit_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->StageEdit(msg, i); });
    add(n::kClick, Match::Prefix, "DPI_color_option_", mouse, false,
        [routes](ui::TNotifyUI&, int i) { routes->StageColour(i); });
    add(n::kSelectChanged, Match::Prefix, "polling_rate_option_", {kKindMouse, kKindMouseReceiver},
        false, [routes](ui::TNotifyUI& msg, int i) { routes->PollingRate(msg, i); });
    add(n::kSelectChanged, Match::Prefix, "mouse_device_seting_option_", mouse, false,
        [routes](ui::TNotifyUI& msg, int i) { routes->SettingsTab(msg, i); });
    // The zone panel is matched by its own name in any case; ZoneSelectionEnd walks its children.
    add(n::kClickSelectEnd, Match::AnyCase, "mouse_device_key_light", mouse, false,
        [routes](ui::TNotifyUI& msg, int) { routes->ZoneSelectionEnd(msg); });
    using Pointer = CMouseModel::Pointer;
    // Makes one handler per pointer setting, each bound to its Pointer value.
    auto pointer = [routes](Pointer which) {
        return [routes, which](ui::TNotifyUI& msg, int) { routes->PointerSetting(msg, which); };
    };
    add(n::kValueChanged, Match::AnyCase, "pointer_speed_slider", mouse, false,
        pointer(Pointer::Speed));
    add(n::kSelectChanged, Match::AnyCase, "pointer_precision_check", mouse, false,
        pointer(Pointer::Precision));
    add(n::kSelectChanged, Match::AnyCase, "scrolls_page_check", mouse, false,
        pointer(Pointer::PageScroll));
    add(n::kValueChanged, Match::AnyCase, "scroll_speed_slider", mouse, false,
        pointer(Pointer::ScrollSpeed));
    add(n::kValueChanged, Match::AnyCase, "double_click_slider", mouse, false,
        pointer(Pointer::DoubleClick));
    add(n::kClick, Match::Prefix, "windowdeviceset_", {}, false,
        [routes](ui::TNotifyUI&, int i) { routes->SystemSettings(i); });
    // The pointer-speed pair needs no page; a click on the track moves the
    // slider without a drag, so its release updates the edit as well.
    add(n::kMoveValueChanged, Match::Prefix, "zentor_DPI_slider_", {}, true, PointerSliderMoved);
    add(n::kValueChanged, Match::Prefix, "zentor_DPI_slider_", {}, true, PointerSliderMoved);
    add(n::kKillFocus, Match::Prefix, "zentor_DPI_edit_", {}, true, PointerEditLeft);
}

}  // namespace vextar
