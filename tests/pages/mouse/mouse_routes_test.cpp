/*
 * Exercises the mouse page's notification routes from end to end. The fixture builds the page from
 * its skin against a simulated mouse reached by cable and forwards every window notification to
 * the route table. The tests then check that user actions reach the page model, the stored profile
 * and the device memory. Notify dispatches with pageKind_, so a test can change that field to see
 * how the routes behave for another page kind. Record reads the device's record 0, and Stored
 * loads the persisted profile into a fresh page.
 */
#include "pages/mouse/mouse_routes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "device/mouse/mouse_protocol.h"
#include "devicelink/device_tables.h"
#include "editors/device_profile.h"
#include "editors/light_control.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "profile/paths.h"
#include "sim/sim_catalog.h"
#include "support/page_widgets.h"
#include "ui/paint_manager.h"
#include "ui/user_actions.h"
#include "ui/widgets/widgets.h"

namespace vextar {
namespace {

namespace fs = std::filesystem;

using Widgets = test::PageWidgets;

// The mouse page built from its skin, connected to the simulated mouse by
// cable, with the window's notifications going through the mouse's routes.
class MousePage : public ::testing::Test, public ui::INotifyUI {
  protected:
    // Each run gets its own data root under the temp directory, keyed by process id. It is removed
    // first so that a profile left over from an earlier run with the same id cannot be loaded.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vextar_mouse_page_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        paths::SetDataRoot((root_ / "user").string());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);

        // The firmware and model handles kept here are what later tests use to clear and inspect
        // requests and to read device memory.
        sim::SimDevices devices;
        std::string error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*backend_, "mouse", error, {}, &devices)) << error;
        firmware_ = devices.firmware.at("mouse");
        model_ = devices.models.at("mouse");
        InterfaceWorkingCopy rows;
        BindPresentInterfaces(rows, backend_);
        std::string path;
        // When several rows match, the last connected command-channel row wins. Its path is opened
        // further down and its row becomes the page's identity; if none matches, the assertion
        // below stops the test.
        for (const HidInterfaceRow& r : rows.Snapshot()) {
            if (r.connected != 0 && r.channel == kChannelCommand) {
                path = r.path;
                row_ = r;
            }
        }
        ASSERT_FALSE(path.empty());

        // Widget classes must be registered before BuildControls parses the skin. The skin folder
        // is taken as the sibling of the default data folder.
        ui::RegisterWidgetClasses();
        manager_.SetResourcePath(
            (fs::path(VEXTAR_SOURCE_DEFAULT_DATA).parent_path() / "skin").string());
        // AttachDialog moves ownership of the page to the manager, so mouse_ is a non-owning
        // pointer that stays valid as long as manager_ lives.
        auto page = std::make_unique<CVarnicMouseDevice>(backend_);
        mouse_ = page.get();
        mouse_->SetIdentity(row_);
        // Entry 0 of the device page table supplies the mouse's skin and zone count.
        mouse_->SetPageSkin(kDevicePageTable[0].pageSkin);
        mouse_->SetZoneCount(kDevicePageTable[0].zoneCount);
        manager_.AttachDialog(std::move(page));
        widgets_.manager = &manager_;
        ASSERT_TRUE(mouse_->BuildControls(&widgets_, &error)) << error;
        // With the fixture registered as notifier, every notification the manager raises reaches
        // Notify and so the route table.
        manager_.AddNotifier(this);
        manager_.SetClientSize({1200, 760});
        manager_.UpdateLayout();

        // The command interface is opened on the simulated path and the link is put in cable mode
        // before OnConnected runs. Stopping the effect thread afterwards keeps lighting from
        // running in the background during the tests.
        CDeviceLink& link = mouse_->CommandLink();
        ASSERT_TRUE(link.cableInterface.Open(path, true, true, true, false));
        link.SetMode(CDeviceLink::kModeCable);
        link.open = true;
        mouse_->OnConnected();
        mouse_->StopEffectThread();

        // The screen width given here reappears in record bytes 60 and 61. The settings hook
        // records each index it is called with. The colour hook records the initial colour and
        // returns pickedColour_, which is empty unless a test sets it.
        MouseRouteHooks hooks;
        hooks.screenWidth = 2560;
        hooks.screenHeight = 1440;
        hooks.openSystemMouseSettings = [this](int which) { systemSettings_.push_back(which); };
        hooks.pickColour = [this](uint32_t initial) {
            initialColour_ = initial;
            return pickedColour_;
        };
        // The routes obtain the page through a lambda, so they read mouse_ at dispatch time rather
        // than capturing it once.
        RegisterMouseRoutes(
            routes_, [this] { return mouse_; }, hooks);
    }

    // The notifier is removed and the global data paths are reset, so that later tests neither
    // call back into a destroyed fixture nor inherit this root.
    void TearDown() override {
        manager_.RemoveNotifier(this);
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
        fs::remove_all(root_);
    }

    // The current pageKind_ is used at each dispatch, so a test that changes it affects every
    // later notification.
    void Notify(ui::TNotifyUI& msg) override { routes_.Dispatch(msg, pageKind_); }

    // A control of the wrong type also yields null through dynamic_cast. The EXPECT reports the
    // name but lets the test continue, and most callers dereference the result directly.
    template <typename T = ui::CControlUI>
    T* Find(const std::string& name) {
        auto* found = dynamic_cast<T*>(manager_.FindControl(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Settings tabs are option controls suffixed with their index. These tests use tab 1 for the
    // DPI stages and tab 2 for the pointer and polling settings.
    void ShowSettingsTab(int n) {
        ASSERT_TRUE(user_.Click(Find(("mouse_device_seting_option_" + std::to_string(n)))));
    }

    // Record 0 as the device holds it.
    std::vector<uint8_t> Record() const { return model_->Memory(0, 71); }
    // Each stage takes nine bytes starting at offset 14, and bytes 2 and 3 of that entry hold the
    // position low byte first. For example, stage 2 starts at byte 32, so its position is read
    // from bytes 34 and 35.
    static int StageX(const std::vector<uint8_t>& r, int s) {
        return r[14 + 9 * s + 2] | (r[14 + 9 * s + 3] << 8);
    }

    // The stored profile, as a new page reads it.
    std::unique_ptr<CVarnicMouseDevice> Stored() {
        // A fresh page reads the persisted profile rather than the live model. LoadProfile is
        // expected to return 1.
        auto again = std::make_unique<CVarnicMouseDevice>(backend_);
        EXPECT_EQ(again->LoadProfile(), 1);
        return again;
    }

    fs::path root_;
    // backend_ is created along with the fixture, before SetUp runs, because SetUp adds the
    // simulated devices to it.
    std::shared_ptr<sim::SimHidBackend> backend_ = std::make_shared<sim::SimHidBackend>();
    std::shared_ptr<sim::CommandFirmware> firmware_;
    std::shared_ptr<sim::PeripheralModel> model_;
    HidInterfaceRow row_{};
    Widgets widgets_;
    // clock_ is declared before manager_, and manager_ before user_, so each is constructed before
    // the member that takes it by reference.
    platform::FakeClock clock_;
    ui::CPaintManagerUI manager_{clock_};
    ui::CUserActions user_{manager_};
    CVarnicMouseDevice* mouse_ = nullptr;
    ui::CRouteTable routes_;
    int pageKind_ = kKindMouse;
    std::vector<int> systemSettings_;
    uint32_t initialColour_ = 0;
    // An empty value stands for a cancelled colour choice.
    std::optional<uint32_t> pickedColour_;
};

// Checks that every key control is named key_ with its index and that all 15 zones show light. For
// each stage it checks that the slider's maximum is the scale's highest step, that the edit shows
// the stage's DPI, and that only the active stage's select check is selected.
TEST_F(MousePage, TheSkinBindsEveryKeyZoneAndStage) {
    for (int k = 0; k < mouse::kKeyCount; ++k) {
        ASSERT_NE(mouse_->KeyControl(k), nullptr) << k;
        EXPECT_EQ(mouse_->KeyControl(k)->GetName(), "key_" + std::to_string(k));
    }
    for (int z = 0; z < mouse_->GetZoneCount(); ++z) {
        ASSERT_NE(mouse_->ZoneControl(z), nullptr) << z;
        EXPECT_TRUE(mouse_->ZoneControl(z)->IsLightShown());
    }
    EXPECT_EQ(mouse_->GetZoneCount(), 15);
    for (int i = 0; i < mouse::kStageCount; ++i) {
        const std::string n = std::to_string(i);
        auto* slider = Find<ui::CSliderUI>("DPI_slider_" + n);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetMaxValue(), static_cast<int>(mouse_->Model().Scale().highestStep));
        EXPECT_EQ(Find("DPI_edit_" + n)->GetText(), std::to_string(mouse_->Model().StageDpi(i)));
        EXPECT_NE(Find("DPI_layout_" + n), nullptr);
        EXPECT_NE(Find("DPI_color_option_" + n), nullptr);
        EXPECT_EQ(Find<ui::COptionUI>("DPI_select_check_" + n)->IsSelected(),
                  i == mouse_->Model().ActiveStage());
    }
    for (const char* name :
         {"device_function_switch", "device_key_function_switch", "DeviceProfileItem",
          "LightControlItem", "MacroControlItem", "KeySetControlItem", "ShootControlItem",
          "device_setkeyinfo_list", "windowdeviceset_0", "windowdeviceset_1"}) {
        EXPECT_NE(Find(name), nullptr);
    }
    // Showing function tab 2 hides the hint element.
    mouse_->ShowFunctionTab(2);
    EXPECT_FALSE(Find("device_tishi_info")->IsVisible());
}

TEST_F(MousePage, StageSliderAndEditReachTheProfileAndTheDevice) {
    ShowSettingsTab(1);
    EXPECT_TRUE(Find("DPI_slider_2")->IsVisible());
    auto* slider = Find<ui::CSliderUI>("DPI_slider_2");
    firmware_->ClearRequests();
    ASSERT_TRUE(user_.DragSlider(slider, 40));
    const int v = slider->GetValue();  // where a pixel of the drag lands
    // A drag moves by whole pixels, so the value can land one step away from 40. The rest of the
    // test compares against the actual value v.
    ASSERT_NEAR(v, 40, 1);
    EXPECT_EQ(mouse_->Model().StagePosition(2), static_cast<uint32_t>(v));
    EXPECT_EQ(
        Find("DPI_edit_2")->GetText(),
        std::to_string(mouse::PositionToDpi(mouse_->Model().Scale(), static_cast<uint32_t>(v))));
    // Releasing the drag writes the same position into the stage's record entry.
    EXPECT_EQ(StageX(Record(), 2), v);
    EXPECT_EQ(Record()[60] | (Record()[61] << 8), 2560);  // the screen size given at start
    // The position is also persisted to the profile.
    EXPECT_EQ(Stored()->Model().StagePosition(2), static_cast<uint32_t>(v));

    // Typing a DPI and Enter: written back through the inverse.
    ASSERT_TRUE(user_.ReplaceText(Find<ui::CEditUI>("DPI_edit_1"), "1600"));
    // Enter commits the typed value. 1600 DPI maps back to position 31 on this scale, and that
    // position reaches the slider, the record and the profile.
    ASSERT_TRUE(user_.PressKey(ui::kKeyReturn));
    EXPECT_EQ(mouse_->Model().StagePosition(1), 31U);
    EXPECT_EQ(Find<ui::CSliderUI>("DPI_slider_1")->GetValue(), 31);
    EXPECT_EQ(StageX(Record(), 1), 31);
    EXPECT_EQ(Stored()->Model().StagePosition(1), 31U);

    // An entry without a number gives the stage back its DPI, not the lowest.
    for (const char* typed : {"", "abc"}) {
        // Losing focus commits the edit. Both the empty and the non-numeric entry leave position
        // 31 in place and restore the text 1600.
        ASSERT_TRUE(user_.ReplaceText(Find<ui::CEditUI>("DPI_edit_1"), typed));
        user_.KillFocus();
        EXPECT_EQ(mouse_->Model().StagePosition(1), 31U) << typed;
        EXPECT_EQ(Find("DPI_edit_1")->GetText(), "1600") << typed;
        EXPECT_EQ(StageX(Record(), 1), 31) << typed;
    }
}

// The Performance tab shows the pointer settings the profile holds, whoever
// set them.
TEST_F(MousePage, PointerSettingsShowWhatTheModelHolds) {
    using Pointer = CMouseModel::Pointer;
    // The model is changed directly, without any control being touched, and the controls still
    // follow it.
    mouse_->Model().SetPointer(Pointer::Precision, 1);
    mouse_->Model().SetPointer(Pointer::Speed, 7);
    EXPECT_TRUE(Find<ui::COptionUI>("pointer_precision_check")->IsSelected());
    EXPECT_EQ(Find<ui::CSliderUI>("pointer_speed_slider")->GetValue(), 7);
    mouse_->Model().SetPointer(Pointer::Precision, 0);
    EXPECT_FALSE(Find<ui::COptionUI>("pointer_precision_check")->IsSelected());
}

// Only a move notification is dispatched here, with no release after it. It updates the DPI edit
// text, but the record stays byte for byte the same and the stored profile does not hold 12.
TEST_F(MousePage, DraggingShowsTheStageButStoresOnlyAtTheRelease) {
    ShowSettingsTab(1);
    auto* slider = Find<ui::CSliderUI>("DPI_slider_0");
    const std::vector<uint8_t> before = Record();
    ui::TNotifyUI move{std::string(ui::notify::kMoveValueChanged), slider};
    slider->SetValue(12);
    routes_.Dispatch(move, kKindMouse);
    EXPECT_EQ(Find("DPI_edit_0")->GetText(),
              std::to_string(mouse::PositionToDpi(mouse_->Model().Scale(), 12)));
    EXPECT_EQ(Record(), before);
    EXPECT_NE(Stored()->Model().StagePosition(0), 12U);
}

// Turns off every enabled stage other than the active one and checks that the active stage's check
// can then be neither clicked nor cleared by code. It then switches one stage back on.
TEST_F(MousePage, EnableChecksKeepTheActiveAndTheLastStageOn) {
    ShowSettingsTab(1);
    const int active = mouse_->Model().ActiveStage();
    auto check = [&](int i) {
        return Find<ui::COptionUI>("DPI_enable_check_" + std::to_string(i));
    };
    // Every other stage can go off; its row goes with it.
    for (int i = 0; i < mouse::kStageCount; ++i) {
        // The active stage and stages that are already off are skipped.
        if (i == active || !mouse_->Model().IsStageEnabled(i)) {
            continue;
        }
        ASSERT_TRUE(user_.Click(check(i))) << i;
        EXPECT_FALSE(mouse_->Model().IsStageEnabled(i));
        EXPECT_FALSE(Find("DPI_layout_" + std::to_string(i))->IsEnabled());
        // Byte 0 of a stage's nine-byte entry is its enabled flag, 0 once switched off.
        EXPECT_EQ(Record()[14 + 9 * i], 0);
        // Its row takes no edits while it is off.
        const uint32_t before = mouse_->Model().StagePosition(i);
        // Both helpers return false on the disabled row, and the position stays where it was.
        EXPECT_FALSE(user_.DragSlider(Find<ui::CSliderUI>("DPI_slider_" + std::to_string(i)), 5));
        EXPECT_FALSE(user_.ReplaceText(Find<ui::CEditUI>("DPI_edit_" + std::to_string(i)), "900"));
        EXPECT_EQ(mouse_->Model().StagePosition(i), before);
    }
    // The active stage, now the only one, cannot be reached...
    EXPECT_FALSE(check(active)->IsEnabled());
    // Click reports false for a disabled control.
    EXPECT_FALSE(user_.Click(check(active)));
    // ...and a program that clears its check gets it back.
    check(active)->Selected(false);
    // Clearing the check from code is reverted: it ends up selected again and the model keeps the
    // stage enabled.
    EXPECT_TRUE(check(active)->IsSelected());
    EXPECT_TRUE(mouse_->Model().IsStageEnabled(active));
    // Switching one on again.
    const int other = (active + 1) % mouse::kStageCount;
    ASSERT_TRUE(user_.Click(check(other)));
    EXPECT_TRUE(mouse_->Model().IsStageEnabled(other));
    EXPECT_TRUE(Find("DPI_layout_" + std::to_string(other))->IsEnabled());
    EXPECT_EQ(Record()[14 + 9 * other], 1);
    EXPECT_TRUE(Stored()->Model().IsStageEnabled(other));
}

// The count of finished device sequences is taken first and compared at the end. Equality shows
// that pointer settings go to the profile without any device traffic.
TEST_F(MousePage, PointerSettingsGoToTheProfileOnly) {
    ShowSettingsTab(2);
    const uint64_t sequences = model_->SequencesEnded();
    auto* speed = Find<ui::CSliderUI>("pointer_speed_slider");
    auto* doubleClick = Find<ui::CSliderUI>("double_click_slider");
    ASSERT_TRUE(user_.DragSlider(speed, 15));
    ASSERT_TRUE(user_.DragSlider(doubleClick, 700));
    EXPECT_NEAR(doubleClick->GetValue(), 700, 5);  // a pixel holds a few milliseconds
    // The check shows what the profile holds, and a click turns it over.
    const uint16_t precision = mouse_->Model().SystemStages()[2];
    EXPECT_EQ(Find<ui::COptionUI>("pointer_precision_check")->IsSelected(), precision != 0);
    ASSERT_TRUE(user_.Click(Find("pointer_precision_check")));
    ASSERT_TRUE(user_.Click(Find("scrolls_page_check")));
    // As read here, the stored slots are: 0 double-click time, 1 pointer speed, 2 precision, 3
    // page scrolling, 4 scroll speed.
    MouseSystemSettings s = Stored()->Model().SystemStages();
    EXPECT_EQ(s[1], speed->GetValue());
    EXPECT_EQ(s[0], doubleClick->GetValue());
    // The click inverted the precision flag.
    EXPECT_EQ(s[2], precision != 0 ? 0 : 1);
    EXPECT_EQ(s[3], 1);
    // Moving the scroll speed switches page scrolling off.
    auto* scroll = Find<ui::CSliderUI>("scroll_speed_slider");
    // Dragging the scroll speed stores the new speed and clears page scrolling, both in the
    // profile and on its check.
    ASSERT_TRUE(user_.DragSlider(scroll, 40));
    s = Stored()->Model().SystemStages();
    EXPECT_EQ(s[4], scroll->GetValue());
    EXPECT_EQ(s[3], 0);
    EXPECT_FALSE(Find<ui::COptionUI>("scrolls_page_check")->IsSelected());
    EXPECT_EQ(model_->SequencesEnded(), sequences);  // nothing went to the device
}

TEST_F(MousePage, SelectingAStagePollingRateAndColour) {
    ShowSettingsTab(1);
    // Picks the stage two after the active one, wrapping. It is enabled first if needed, because a
    // disabled row takes no clicks.
    const int stage = (mouse_->Model().ActiveStage() + 2) % mouse::kStageCount;
    if (!mouse_->Model().IsStageEnabled(stage)) {
        ASSERT_TRUE(user_.Click(Find("DPI_enable_check_" + std::to_string(stage))));
    }
    ASSERT_TRUE(user_.Click(Find("DPI_select_check_" + std::to_string(stage))));
    EXPECT_EQ(mouse_->Model().ActiveStage(), stage);
    // Byte 12 of the record holds the active stage index.
    EXPECT_EQ(Record()[12], stage);
    // Once active, the stage's enable check is disabled, as in the enable test.
    EXPECT_FALSE(Find("DPI_enable_check_" + std::to_string(stage))->IsEnabled());

    // A cancelled colour choice changes nothing; a chosen one is stored and sent.
    const uint32_t old = mouse_->Model().StageColour(1);
    // With pickedColour_ empty the picker returns nothing. It still receives the stage's current
    // colour as its initial value, and the stage colour is left unchanged.
    ASSERT_TRUE(user_.Click(Find("DPI_color_option_1")));
    EXPECT_EQ(initialColour_, old);
    EXPECT_EQ(mouse_->Model().StageColour(1), old);
    // For 0xFF112233 the record stores only red, green and blue, 0x11 0x22 0x33, at bytes 6 to 8
    // of stage 1's entry, which are record bytes 29 to 31.
    pickedColour_ = 0xFF112233U;
    ASSERT_TRUE(user_.Click(Find("DPI_color_option_1")));
    EXPECT_EQ(mouse_->Model().StageColour(1), 0xFF112233U);
    EXPECT_EQ(Find("DPI_color_option_1")->GetBkColor(), 0xFF112233U);
    const std::vector<uint8_t> r = Record();
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 14 + 9 + 6, r.begin() + 14 + 9 + 9),
              (std::vector<uint8_t>{0x11, 0x22, 0x33}));

    ShowSettingsTab(2);
    // Polling option 3 sets polling index 3 in the model, in record byte 11 and in the profile.
    ASSERT_TRUE(user_.Click(Find("polling_rate_option_3")));
    EXPECT_EQ(mouse_->Model().PollingIndex(), 3);
    EXPECT_EQ(Record()[11], 3);
    EXPECT_EQ(Stored()->Model().PollingIndex(), 3);
}

TEST_F(MousePage, PointerDpiEditKeepsItsRangeWithoutAPage) {
    ShowSettingsTab(2);
    // From here on notifications are dispatched as kind 0 instead of kKindMouse, yet the zentor
    // DPI pair still keeps its range.
    pageKind_ = 0;
    auto* edit = Find<ui::CEditUI>("zentor_DPI_edit_1");
    auto* slider = Find<ui::CSliderUI>("zentor_DPI_slider_1");
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Each case is a typed value and the text shown after focus leaves. 150 rises to 200, 9000
    // falls to 6500, empty shows 200, and 1234 stays; the slider always matches the edit.
    for (const Case& c :
         {Case{"150", "200"}, Case{"9000", "6500"}, Case{"", "200"}, Case{"1234", "1234"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(user_.ReplaceText(edit, c.typed));
        user_.KillFocus();
        EXPECT_EQ(edit->GetText(), c.shown);
        EXPECT_EQ(std::to_string(slider->GetValue()), c.shown);
    }
    // Dragging the slider updates its edit, while pair 0 keeps showing 800.
    ASSERT_TRUE(user_.DragSlider(slider, 3000));
    EXPECT_EQ(edit->GetText(), std::to_string(slider->GetValue()));
    EXPECT_EQ(Find("zentor_DPI_edit_0")->GetText(), "800");  // the other pair is untouched
}

// Each shortcut passes its own index to the hook, so the recorded list follows click order. A
// hand-made button named windowdeviceset_2, dispatched directly, never reaches the hook.
TEST_F(MousePage, SystemSettingsShortcutsForTheirTwoIndexesOnly) {
    ShowSettingsTab(2);
    ASSERT_TRUE(user_.Click(Find("windowdeviceset_1")));
    ASSERT_TRUE(user_.Click(Find("windowdeviceset_0")));
    ui::CButtonUI third;
    third.SetName("windowdeviceset_2");
    ui::TNotifyUI msg{std::string(ui::notify::kClick), &third};
    routes_.Dispatch(msg, kKindMouse);
    EXPECT_EQ(systemSettings_, (std::vector<int>{1, 0}));
}

// Each case drags a band over the light panel from its top-left corner and checks whether a memory
// write command reaches the firmware. The cases show a write when the band covers every enabled
// zone, and none when some enabled zone is left out or no zone is marked.
TEST_F(MousePage, ZoneSelectionReloadsOnlyWhenEveryZoneIsMarked) {
    auto* panel = Find("mouse_device_key_light");
    const ui::UiRect rc = panel->GetPos();
    const ui::UiPoint topLeft{rc.left + 2, rc.top + 2};
    struct Case {
        const char* what;
        ui::UiPoint to;
        bool disableTheRest;  // zones outside the band disabled
        bool written;
    };
    const Case cases[] = {
        {"every zone", {rc.right - 2, rc.bottom - 2}, false, true},
        {"the left half", {rc.left + (rc.right - rc.left) / 2, rc.bottom - 2}, false, false},
        {"the left half, the rest disabled",
         {rc.left + (rc.right - rc.left) / 2, rc.bottom - 2},
         true,
         true},
        {"nothing, every zone disabled", {rc.left + 4, rc.top + 4}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All zones are re-enabled at the start of each case so that one case's disabled zones do
        // not leak into the next.
        for (int z = 0; z < mouse_->GetZoneCount(); ++z) {
            mouse_->ZoneControl(z)->SetEnabled(true);
        }
        if (c.disableTheRest) {
            for (int z = 0; z < mouse_->GetZoneCount(); ++z) {
                ui::CDeviceKeyButtonUI* zone = mouse_->ZoneControl(z);
                // Zones whose rectangles miss the drag band are disabled.
                if (!zone->GetPos().Intersects(ui::UiRect{topLeft.x, topLeft.y, c.to.x, c.to.y})) {
                    zone->SetEnabled(false);
                }
            }
        }
        firmware_->ClearRequests();
        ASSERT_TRUE(user_.Drag(topLeft, c.to));
        bool written = false;
        // Byte 3 of a request, as this test reads it, is the command. Any request carrying
        // CMD_WRITE_MEMORY counts as a write.
        for (const auto& f : firmware_->Requests()) {
            written = written || f[3] == CMD_WRITE_MEMORY;
        }
        EXPECT_EQ(written, c.written);
    }
}

}  // namespace
}  // namespace vextar
