// The main window with discovery over simulated devices: pages connect and
// move between cable and receiver, the strip follows, and nothing is left
// behind when devices come and go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "app/device_option.h"
#include "app/discovery.h"
#include "app/key_routes.h"
#include "app/main_wnd.h"
#include "app/palette_wnd.h"
#include "app/resources.h"
#include "bus/control_frames.h"
#include "bus/window_messages.h"
#include "device/device_open.h"
#include "editors/device_profile.h"
#include "editors/key_set_control.h"
#include "fake_windows.h"
#include "pages/mouse/varnic_mouse_device.h"
#include "pages/mousepad/varnic_mousepad_device.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/palette_file.h"
#include "profile/paths.h"
#include "sim/firmware.h"
#include "sim/sim_catalog.h"
#include "support/fd_count.h"
#include "support/settings_files.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/user_actions.h"
#include "ui/widgets/widgets.h"

namespace vextar::app {
namespace {

namespace fs = std::filesystem;

constexpr int kMouseType = 0;
constexpr int kKeyboardType = 1;
constexpr int kMousePadType = 2;

// Lists nothing for the first `failures` calls, then the simulator's.
class FlakyListing final : public platform::IHidBackend {
  public:
    FlakyListing(std::shared_ptr<platform::IHidBackend> inner, int failures)
        : inner_(std::move(inner)), failures_(failures) {}
    bool Enumerate(std::vector<std::string>& paths) override {
        if (failures_ > 0) {
            --failures_;
            return false;
        }
        return inner_->Enumerate(paths);
    }
    platform::HidOpenResult Open(const std::string& path, platform::HidAccess access) override {
        return inner_->Open(path, access);
    }

  private:
    std::shared_ptr<platform::IHidBackend> inner_;
    std::atomic<int> failures_;
};

class Devices : public ::testing::Test {
  protected:
    void SetUp() override {
        paths::SetDataRoot(data_.Path());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
        ui::RegisterWidgetClasses();
        RegisterAppControls();
        skin_ = (fs::path(VEXTAR_SOURCE_DEFAULT_DATA).parent_path() / "skin").string() + "/";
        ASSERT_TRUE(ResourceIndex().Load(skin_, nullptr));
        ui::CResourceManager::Instance().Clear();
        sim_ = std::make_shared<sim::SimHidBackend>();
    }
    void TearDown() override {
        wnd_.reset();
        ui::CResourceManager::Instance().Clear();
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
    }

    void AddDevices(const std::string& list) {
        std::string error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*sim_, list, error, {}, &devices_)) << error;
    }
    CMainWnd& Start(std::shared_ptr<platform::IHidBackend> backend = nullptr, bool thread = false,
                    bool deviceThreads = false) {
        MainWndParts parts;
        parts.windows = &windows_;
        parts.settings = &settings_;
        parts.backend = backend ? backend : sim_;
        parts.skinFolder = skin_;
        parts.languageConfig = std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/Language.config";
        parts.skinIni = data_.Path() + "main.ini";
        parts.clock = &clock_;
        parts.discoveryThread = thread;
        parts.deviceThreads = deviceThreads;
        wnd_ = std::make_unique<CMainWnd>(parts);
        std::string error;
        EXPECT_TRUE(wnd_->Create(&error)) << error;
        return *wnd_;
    }
    // One discovery pass, then what it asked of the window.
    void Pass() {
        wnd_->Discovery()->Pass();
        wnd_->Manager().ProcessMessages();
    }
    void RunTimers(int64_t ms) {
        for (int64_t step = 0; step < ms; step += 5) {
            clock_.Advance(5);
            wnd_->Manager().ProcessTimers();
            wnd_->Manager().ProcessMessages();
        }
    }
    CVarnicMouseDevice& Mouse() {
        return *dynamic_cast<CVarnicMouseDevice*>(wnd_->Page(kMouseType));
    }
    CDeviceOptionUI& MouseEntry() { return *wnd_->Entry(kMouseType); }
    CVarnicMousePadDevice& Pad() {
        return *dynamic_cast<CVarnicMousePadDevice*>(wnd_->Page(kMousePadType));
    }
    DeviceAnswer Request(std::vector<std::string> args) {
        DeviceRequestCall call;
        call.args = std::move(args);
        wnd_->Manager().SendMessage(MSG_DEVICE_REQUEST, 0, reinterpret_cast<intptr_t>(&call));
        EXPECT_TRUE(call.answered);
        return call.answer;
    }
    bool NoDeviceLinkShown() { return wnd_->Manager().FindControl("No_device_Link")->IsVisible(); }
    test::FakeView& View() { return *dynamic_cast<test::FakeView*>(wnd_->View()); }

    test::TempFolder data_;
    std::string skin_;
    test::FakeWindowSystem windows_;
    test::FakeSettings settings_;
    platform::FakeClock clock_{1000};
    std::shared_ptr<sim::SimHidBackend> sim_;
    sim::SimDevices devices_;
    std::unique_ptr<CMainWnd> wnd_;
};

TEST_F(Devices, HiddenUntilTheFirstPassThenEveryTypeHasItsPage) {
    CMainWnd& wnd = Start();
    EXPECT_FALSE(View().visible);
    for (int t = 0; t < 4; ++t) {
        ASSERT_NE(wnd.Page(t), nullptr) << t;
        EXPECT_FALSE(wnd.Entry(t)->IsVisible());
    }
    Pass();
    EXPECT_TRUE(View().visible);
    EXPECT_TRUE(NoDeviceLinkShown());
}

TEST_F(Devices, ACableMouseConnectsInOnePassAndIsSelected) {
    AddDevices("mouse");
    CMainWnd& wnd = Start();
    Pass();
    const auto rows = wnd.Interfaces().Snapshot();
    EXPECT_NE(rows[4].connected, 0);
    EXPECT_NE(rows[5].connected, 0);
    EXPECT_TRUE(Mouse().CommandLink().open);
    EXPECT_FALSE(Mouse().CommandLink().IsReceiverMode());
    EXPECT_TRUE(MouseEntry().IsVisible());
    EXPECT_TRUE(MouseEntry().IsSelected());
    EXPECT_EQ(wnd.CurrentPage(), wnd.Page(kMouseType));
    EXPECT_FALSE(NoDeviceLinkShown());
    const uint32_t before = devices_.firmware.at("mouse")->FramesSeen();
    RunTimers(500);  // the connect step reads the mouse
    EXPECT_GT(devices_.firmware.at("mouse")->FramesSeen(), before);
    EXPECT_EQ(wnd.StatusLines()[kMouseType].rfind("mouse connected cable selected", 0), 0U);
}

// A request of vextarctl runs on the window's own model: the page shows it
// at once, a later edit in the window keeps it, and both reach the profile
// file and the mouse. A bad request changes nothing.
TEST_F(Devices, ARequestAndAWindowEditBothReachTheFileTheMouseAndThePage) {
    AddDevices("mouse");
    CMainWnd& wnd = Start();
    Pass();
    RunTimers(500);
    auto request = [&](std::vector<std::string> args) {
        DeviceRequestCall call;
        call.args = std::move(args);
        wnd.Manager().SendMessage(MSG_DEVICE_REQUEST, 0, reinterpret_cast<intptr_t>(&call));
        EXPECT_TRUE(call.answered);
        return call.answer;
    };
    const DeviceAnswer set = request({"dpi", "mouse", "--stage", "3", "--dpi", "2000"});
    ASSERT_EQ(set.status, 0) << set.err;
    ui::CPaintManagerUI& manager = wnd.Manager();
    EXPECT_EQ(manager.FindControl("DPI_edit_2")->GetText(), "2000");

    ui::CUserActions user(manager);
    ASSERT_TRUE(user.Click(manager.FindControl("mouse_device_seting_option_1")));
    auto* slider = dynamic_cast<ui::CSliderUI*>(manager.FindControl("DPI_slider_1"));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(user.DragSlider(slider, 20));
    const int position = slider->GetValue();

    CMouseModel stored(sim_);
    ASSERT_TRUE(stored.LoadProfile());
    EXPECT_EQ(stored.StagePosition(2), 39U);  // (2000 - 50) / 50
    EXPECT_EQ(stored.StagePosition(1), static_cast<uint32_t>(position));
    const std::vector<uint8_t> record = devices_.models.at("mouse")->Memory(0, 71);
    EXPECT_EQ(record[14 + 9 * 2 + 2], 39);  // (2000 - 50) / 50
    EXPECT_EQ(record[14 + 9 + 2], position);
    const DeviceAnswer shown = request({"dpi", "mouse"});
    EXPECT_NE(shown.out.find("stage 3: enabled=on dpi=2000"), std::string::npos) << shown.out;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"dpi", "mouse", "--stage", "6", "--dpi", "2000"},
          std::vector<std::string>{"dpi", "mouse", "--stage", "2", "--dpi", "twelve"},
          std::vector<std::string>{"polling", "mouse", "300"},
          std::vector<std::string>{"info", "toaster"}, std::vector<std::string>{"hid-list"}}) {
        EXPECT_EQ(request(bad).status, 2) << bad[0];
    }
    EXPECT_EQ(request({"info", "keyboard"}).status, 1);  // not connected
    EXPECT_EQ(devices_.models.at("mouse")->Memory(0, 71), record);
}

// What goes wrong with the settings files reaches the user in the window:
// a damaged profile list kept aside (with the name it was kept as), and a
// change that could not be saved, once however often it fails.
TEST_F(Devices, DamagedAndUnwritableFilesAreShownInTheWindow) {
    AddDevices("mouse");
    const fs::path folder = fs::path(data_.Path()) / "mouse";
    fs::create_directories(folder);
    { std::ofstream(folder / "ProfileList.ini") << "{ \"profilelist\": ["; }
    CMainWnd& wnd = Start();
    Pass();
    RunTimers(500);
    ASSERT_EQ(wnd.Notices().size(), 1U);
    const std::string& keptAside = wnd.Notices()[0];
    EXPECT_NE(keptAside.find((folder / "ProfileList.ini").string()), std::string::npos)
        << keptAside;
    EXPECT_NE(keptAside.find("ProfileList.ini.bad-"), std::string::npos) << keptAside;
    EXPECT_NE(std::find(windows_.log.begin(), windows_.log.end(), "view MsgWnd"),
              windows_.log.end());

    // The folder goes away under the window: both edits fail to save.
    fs::rename(folder, fs::path(data_.Path()) / "elsewhere");
    ui::CUserActions user(wnd.Manager());
    ASSERT_TRUE(user.Click(wnd.Manager().FindControl("mouse_device_seting_option_1")));
    for (const char* name : {"DPI_slider_1", "DPI_slider_2"}) {
        auto* slider = dynamic_cast<ui::CSliderUI*>(wnd.Manager().FindControl(name));
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(user.DragSlider(slider, 25));
        wnd.Manager().ProcessMessages();
    }
    ASSERT_EQ(wnd.Notices().size(), 2U);
    EXPECT_NE(wnd.Notices()[1].find(
                  ui::CResourceManager::Instance().GetText("message_file_write_failed")),
              std::string::npos)
        << wnd.Notices()[1];
}

// A slow mouse (300 ms a reply) never holds the window's thread: the
// connect, an edit's saving and writing and a request of vextarctl run on
// the mouse's own thread while the page shows it is busy; an edit made
// meanwhile waits and then goes, and the request is answered when done.
TEST_F(Devices, ASlowMouseNeverHoldsTheWindowsThread) {
    std::string error;
    sim::SimOptions options;
    ASSERT_TRUE(sim::ParseFaults("mouse:delay=300", options.faults, error)) << error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*sim_, "mouse", error, options, &devices_)) << error;
    CMainWnd& wnd = Start(nullptr, false, true);
    Pass();
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    bool sawBusy = false;
    const ui::CControlUI* busy = wnd.Manager().FindControl("device_busy_text");
    ASSERT_NE(busy, nullptr);
    // Steps the window as its loop would until `done`, timing each step.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done() && Clock::now() < end) {
            const auto start = Clock::now();
            RunTimers(5);
            longest = std::max(longest, Clock::now() - start);
            sawBusy = sawBusy || busy->IsVisible();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(
        pumpUntil([&] { return Mouse().Model().Scale().step != 0 && !Mouse().IsDeviceBusy(); }));
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(busy->IsVisible());

    ui::CUserActions user(wnd.Manager());
    ASSERT_TRUE(user.Click(wnd.Manager().FindControl("mouse_device_seting_option_1")));
    auto* first = dynamic_cast<ui::CSliderUI*>(wnd.Manager().FindControl("DPI_slider_1"));
    auto* second = dynamic_cast<ui::CSliderUI*>(wnd.Manager().FindControl("DPI_slider_2"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_TRUE(user.DragSlider(first, 20));
    EXPECT_TRUE(Mouse().IsDeviceBusy());
    ASSERT_TRUE(user.DragSlider(second, 30));  // waits for the first
    const int firstPosition = first->GetValue();
    const int secondPosition = second->GetValue();
    std::optional<DeviceAnswer> answer;
    DeviceRequestCall call;
    call.args = {"dpi", "mouse", "--stage", "4", "--dpi", "1000"};
    call.reply = [&](DeviceAnswer a) { answer = std::move(a); };
    wnd.Manager().SendMessage(MSG_DEVICE_REQUEST, 0, reinterpret_cast<intptr_t>(&call));
    EXPECT_TRUE(call.taken);
    EXPECT_FALSE(answer);  // not yet: the mouse is slow
    ASSERT_TRUE(pumpUntil([&] { return answer && !Mouse().IsDeviceBusy(); }));
    EXPECT_EQ(answer->status, 0) << answer->err;
    const std::vector<uint8_t> record = devices_.models.at("mouse")->Memory(0, 71);
    EXPECT_EQ(record[14 + 9 * 1 + 2], firstPosition);
    EXPECT_EQ(record[14 + 9 * 2 + 2], secondPosition);
    EXPECT_EQ(second->GetValue(), secondPosition);
    EXPECT_EQ(record[14 + 9 * 3 + 2], 19);  // (1000 - 50) / 50
    // No step of the window's thread waited for a reply of the mouse.
    EXPECT_LT(longest, std::chrono::milliseconds(250))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
}

// A key pressed into the key text while the mouse works on the page's keys
// waits, as other edits do, and is applied when the mouse is done.
TEST_F(Devices, AKeyPressedWhileTheMouseWorksIsAppliedAfter) {
    std::string error;
    sim::SimOptions options;
    ASSERT_TRUE(sim::ParseFaults("mouse:delay=100", options.faults, error)) << error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*sim_, "mouse", error, options, &devices_)) << error;
    CMainWnd& wnd = Start(nullptr, false, true);
    Pass();
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            RunTimers(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(
        pumpUntil([&] { return Mouse().Model().Scale().step != 0 && !Mouse().IsDeviceBusy(); }));
    ui::CUserActions user(wnd.Manager());
    ASSERT_TRUE(user.Click(Mouse().FindByName("key_Op_tab")));
    wnd.Manager().UpdateLayout();
    ASSERT_TRUE(user.ClickAt(Mouse().KeyControl(3)->GetPos().Center()));
    ASSERT_EQ(Mouse().SelectedKey(), 3);
    auto* functions = dynamic_cast<ui::CComboUI*>(Mouse().FindByName("keyset_function_combo"));
    ASSERT_NE(functions, nullptr);
    for (int i = 0; i < functions->GetCount(); ++i) {
        if (functions->GetItemAt(i)->GetUserData() == "6") {
            ASSERT_TRUE(user.PickComboItem(functions, i));
        }
    }
    ASSERT_TRUE(user.Click(Mouse().FindByName("key_butt_prosave")));
    ASSERT_TRUE(Mouse().IsDeviceBusy());
    ui::CControlUI* text = Mouse().FindByName("keyset_keyboard_text_edit");
    wnd.Manager().SetFocus(text);
    wnd.Manager().SendNotify(text, ui::notify::kKeyCapture, 161, 1);
    wnd.Manager().SendNotify(text, ui::notify::kKeyCapture, 'A', 1);
    const auto current = [&] { return Mouse().Model().KeyList().at(3).current; };
    EXPECT_EQ(current().kind, 0x20);
    EXPECT_EQ(current().b, 0);  // not yet
    ASSERT_TRUE(pumpUntil([&] { return !Mouse().IsDeviceBusy(); }));
    EXPECT_EQ(current().a, 2);
    EXPECT_EQ(current().b, 4);
}

// While another program holds the mouse, the window does not wait for it:
// the mouse comes with the first discovery pass after it is let go.
TEST_F(Devices, AMouseAnotherProgramHoldsComesOnceItIsLetGo) {
    AddDevices("mouse");
    sim_->SetSharedStateDir(data_.Path());  // other processes may reach it
    InterfaceWorkingCopy rows;
    BindPresentInterfaces(rows, sim_);
    const std::optional<HidInterfaceRow> row = ConnectedCommandRow(rows, kMouseType);
    ASSERT_TRUE(row);
    CDeviceLink other(sim_);
    ASSERT_EQ(OpenDeviceLink(other, *row, {}, nullptr), kResultOk);
    Start();
    Pass();
    EXPECT_FALSE(Mouse().CommandLink().open);
    EXPECT_FALSE(MouseEntry().IsVisible());
    Pass();
    EXPECT_FALSE(Mouse().CommandLink().open);
    CloseDeviceLink(other);
    Pass();
    EXPECT_TRUE(Mouse().CommandLink().open);
    EXPECT_TRUE(MouseEntry().IsVisible());
}

// The mouse's own DPI button: the page shows the new active stage at once
// and the profile keeps it.
TEST_F(Devices, AStageTheMouseChangedItselfIsShownAndKept) {
    AddDevices("mouse");
    CMainWnd& wnd = Start();
    Pass();
    RunTimers(500);
    Mouse().Model().HandleNotification(0x1123, false);  // profile 3, stage 3
    wnd.Manager().ProcessMessages();
    auto* check = dynamic_cast<ui::COptionUI*>(wnd.Manager().FindControl("DPI_select_check_2"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->IsSelected());
    CMouseModel stored(sim_);
    ASSERT_TRUE(stored.LoadProfile());
    EXPECT_EQ(stored.ActiveStage(), 2);
}

// A window that is not on the screen draws no previews: the frame tick
// only looks whether it is back.
TEST_F(Devices, AHiddenWindowDrawsNoPreviews) {
    AddDevices("mouse");
    Start();
    Pass();
    RunTimers(500);
    Mouse().StopEffectThread();  // the frame holds what the test puts there
    ui::CDeviceKeyButtonUI* zone = Mouse().ZoneControl(0);
    ASSERT_NE(zone, nullptr);
    View().visible = false;
    Mouse().SetZoneColour(0, 0xFF0000FFU);
    RunTimers(300);
    EXPECT_NE(zone->GetLightColor(), 0xFFFF0000U);
    View().visible = true;
    RunTimers(300);
    EXPECT_EQ(zone->GetLightColor(), 0xFFFF0000U);
}

// Every tab of the mouse page fits the default window, on a large screen
// (144 DPI) and a small one (96 DPI): no control runs past its tab.
TEST_F(Devices, TheMousePageFitsTheDefaultWindow) {
    for (const ui::UiRect screen : {ui::UiRect{0, 0, 1920, 1080}, ui::UiRect{0, 0, 1366, 768}}) {
        SCOPED_TRACE(screen.Width());
        TearDown();
        SetUp();
        windows_.monitor = screen;
        AddDevices("mouse");
        CMainWnd& wnd = Start();
        Pass();
        RunTimers(500);  // the DPI step and the connect step
        CVarnicMouseDevice& mouse = Mouse();
        auto* tabs =
            dynamic_cast<ui::CTabLayoutUI*>(mouse.FindByName("mouse_device_seting_layout"));
        ASSERT_NE(tabs, nullptr);
        for (int t = 0; t < tabs->GetCount(); ++t) {
            mouse.SelectSettingsTab(t);
            wnd.Manager().NeedUpdate();
            wnd.Manager().UpdateLayout();
            const ui::UiRect area = tabs->GetPos();
            ASSERT_FALSE(area.IsEmpty()) << t;
            EXPECT_LE(area.bottom, wnd.Manager().GetClientSize().cy) << t;
            std::function<void(ui::CControlUI*)> check = [&](ui::CControlUI* c) {
                if (!c->IsVisible()) {
                    return;
                }
                const ui::UiRect rc = c->GetPos();
                if (!rc.IsEmpty()) {
                    EXPECT_LE(rc.bottom, area.bottom) << "tab " << t << ": " << c->GetName();
                    EXPECT_LE(rc.right, area.right) << "tab " << t << ": " << c->GetName();
                }
                if (auto* box = dynamic_cast<ui::CContainerUI*>(c)) {
                    for (int i = 0; i < box->GetCount(); ++i) {
                        check(box->GetItemAt(i));
                    }
                }
            };
            check(tabs->GetItemAt(t));
        }
    }
}

// The mouse pad's page fits the default window on both screens, its zones
// inside their panel.
TEST_F(Devices, TheMousePadPageFitsTheDefaultWindow) {
    for (const ui::UiRect screen : {ui::UiRect{0, 0, 1920, 1080}, ui::UiRect{0, 0, 1366, 768}}) {
        SCOPED_TRACE(screen.Width());
        TearDown();
        SetUp();
        windows_.monitor = screen;
        AddDevices("mousepad");
        CMainWnd& wnd = Start();
        Pass();
        RunTimers(500);
        ASSERT_EQ(wnd.CurrentPage(), wnd.Page(kMousePadType));
        wnd.Manager().NeedUpdate();
        wnd.Manager().UpdateLayout();
        CVarnicMousePadDevice& pad = Pad();
        const ui::UiRect area = pad.GetPos();
        ASSERT_FALSE(area.IsEmpty());
        EXPECT_LE(area.bottom, wnd.Manager().GetClientSize().cy);
        EXPECT_LE(area.right, wnd.Manager().GetClientSize().cx);
        std::function<void(ui::CControlUI*, const ui::UiRect&)> check =
            [&](ui::CControlUI* c, const ui::UiRect& inside) {
                if (!c->IsVisible()) {
                    return;
                }
                const ui::UiRect rc = c->GetPos();
                if (!rc.IsEmpty()) {
                    EXPECT_LE(rc.bottom, inside.bottom) << c->GetName();
                    EXPECT_LE(rc.right, inside.right) << c->GetName();
                    EXPECT_GE(rc.top, inside.top) << c->GetName();
                    EXPECT_GE(rc.left, inside.left) << c->GetName();
                }
                if (auto* box = dynamic_cast<ui::CContainerUI*>(c)) {
                    for (int i = 0; i < box->GetCount(); ++i) {
                        check(box->GetItemAt(i), rc.IsEmpty() ? inside : rc);
                    }
                }
            };
        check(&pad, area);
        const ui::UiRect panel = pad.FindByName("mousepad_device_key_light")->GetPos();
        for (int z = 0; z < mousepad::kZoneCount; ++z) {
            const ui::UiRect zone = pad.ZoneControl(z)->GetPos();
            EXPECT_FALSE(zone.IsEmpty()) << z;
            EXPECT_TRUE(zone.left >= panel.left && zone.right <= panel.right &&
                        zone.top >= panel.top && zone.bottom <= panel.bottom)
                << z;
        }
    }
}

// The pad asks for a resync (usage 0x0401): it is read about 500 ms later,
// and the strip selects the profile the pad is on when the list has it; the
// profile the page showed keeps its own lighting.
TEST_F(Devices, TheMousePadAsksForItsProfileAndTheStripSelectsItWhenItHasIt) {
    AddDevices("mousepad");
    CMainWnd& wnd = Start();
    Pass();
    RunTimers(500);
    CVarnicMousePadDevice& pad = Pad();
    ASSERT_TRUE(pad.Model().NotifyInterfaceOpen());
    editors::CDeviceProfileUI* strip = pad.ProfileStrip();
    ASSERT_TRUE(strip != nullptr && strip->IsInitialised());
    ASSERT_EQ(strip->ProfileCount(), 1);
    const std::string first = strip->ProfilePathAt(0);
    // The pad is on its profile 1: static, blue.
    const auto memory = devices_.models.at("mousepad");
    memory->SetMemory(0, std::array<uint8_t, 1>{1});
    memory->SetMemory(33, std::array<uint8_t, 9>{1, 3, 4, 2, 0, 0, 0, 0, 255});
    const auto firmware = devices_.firmware.at("mousepad");
    auto askForResync = [&] {
        ASSERT_TRUE(sim_->SendInputReport("mousepad", 1, std::array<uint8_t, 3>{3, 0x01, 0x04}));
        // The reader's request reaches the window's thread.
        const auto start = std::chrono::steady_clock::now();
        while (wnd.Manager().ProcessMessages() == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const uint32_t before = firmware->FramesSeen();
        RunTimers(400);
        EXPECT_EQ(firmware->FramesSeen(), before);  // not yet
        RunTimers(200);
        EXPECT_GT(firmware->FramesSeen(), before);
    };

    // The list has no profile 1: nothing is selected, nothing is saved.
    askForResync();
    EXPECT_EQ(strip->CurrentProfileIndex(), 0);
    EXPECT_EQ(pad.EffectParameters().mode, 3);
    {
        CMousePadModel stored(sim_);
        stored.SetProfileId(strip->CurrentProfileId());
        ASSERT_TRUE(stored.LoadProfile());
        EXPECT_EQ(stored.LightInfo().mode, 0);
    }

    // With a second profile the strip follows the pad, and that profile
    // takes the pad's lighting; the first keeps its own.
    ASSERT_TRUE(strip->AddProfile().Ok());
    ASSERT_TRUE(strip->SelectProfile(0, false).Ok());
    askForResync();
    EXPECT_EQ(strip->CurrentProfileIndex(), 1);
    EXPECT_EQ(pad.Model().ProfilePath(), strip->ProfilePathAt(1));
    CMousePadModel stored(sim_);
    ASSERT_TRUE(stored.LoadProfile());  // the list's selection
    EXPECT_EQ(stored.ProfilePath(), strip->ProfilePathAt(1));
    EXPECT_EQ(stored.LightInfo().mode, 3);
    EXPECT_EQ(stored.LightInfo().blue, 255);
    CMousePadModel firstStored(sim_);
    firstStored.SetProfileId(strip->List()->Entries()[0].id);
    ASSERT_TRUE(firstStored.LoadProfile());
    EXPECT_EQ(firstStored.ProfilePath(), first);
    EXPECT_EQ(firstStored.LightInfo().mode, 0);
}

// vextarctl's light request for the pad runs on the pad's own model: the
// pad and the page take it; a mode the pad does not offer changes nothing.
TEST_F(Devices, ALightRequestForTheMousePadReachesThePadAndThePage) {
    AddDevices("mousepad");
    Start();
    Pass();
    RunTimers(500);
    const DeviceAnswer set = Request({"light", "mousepad", "--mode", "3", "--colour", "00ff00"});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::vector<uint8_t> record = devices_.models.at("mousepad")->Memory(0, 9);
    EXPECT_EQ(record, (std::vector<uint8_t>{0, 3, 4, 2, 0, 1, 0, 255, 0}));
    EXPECT_EQ(Pad().EffectParameters().mode, 3);
    EXPECT_EQ(Pad().EffectParameters().green, 255);
    const DeviceAnswer hidden = Request({"light", "mousepad", "--mode", "5"});
    EXPECT_EQ(hidden.status, 2);
    EXPECT_NE(hidden.err.find("not a mode of the mouse pad"), std::string::npos);
    EXPECT_EQ(devices_.models.at("mousepad")->Memory(0, 9), record);
}

TEST_F(Devices, TheMouseMovesBetweenCableAndReceiver) {
    AddDevices("mouse-receiver");
    CMainWnd& wnd = Start();
    Pass();
    // Through the receiver the entry shows once the mouse answers.
    EXPECT_TRUE(Mouse().CommandLink().IsReceiverMode());
    RunTimers(500);
    EXPECT_TRUE(MouseEntry().IsVisible());

    // The cable comes: the page moves to it.
    AddDevices("mouse");
    Pass();
    EXPECT_TRUE(Mouse().CommandLink().open);
    EXPECT_FALSE(Mouse().CommandLink().IsReceiverMode());
    EXPECT_TRUE(MouseEntry().IsVisible());

    // The cable goes: back to the receiver, the entry stays.
    ASSERT_TRUE(sim_->Unplug("mouse"));
    Pass();
    EXPECT_TRUE(Mouse().CommandLink().open);
    EXPECT_TRUE(Mouse().CommandLink().IsReceiverMode());
    RunTimers(500);
    EXPECT_TRUE(MouseEntry().IsVisible());
    EXPECT_EQ(wnd.StatusLines()[kMouseType].rfind("mouse connected receiver", 0), 0U);

    // The receiver goes too: the entry hides and "No_device_Link" shows.
    ASSERT_TRUE(sim_->Unplug("mouse-receiver"));
    Pass();
    EXPECT_FALSE(Mouse().CommandLink().open);
    EXPECT_FALSE(MouseEntry().IsVisible());
    EXPECT_TRUE(NoDeviceLinkShown());
}

TEST_F(Devices, AReceiverWhoseMouseIsOffKeepsTheEntryHiddenUntilItAnswers) {
    AddDevices("mouse-receiver");
    auto receiver =
        std::dynamic_pointer_cast<sim::ReceiverFirmware>(devices_.firmware.at("mouse-receiver"));
    ASSERT_NE(receiver, nullptr);
    receiver->SetLinked(false);
    CMainWnd& wnd = Start();
    Pass();
    RunTimers(500 + 3000 + 3000);
    EXPECT_FALSE(MouseEntry().IsVisible());
    EXPECT_EQ(wnd.StatusLines()[kMouseType].rfind("mouse absent", 0), 0U);
    receiver->SetLinked(true);
    RunTimers(3000);
    EXPECT_TRUE(MouseEntry().IsVisible());
    EXPECT_TRUE(MouseEntry().IsSelected());
}

// Every device reached through a receiver hides within the wireless check
// once its receiver loses it, and comes back once it answers again.
TEST_F(Devices, AReceiverThatLosesItsDeviceHidesTheEntryWithinTheWirelessCheck) {
    for (const auto& [name, type] :
         {std::pair<std::string, int>{"mouse-receiver", kMouseType},
          std::pair<std::string, int>{"keyboard-receiver", kKeyboardType}}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        AddDevices(name);
        auto receiver =
            std::dynamic_pointer_cast<sim::ReceiverFirmware>(devices_.firmware.at(name));
        ASSERT_NE(receiver, nullptr);
        CMainWnd& wnd = Start();
        Pass();
        RunTimers(1000);
        ASSERT_TRUE(wnd.Entry(type)->IsVisible());
        receiver->SetLinked(false);
        RunTimers(3000 + 2000);
        EXPECT_FALSE(wnd.Entry(type)->IsVisible());
        receiver->SetLinked(true);
        RunTimers(3000 + 500);
        EXPECT_TRUE(wnd.Entry(type)->IsVisible());
    }
}

TEST_F(Devices, HidingTheLastEntryShowsNoDeviceLinkAndUnticksTheOther) {
    AddDevices("mouse,keyboard");
    CMainWnd& wnd = Start();
    Pass();
    ASSERT_TRUE(wnd.Entry(kMouseType)->IsVisible());
    ASSERT_TRUE(wnd.Entry(kKeyboardType)->IsVisible());
    wnd.Entry(kMouseType)->SetSynchronise(true);
    wnd.Entry(kKeyboardType)->SetSynchronise(true);
    ASSERT_TRUE(sim_->Unplug("mouse"));
    Pass();
    EXPECT_FALSE(wnd.Entry(kMouseType)->IsVisible());
    EXPECT_TRUE(wnd.Entry(kKeyboardType)->IsSelected());
    EXPECT_FALSE(wnd.Entry(kKeyboardType)->IsSynchronised());
    ASSERT_TRUE(sim_->Unplug("keyboard"));
    Pass();
    EXPECT_TRUE(NoDeviceLinkShown());
    // No battery of a device that is gone.
    EXPECT_FALSE(wnd.Manager().FindControl("device_power_switch")->IsVisible());
    ASSERT_TRUE(sim_->Plug("keyboard"));
    Pass();
    EXPECT_TRUE(wnd.Entry(kKeyboardType)->IsVisible());
}

TEST_F(Devices, ASecondIdenticalMouseStaysUnbound) {
    AddDevices("mouse");
    CMainWnd& wnd = Start();
    Pass();
    ASSERT_TRUE(Mouse().CommandLink().open);
    const std::string firstPath = wnd.Interfaces().Row(4).path;
    sim::SimDeviceSpec twin;
    twin.name = "twin";
    twin.vendorId = 0x320F;
    twin.productId = 0x7074;
    const auto boot = sim::descriptors::BootMouse();
    const auto command = sim::descriptors::CommandInterface();
    twin.interfaces.push_back(sim::SimInterfaceSpec{0, {boot.begin(), boot.end()}, nullptr});
    twin.interfaces.push_back(sim::SimInterfaceSpec{1, {command.begin(), command.end()}, nullptr});
    std::string error;
    ASSERT_TRUE(sim_->AddDevice(twin, error)) << error;
    Pass();
    Pass();
    EXPECT_EQ(wnd.Interfaces().Row(4).path, firstPath);
    EXPECT_EQ(Mouse().GetIdentity().path, firstPath);
    int bound = 0;
    for (const auto& row : wnd.Interfaces().Snapshot()) {
        bound += row.connected != 0 ? 1 : 0;
        EXPECT_EQ(row.path.find("twin"), std::string::npos);
    }
    EXPECT_EQ(bound, 2);
}

TEST_F(Devices, AFailedListingIsTriedAgainAndTheWindowStillShows) {
    AddDevices("mouse");
    Start(std::make_shared<FlakyListing>(sim_, 2));
    Pass();
    EXPECT_TRUE(View().visible);
    EXPECT_FALSE(MouseEntry().IsVisible());
    Pass();
    Pass();
    EXPECT_TRUE(MouseEntry().IsVisible());
}

TEST_F(Devices, PlugCyclesLeaveNoHandleOrBindingBehind) {
    AddDevices("mouse,mouse-receiver");
    CMainWnd& wnd = Start();
    Pass();
    const std::size_t fds = test::OpenDescriptors();
    for (int i = 0; i < 200; ++i) {
        const char* device = i % 2 == 0 ? "mouse" : "mouse-receiver";
        ASSERT_TRUE(sim_->Unplug(device));
        Pass();
        ASSERT_TRUE(sim_->Plug(device));
        Pass();
    }
    EXPECT_EQ(test::OpenDescriptors(), fds);
    EXPECT_TRUE(Mouse().CommandLink().open);
    EXPECT_FALSE(Mouse().CommandLink().IsReceiverMode());
    int bound = 0;
    for (const auto& row : wnd.Interfaces().Snapshot()) {
        bound += row.connected != 0 ? 1 : 0;
    }
    EXPECT_EQ(bound, 4);
}

TEST_F(Devices, QuittingDuringDiscoveryEndsWithinTheBound) {
    AddDevices("all");
    CMainWnd& wnd = Start(nullptr, true);
    // Discovery now waits on the window for each arrival; quit without
    // handling them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    wnd.Exit();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_FALSE(wnd.Workers().Running(CWorkerSlots::kDiscoverySlot));
}

// The profile strip of the mouse page: the user's operations, their
// questions and refusals, and the switch that follows.
class ProfileStrip : public Devices {
  protected:
    void SetUp() override {
        Devices::SetUp();
        AddDevices("mouse");
        Start();
        Pass();
        RunTimers(500);
        strip_ = Mouse().ProfileStrip();
        ASSERT_NE(strip_, nullptr);
        ASSERT_TRUE(strip_->IsInitialised());
        windows_.modalScript = [this](CAppWindow& box) {
            questions_.push_back(box.Manager().FindControl("MessageText")->GetText());
            if (onQuestion_) {
                onQuestion_();
            }
            ui::CUserActions(box.Manager())
                .Click(box.Manager().FindControl(answer_ ? "confirm_btn" : "cancel_btn"));
        };
    }
    ui::CPaintManagerUI& Manager() { return wnd_->Manager(); }
    bool Click(const char* name) {
        return ui::CUserActions(Manager()).Click(Manager().FindControl(name));
    }
    // A command of the menu, opened first.
    void Command(const char* name) {
        if (!strip_->IsMenuVisible()) {
            ASSERT_TRUE(Click("profile_fun_spread_btn"));
        }
        ASSERT_TRUE(Click(name)) << name;
    }
    std::vector<std::string> ComboNames() {
        std::vector<std::string> names;
        auto* combo = dynamic_cast<ui::CComboUI*>(Manager().FindControl("device_profile_combo"));
        for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
            names.emplace_back(combo->GetItemAt(i)->GetText());
        }
        return names;
    }
    std::string Text(const char* id) { return ui::CResourceManager::Instance().GetText(id); }
    std::vector<uint8_t> Record() { return devices_.models.at("mouse")->Memory(0, 71); }

    editors::CDeviceProfileUI* strip_ = nullptr;
    bool answer_ = true;
    std::function<void()> onQuestion_;
    std::vector<std::string> questions_;
};

TEST_F(ProfileStrip, AddSwitchesThePageAndTheMouseAndTwoQuickPicksSwitchOnce) {
    EXPECT_EQ(ComboNames(), std::vector<std::string>{"profile1"});
    answer_ = false;
    Command("device_add_btn");
    EXPECT_EQ(questions_, std::vector<std::string>{Text("message_text_27")});
    EXPECT_EQ(ComboNames().size(), 1U);

    answer_ = true;
    Command("device_add_btn");
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"profile1", "profile2"}));
    EXPECT_EQ(strip_->CurrentProfileIndex(), 1);
    EXPECT_EQ(Mouse().GetProfilePath(), strip_->ProfilePathAt(1));
    // An edit now goes to profile2, and reaches the mouse.
    ASSERT_TRUE(Mouse().Model().SetStageDpi(0, 3000));
    ASSERT_EQ(Mouse().Model().Commit(), kResultOk);
    const std::vector<uint8_t> second = Record();

    auto* combo = dynamic_cast<ui::CComboUI*>(Manager().FindControl("device_profile_combo"));
    ui::CUserActions user(Manager());
    ASSERT_TRUE(user.PickComboItem(combo, 0));
    RunTimers(200);
    ASSERT_TRUE(user.PickComboItem(combo, 1));
    RunTimers(300);
    EXPECT_EQ(Record(), second);  // the second pick restarted the wait
    ASSERT_TRUE(user.PickComboItem(combo, 0));
    RunTimers(450);
    EXPECT_EQ(Mouse().GetProfilePath(), strip_->ProfilePathAt(0));
    EXPECT_NE(Record(), second);
    EXPECT_EQ(json::Int(ReadJsonFile(strip_->List()->ListPath())["profileselect"]), 0);
    EXPECT_EQ(Manager().FindControl("device_profile_name_edit")->GetText(), "profile1");
    ASSERT_TRUE(user.PickComboItem(combo, 1));
    RunTimers(450);
    EXPECT_EQ(Record(), second);
}

TEST_F(ProfileStrip, CopyRenameDeleteExportImportAndReset) {
    Command("device_copy_btn");
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"profile1", "profile1 copy"}));
    EXPECT_EQ(strip_->CurrentProfileIndex(), 0);

    // Rename: another's name in another case, a blank name, then a new one.
    auto* edit = dynamic_cast<ui::CEditUI*>(Manager().FindControl("device_profile_name_edit"));
    ui::CUserActions user(Manager());
    for (const char* name : {"PROFILE1 COPY", "   ", "Spiel"}) {
        ASSERT_TRUE(user.ReplaceText(edit, name));
        ASSERT_TRUE(Click("device_profile_edit_save_btn"));
    }
    EXPECT_EQ(questions_, (std::vector<std::string>{Text("message_text_26"), Text("message_text_5"),
                                                    Text("message_text_25")}));
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Spiel", "profile1 copy"}));

    // Export through the save dialog, import it back under its file's name.
    const std::string exported = data_.Path() + "Spiel.json";
    windows_.savedFile = exported;
    Command("device_export_btn");
    EXPECT_EQ(windows_.dialogs.back(), "save Profile Files(*.json)");
    EXPECT_EQ(test::ReadText(exported), test::ReadText(strip_->ProfilePathAt(0)));
    windows_.chosenFile = exported;
    Command("device_import_btn");
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Spiel", "profile1 copy", "Spiel(1)"}));
    EXPECT_EQ(strip_->CurrentProfileIndex(), 2);
    EXPECT_EQ(Mouse().GetProfilePath(), strip_->ProfilePathAt(2));
    // A file that is no profile says why.
    test::WriteText(data_.Path() + "x.json", "[1]");
    windows_.chosenFile = data_.Path() + "x.json";
    questions_.clear();
    Command("device_import_btn");
    ASSERT_EQ(questions_.size(), 1U);
    EXPECT_EQ(questions_[0].rfind(Text(kMessageProfileImportRefused), 0), 0U) << questions_[0];
    EXPECT_EQ(ComboNames().size(), 3U);

    // Delete the selected last one: the one before is selected and loaded.
    const std::string gone = strip_->ProfilePathAt(2);
    Command("device_sub_btn");
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Spiel", "profile1 copy"}));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(Mouse().GetProfilePath(), strip_->ProfilePathAt(1));

    // Reset: factory settings, the name kept, the page and mouse follow.
    ASSERT_TRUE(Mouse().Model().SetStageDpi(0, 3000));
    ASSERT_EQ(Mouse().Model().Commit(), kResultOk);
    const std::vector<uint8_t> edited = Record();
    Command("device_reset_btn");
    EXPECT_EQ(json::String(ReadJsonFile(strip_->ProfilePathAt(1))["profilename"]), "profile1 copy");
    EXPECT_NE(Mouse().Model().StageDpi(0), 3000U);
    EXPECT_NE(Record(), edited);

    // The last one is not deleted, and no question is asked for it.
    Command("device_sub_btn");
    questions_.clear();
    Command("device_sub_btn");
    EXPECT_EQ(questions_, std::vector<std::string>{Text(kMessageProfileLastOne)});
    EXPECT_EQ(ComboNames().size(), 1U);
}

TEST_F(ProfileStrip, NothingChangesWhenTheDeviceGoesWhileAQuestionIsOpen) {
    onQuestion_ = [this] {
        ASSERT_TRUE(sim_->Unplug("mouse"));
        Pass();
    };
    Command("device_add_btn");
    EXPECT_EQ(questions_.size(), 1U);
    EXPECT_EQ(wnd_->CurrentPage(), nullptr);
    EXPECT_EQ(strip_->List()->Entries().size(), 1U);
}

TEST_F(ProfileStrip, TheFiftyFirstAndAListChangedByARequestAreShown) {
    auto request = [this](std::vector<std::string> args) {
        DeviceRequestCall call;
        call.args = std::move(args);
        wnd_->Manager().SendMessage(MSG_DEVICE_REQUEST, 0, reinterpret_cast<intptr_t>(&call));
        wnd_->Manager().ProcessMessages();
        EXPECT_TRUE(call.answered);
        return call.answer;
    };
    const DeviceAnswer added = request({"profile", "add", "mouse", "Work"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "added profile 2 'Work'\nthe mouse took the profile\n");
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"profile1", "Work"}));
    EXPECT_EQ(strip_->CurrentProfileIndex(), 1);
    EXPECT_EQ(Mouse().GetProfilePath(), strip_->ProfilePathAt(1));

    for (int n = 3; n <= static_cast<int>(kMaxProfiles); ++n) {
        ASSERT_EQ(request({"profile", "add", "mouse"}).status, 0) << n;
    }
    EXPECT_EQ(ComboNames().size(), kMaxProfiles);
    Command("device_add_btn");
    EXPECT_EQ(questions_.back(), Text("message_text_30"));
    EXPECT_EQ(ComboNames().size(), kMaxProfiles);
}

// The lighting panel of the mouse page and its routes.
class LightingPanel : public ProfileStrip {
  protected:
    ui::CControlUI* Control(const char* name) { return Manager().FindControl(name); }
    LightSetting Light() { return Mouse().Model().LightInfo(); }
    // The profile as a new model reads it from the file.
    std::unique_ptr<CMouseModel> Stored() {
        auto stored = std::make_unique<CMouseModel>(sim_);
        EXPECT_TRUE(stored->LoadProfile());
        return stored;
    }
    void TypeInto(const char* name, const char* text) {
        ui::CUserActions user(Manager());
        ASSERT_TRUE(user.ReplaceText(dynamic_cast<ui::CEditUI*>(Control(name)), text));
        user.KillFocus();
    }
};

TEST_F(LightingPanel, ModeAndColourEditsReachTheProfileAndTheMouse) {
    auto* combo = dynamic_cast<ui::CComboUI*>(Control("light_combo_modeSelect"));
    ASSERT_NE(combo, nullptr);
    // Mouse mode 9 (the custom player) is never offered.
    for (int i = 0; i < combo->GetCount(); ++i) {
        EXPECT_NE(combo->GetItemAt(i)->GetUserData(), "9");
    }
    ASSERT_EQ(combo->GetCount(), 11);
    ui::CUserActions user(Manager());
    ASSERT_TRUE(user.PickComboItem(combo, 3));  // static
    EXPECT_EQ(Light().mode, 3);
    EXPECT_EQ(Record()[1], 3);  // the mode's device code
    EXPECT_FALSE(Control("deng_7color_check")->IsEnabled());
    EXPECT_FALSE(Control("deng_speed_layout")->IsEnabled());

    const struct {
        const char* typed;
        const char* shown;
        uint8_t stored;
    } edits[] = {
        {"300", "255", 255}, {"-5", "0", 0}, {"abc", "0", 0}, {"", "0", 0}, {"77", "77", 77}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.typed);
        TypeInto("deng_edit_G", e.typed);
        EXPECT_EQ(Control("deng_edit_G")->GetText(), e.shown);
        EXPECT_EQ(Light().green, e.stored);
        EXPECT_EQ(Stored()->LightInfo().green, e.stored);
        EXPECT_EQ(Record()[7], e.stored);
    }
    // Direction: the left check is 1, the right one 0.
    ASSERT_TRUE(user.PickComboItem(combo, 0));
    ASSERT_TRUE(user.Click(Control("deng_FXL_check")));
    EXPECT_EQ(Light().direction, 1);
    ASSERT_TRUE(user.Click(Control("deng_FXR_check")));
    EXPECT_EQ(Light().direction, 0);
}

TEST_F(LightingPanel, APaletteDragPreviewsAndStoresOnceAndASwatchKeepsSynchronisation) {
    auto* combo = dynamic_cast<ui::CComboUI*>(Control("light_combo_modeSelect"));
    ui::CUserActions user(Manager());
    ASSERT_TRUE(user.PickComboItem(combo, 3));
    MouseEntry().SetSynchronise(true);
    ASSERT_TRUE(user.Click(Control("color_option_2")));  // yellow
    EXPECT_TRUE(MouseEntry().IsSynchronised());
    EXPECT_EQ(Light().red, 255);
    EXPECT_EQ(Light().green, 255);
    EXPECT_EQ(Light().blue, 0);

    ui::CControlUI* palette = Control("deng_Color_Pallet");
    ASSERT_TRUE(user.Hover(palette));
    const ui::UiRect rc = palette->GetPos();
    const std::vector<uint8_t> before = Record();
    Manager().OnButtonDown({rc.left + 2, rc.top + 2});
    Manager().OnMouseMove({rc.left + rc.Width() / 2, rc.top + 4});
    Manager().ProcessMessages();
    // The edits follow the drag; nothing is stored yet.
    EXPECT_NE(Control("deng_edit_B")->GetText(), "0");
    EXPECT_EQ(Light().blue, 0);
    EXPECT_EQ(Record(), before);
    Manager().OnButtonUp({rc.left + rc.Width() / 2, rc.top + 4});
    Manager().ProcessMessages();
    EXPECT_NE(Light().blue, 0);
    EXPECT_EQ(std::to_string(Light().blue), Control("deng_edit_B")->GetText());
    EXPECT_NE(Record(), before);
    EXPECT_FALSE(MouseEntry().IsSynchronised());
    // A mode chosen ends it too.
    MouseEntry().SetSynchronise(true);
    ASSERT_TRUE(user.PickComboItem(combo, 0));
    EXPECT_FALSE(MouseEntry().IsSynchronised());
}

TEST_F(LightingPanel, MusicColoursAreKeptInTheProfile) {
    ui::CUserActions user(Manager());
    auto* combo = dynamic_cast<ui::CComboUI*>(Control("light_combo_modeSelect"));
    ASSERT_TRUE(user.PickComboItem(combo, combo->GetCount() - 1));  // music
    EXPECT_TRUE(Control("light_combo_AudiomodeSelectLayout")->IsVisible());
    ASSERT_TRUE(user.Click(Control("audio_FgColor_check")));
    TypeInto("deng_audioedit_R", "300");
    EXPECT_EQ(Control("deng_audioedit_R")->GetText(), "255");
    ASSERT_TRUE(user.Click(Control("audio_BkColor_check")));
    TypeInto("deng_audioedit_B", "40");
    const AudioLightSetting audio = Stored()->AudioLightInfo();
    EXPECT_EQ(audio.foreRed, 255);
    EXPECT_EQ(audio.backBlue, 40);
    EXPECT_EQ(audio.colourType, 0);
    ASSERT_TRUE(user.Click(Control("Close_bkColor_btn")));
    EXPECT_EQ(Stored()->AudioLightInfo().backBlue, 0);
    EXPECT_EQ(Stored()->AudioLightInfo().foreRed, 255);
}

TEST_F(LightingPanel, AStageColourIsPickedInThePaletteDialog) {
    ui::CUserActions user(Manager());
    ASSERT_TRUE(user.Click(Control("mouse_device_seting_option_1")));
    const uint32_t before = Mouse().Model().StageColour(1);
    int dpi = 0;
    std::string initial;
    bool reentered = false;
    const auto script = [&](const char* press, std::function<void(CAppWindow&)> act) {
        windows_.modalScript = [&, press, act](CAppWindow& box) {
            auto* palette = dynamic_cast<CColorSelectWnd*>(&box);
            ASSERT_NE(palette, nullptr);
            dpi = box.Manager().GetDPI();
            initial = box.Manager().FindControl("color_edit_r")->GetText();
            // A second stage colour while the dialog is open opens nothing.
            reentered = wnd_->PickColour(0).has_value();
            if (act) {
                act(box);
            }
            ui::CUserActions(box.Manager()).Click(box.Manager().FindControl(press));
        };
    };
    script("cancel_btn", [](CAppWindow& box) {
        ui::CUserActions(box.Manager()).Click(box.Manager().FindControl("color_option_19"));
    });
    ASSERT_TRUE(user.Click(Control("DPI_color_option_1")));
    EXPECT_EQ(Mouse().Model().StageColour(1), before);
    EXPECT_EQ(initial, std::to_string((before >> 16) & 0xFF));
    EXPECT_EQ(dpi, wnd_->WindowDpi());
    EXPECT_FALSE(reentered);

    // A preset, then a number typed beyond 255 and kept, then collected.
    script("okbtn", [](CAppWindow& box) {
        ui::CUserActions u(box.Manager());
        u.Click(box.Manager().FindControl("color_option_19"));  // 0xFF0099FF
        u.ReplaceText(dynamic_cast<ui::CEditUI*>(box.Manager().FindControl("color_edit_r")), "300");
        u.KillFocus();
        u.Click(box.Manager().FindControl("collect_color_option_2"));
        u.Click(box.Manager().FindControl("collect_btn"));
    });
    ASSERT_TRUE(user.Click(Control("DPI_color_option_1")));
    EXPECT_EQ(Mouse().Model().StageColour(1) & 0xFFFFFFU, 0xFF99FFU);
    std::unique_ptr<CMouseModel> stored = Stored();
    EXPECT_EQ(stored->StageColour(1) & 0xFFFFFFU, 0xFF99FFU);
    PaletteFile kept;
    ASSERT_TRUE(kept.Load());
    EXPECT_TRUE(kept.Get().collected[2].collected);
    EXPECT_EQ(kept.Get().collected[2].colour, 0xFFFF99FFU);
    EXPECT_EQ(kept.Get().presetSelected, 19);

    CColorSelectWnd box;
    box.Manager().SetResourcePath(skin_);
    ASSERT_TRUE(box.Init(nullptr));
    EXPECT_EQ(box.SetDpi(100), 96);
    EXPECT_EQ(box.SetDpi(144), 144);
}

// The key assignment panel on the mouse page: a key chosen on the key tab,
// functions applied to the page's keys at once and sent with Save.
class KeyPanelRoutes : public LightingPanel {
  protected:
    void SetUp() override {
        LightingPanel::SetUp();
        editor_ = Mouse().KeyEditor();
        ASSERT_NE(editor_, nullptr);
        ASSERT_TRUE(PageClick("key_Op_tab"));
    }
    // A control of the mouse page (other pages have controls of the same
    // names).
    bool PageClick(const char* name) {
        return ui::CUserActions(Manager()).Click(Mouse().FindByName(name));
    }
    std::string Current(int key) {
        const KeyAssignment& k =
            Mouse().Model().KeyList().at(static_cast<std::size_t>(key)).current;
        char text[16];
        std::snprintf(text, sizeof text, "%02x %02x %02x", k.kind, k.a, k.b);
        return text;
    }
    // What the mouse holds for a key.
    std::string OnMouse(int key) {
        const uint8_t slot = Mouse().Model().SlotMap().at(static_cast<std::size_t>(key));
        const std::vector<uint8_t> table = devices_.models.at("mouse")->Keys();
        char text[16];
        std::snprintf(text, sizeof text, "%02x %02x %02x", table.at(slot * 3U),
                      table.at(slot * 3U + 1), table.at(slot * 3U + 2));
        return text;
    }
    void Function(int category) {
        auto* combo = dynamic_cast<ui::CComboUI*>(Mouse().FindByName("keyset_function_combo"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetItemAt(i)->GetUserData() == std::to_string(category)) {
                ASSERT_TRUE(ui::CUserActions(Manager()).PickComboItem(combo, i));
                return;
            }
        }
        FAIL() << "no function " << category;
    }
    // The drawn mouse takes the click and tells which key is under it.
    bool ClickKey(int key) {
        Manager().UpdateLayout();
        return ui::CUserActions(Manager()).ClickAt(Mouse().KeyControl(key)->GetPos().Center());
    }
    bool ButtonsOpen() { return Mouse().FindByName("key_butt_prosave")->IsEnabled(); }

    editors::CKeySetControlUI* editor_ = nullptr;
};

TEST_F(KeyPanelRoutes, ApplyCancelSaveAndDefault) {
    const std::string right = OnMouse(1);
    ASSERT_EQ(right, "10 02 00");
    ASSERT_TRUE(ClickKey(1));
    EXPECT_EQ(Mouse().SelectedKey(), 1);
    EXPECT_EQ(Mouse().GetFunctionTab(), 2);  // the page stays on its key tab
    EXPECT_FALSE(ButtonsOpen());

    // A function applies at once to the page and its profile, not the mouse.
    Function(4);  // DPI: its first item, up
    EXPECT_EQ(Current(1), "13 01 00");
    EXPECT_EQ(OnMouse(1), right);
    EXPECT_EQ(wnd_->EditingLock(), 0);
    EXPECT_TRUE(ButtonsOpen());
    EXPECT_EQ(Mouse().KeyControl(1)->GetToolTip(),
              Text("mouse_key_right") + "\n" + Text("mouse_key_DPI_add"));

    // Another setting saved meanwhile leaves the applied key out of the
    // file; Cancel brings the saved key back.
    ASSERT_TRUE(Mouse().Model().SetStageDpi(0, 3000));
    ASSERT_EQ(Mouse().Model().Commit(), kResultOk);
    EXPECT_EQ(Stored()->KeyList().at(1).current.kind, 0x10);
    EXPECT_EQ(Current(1), "13 01 00");
    ASSERT_TRUE(PageClick("key_butt_keycancel"));
    EXPECT_EQ(Current(1), "10 02 00");
    EXPECT_EQ(editor_->SelectedCategory(), 0);
    EXPECT_EQ(wnd_->EditingLock(), 1);
    EXPECT_FALSE(ButtonsOpen());

    // Save sends it and keeps it in the profile.
    Function(4);
    ASSERT_TRUE(PageClick("key_butt_prosave"));
    EXPECT_EQ(OnMouse(1), "13 01 00");
    EXPECT_EQ(Stored()->KeyList().at(1).current.kind, 0x13);
    EXPECT_EQ(wnd_->EditingLock(), 1);
    EXPECT_TRUE(wnd_->Notices().empty());

    // Default shows the key's own function; Apply and Save put it back.
    ASSERT_TRUE(PageClick("key_butt_keydefalut"));
    EXPECT_EQ(editor_->SelectedCategory(), 0);
    EXPECT_EQ(Current(1), "13 01 00");  // shown, not yet applied
    ASSERT_TRUE(PageClick("key_butt_keysave"));
    ASSERT_TRUE(PageClick("key_butt_prosave"));
    EXPECT_EQ(OnMouse(1), right);
}

TEST_F(KeyPanelRoutes, TheOnlyLeftButtonStaysAndKeysOnlyOnTheKeyTab) {
    ASSERT_TRUE(ClickKey(0));
    EXPECT_EQ(questions_, std::vector<std::string>{Text("message_text_6")});
    EXPECT_EQ(Mouse().SelectedKey(), -1);
    EXPECT_FALSE(Mouse().KeyControl(0)->IsSelected());
    // With the left button on a second key, the first may change.
    ASSERT_TRUE(ClickKey(2));
    Function(1);  // mouse button: its first item, left
    EXPECT_EQ(Current(2), "10 01 00");
    ASSERT_TRUE(ClickKey(0));
    EXPECT_EQ(Mouse().SelectedKey(), 0);
    Function(7);  // media
    EXPECT_EQ(Current(0), "30 83 01");
    // On the lighting tab a key click chooses nothing.
    ASSERT_TRUE(PageClick("deng_Op_tab"));
    ASSERT_TRUE(ClickKey(3));
    EXPECT_EQ(Mouse().SelectedKey(), 0);
}

TEST_F(KeyPanelRoutes, AKeyPressedIntoTheKeyText) {
    ASSERT_TRUE(ClickKey(3));
    Function(6);
    auto* text = Mouse().FindByName("keyset_keyboard_text_edit");
    Manager().SetFocus(text);
    EXPECT_EQ(wnd_->InputHookMode(), 1);
    const auto press = [&](uint32_t vk, bool down = true) {
        Manager().SendNotify(text, ui::notify::kKeyCapture, vk, down ? 1 : 0);
    };
    // Right Shift, A, then both released: Shift+A.
    press(161);
    press('A');
    press('A', false);
    press(161, false);
    EXPECT_EQ(Current(3), "20 02 04");
    EXPECT_EQ(text->GetText(), Text("keyboard_key_A"));
    EXPECT_EQ(wnd_->EditingLock(), 0);
    // A modifier clicked is the one applied.
    ASSERT_TRUE(PageClick("key_ComBox_check_1"));
    EXPECT_EQ(Current(3), "20 01 04");
    ASSERT_TRUE(PageClick("key_ComBox_check_2"));
    EXPECT_EQ(Current(3), "20 02 04");
    // A key with no row, or not a keyboard key, changes nothing.
    press(7);
    press(259);
    EXPECT_EQ(Current(3), "20 02 04");
    Manager().SetFocus(nullptr);
    EXPECT_EQ(wnd_->InputHookMode(), 0);
    press('B');  // no capture without the focus
    EXPECT_EQ(Current(3), "20 02 04");
}

TEST_F(KeyPanelRoutes, KeysAppliedStayWithTheProfileTheyWereMadeIn) {
    ASSERT_TRUE(ClickKey(1));
    Function(4);
    ASSERT_EQ(Current(1), "13 01 00");
    answer_ = true;
    Command("device_add_btn");  // the page goes to the new profile
    EXPECT_EQ(strip_->CurrentProfileIndex(), 1);
    EXPECT_EQ(Current(1), "10 02 00");
    EXPECT_EQ(wnd_->EditingLock(), 1);
    auto* combo = dynamic_cast<ui::CComboUI*>(Mouse().FindByName("device_profile_combo"));
    ASSERT_TRUE(ui::CUserActions(Manager()).PickComboItem(combo, 0));
    RunTimers(500);
    EXPECT_EQ(Current(1), "13 01 00");
    // A switch asked by another program keeps them too.
    ASSERT_TRUE(ClickKey(3));
    Function(4);
    ASSERT_EQ(Request({"profile", "select", "mouse", "profile2"}).status, 0);
    RunTimers(100);
    EXPECT_EQ(Current(3), "10 10 00");
    ASSERT_EQ(Request({"profile", "select", "mouse", "profile1"}).status, 0);
    RunTimers(100);
    EXPECT_EQ(Current(3), "13 01 00");
    // A reset drops what was applied and not saved, and keeps the factory's.
    ASSERT_TRUE(ClickKey(2));
    Function(4);
    ASSERT_EQ(Current(2), "13 01 00");
    Command("device_reset_btn");
    EXPECT_EQ(Current(1), "10 02 00");
    EXPECT_EQ(Current(2), "10 04 00");
    EXPECT_EQ(Stored()->KeyList().at(1).current.kind, 0x10);
    EXPECT_EQ(wnd_->EditingLock(), 1);
}

// A page whose key upload comes to what the test says.
class UploadingPage : public CVarnicUSBDevice {
  public:
    explicit UploadingPage(KeyUpload result) : result_(result) {}
    void UploadKeys(std::function<void(const KeyUpload&)> done) override { done(result_); }

  private:
    KeyUpload result_;
};

TEST_F(KeyPanelRoutes, TheOutcomeOfSavingIsTold) {
    const auto upload = [](int32_t macros, int32_t keys = kResultOk) {
        KeyUpload up;
        up.macros = macros;
        up.keys = keys;
        up.keysSent = macros <= 0;
        return up;
    };
    const struct {
        KeyUpload result;
        std::vector<std::string> notices;
        int lock;
    } rows[] = {
        {upload(0), {}, 1},
        {upload(-1), {Text("message_text_7")}, 1},
        {upload(-101), {Text("message_text_7")}, 1},  // every failure of the macros
        {upload(3), {FormatNumberText(Text("message_text_16"), 3)}, 0},
        {upload(0, kResultNoReply),
         {Text("message_keys_write_failed") + "\n" + ResultText(kResultNoReply)},
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result.macros);
        Start();  // a window that has told nothing yet
        wnd_->SetEditingLock(false, 0);
        UploadingPage page(r.result);
        SaveKeyAssignments(*wnd_, page);
        EXPECT_EQ(wnd_->Notices(), r.notices);
        EXPECT_EQ(wnd_->EditingLock(), r.lock);
    }
    // A failure the user retried is told again.
    Start();
    UploadingPage failing(upload(-1));
    SaveKeyAssignments(*wnd_, failing);
    SaveKeyAssignments(*wnd_, failing);
    EXPECT_EQ(wnd_->Notices(), std::vector<std::string>(2, Text("message_text_7")));
}

}  // namespace
}  // namespace vextar::app
