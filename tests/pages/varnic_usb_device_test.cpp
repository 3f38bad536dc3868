/*
 * Tests a device page. A skin written to a temporary folder is built through a paint manager, and
 * the fixture tests check three things: how keys and light zones bind to controls by name and user
 * data, how zone colours are stored, shown and reduced into a frame, and which function tabs a
 * device type selects. They also check that notifications reach only the page's own controls.
 * Further tests use bare devices for the effect ring and fade buffers, the zone frame under
 * concurrent writes, the power record read through a simulated receiver, profile folders, and the
 * device thread's start and stop rules.
 */
#include "pages/varnic_usb_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devicelink/device_tables.h"
#include "profile/paths.h"
#include "sim/sim_catalog.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Hands each tag name of the skin to the widget factory, so tags such as DeviceKeyButton are made
// as widgets while the dialog is built.
class Widgets : public ui::IDialogBuilderCallback {
  public:
    std::unique_ptr<ui::CControlUI> CreateControl(std::string_view name) override {
        return ui::CreateWidget(name);
    }
};

// A device page built from a small skin in a temporary folder.
class Page : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from sharing a folder; TearDown
        // removes it again.
        dir_ = fs::temp_directory_path() / ("vextar_page_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "XML");
        // Five buttons cover the binding rules. key_0 and KEY_2 bind keys 0 and 2 by name whatever
        // the letter case. key_x has no number but binds zone 1 through its user data. key_9 and
        // light_99 lie beyond the counts set below, and logo has no user data. The two tab layouts
        // have four and three pages for the function-tab test.
        std::ofstream(dir_ / "XML" / "page.xml") << R"(<VerticalLayout>
            <TabLayout name="device_function_switch">
              <Label/><Label/><Label/><Label/>
            </TabLayout>
            <TabLayout name="device_key_function_switch"><Label/><Label/><Label/></TabLayout>
            <SelectPanel height="100"><HorizontalLayout>
              <DeviceKeyButton name="key_0" userdata="light_0" width="20"/>
              <DeviceKeyButton name="KEY_2" userdata="light_2" width="20"/>
              <DeviceKeyButton name="key_x" userdata="light_1" width="20"/>
              <DeviceKeyButton name="key_9" userdata="light_99" width="20"/>
              <DeviceKeyButton name="logo" width="20"/>
            </HorizontalLayout></SelectPanel>
          </VerticalLayout>)";
        manager_.SetResourcePath(dir_.string());
        auto page = std::make_unique<CVarnicUSBDevice>();
        device_ = page.get();
        device_->SetPageSkin("XML\\page.xml");
        // Counts are set before BuildControls because binding checks names and user data against
        // them: with 3 keys key_9 is left out, with 4 zones light_99 is.
        device_->SetKeyCount(3);
        device_->SetZoneCount(4);
        // The manager takes ownership of the page; device_ is a non-owning pointer that stays
        // valid while manager_ lives.
        manager_.AttachDialog(std::move(page));
        std::string error;
        // An ASSERT in SetUp ends the test when the skin fails to build, and prints the error
        // text.
        ASSERT_TRUE(device_->BuildControls(&widgets_, &error)) << error;
        // A client size and a layout pass give the controls their places before any test runs.
        manager_.SetClientSize({400, 300});
        manager_.UpdateLayout();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    Widgets widgets_;
    ui::CPaintManagerUI manager_;
    CVarnicUSBDevice* device_ = nullptr;
};

TEST_F(Page, BindsKeysAndZonesByNameAndUserData) {
    EXPECT_EQ(device_->KeyControl(0)->GetName(), "key_0");
    // No control is named key_1, so key 1 stays unbound.
    EXPECT_EQ(device_->KeyControl(1), nullptr);
    EXPECT_EQ(device_->KeyControl(2)->GetName(), "KEY_2");   // letter case ignored
    EXPECT_EQ(device_->KeyControl(3), nullptr);              // key_9 is beyond the key count
    EXPECT_EQ(device_->ZoneControl(1)->GetName(), "key_x");  // bound by its user data
    // No user data names light_3, so zone 3 stays unbound; a bound zone starts with its light
    // shown.
    EXPECT_EQ(device_->ZoneControl(3), nullptr);
    EXPECT_TRUE(device_->ZoneControl(0)->IsLightShown());
    EXPECT_EQ(device_->ZoneControl(0)->GetLightColor(), 0xFFFFFFFFU);  // white, full alpha
}

TEST_F(Page, PushFrameShowsTheFrameAndReducesIt) {
    device_->SetZoneColour(0, 0xFF0000FFU);  // red, alpha 255
    device_->SetZoneColour(2, 0x80FF8000U);  // blue 0xFF, green 0x80, alpha 0x80
    device_->SetZoneColour(9, 0xFFFFFFFFU);  // no such zone
    // Reading the unknown zone gives 0, so the write above stored nothing.
    EXPECT_EQ(device_->GetZoneColour(9), 0U);
    device_->PushFrame();
    // Colours are stored as 0xAABBGGRR and shown as 0xAARRGGBB: 0xFF0000FF, red 0xFF with alpha
    // 0xFF, shows as 0xFFFF0000.
    EXPECT_EQ(device_->ZoneControl(0)->GetLightColor(), 0xFFFF0000U);
    EXPECT_EQ(device_->ZoneControl(2)->GetLightColor(), 0x800080FFU);
    // Three bytes per zone for four zones, red, green and blue, scaled by alpha. Zone 0's red 255
    // at alpha 255 becomes 254. Zone 2's green 0x80 and blue 0xFF at alpha 0x80 become 64 and 127.
    // Unset zones stay 0.
    const std::vector<uint8_t> expected = {254, 0, 0, 0, 0, 0, 0, 64, 127, 0, 0, 0};
    EXPECT_EQ(device_->ReducedFrame(), expected);

    // With software lighting off, PushFrame leaves the shown colour alone although the stored
    // colour changed.
    device_->SetSoftwareLighting(false);
    device_->SetZoneColour(0, 0xFF00FF00U);
    device_->PushFrame();
    EXPECT_EQ(device_->ZoneControl(0)->GetLightColor(), 0xFFFF0000U);  // unchanged
}

TEST_F(Page, FunctionTabsByTypeAndKind) {
    auto* functions =
        dynamic_cast<ui::CTabLayoutUI*>(device_->FindByName("device_function_switch"));
    auto* keys = dynamic_cast<ui::CTabLayoutUI*>(device_->FindByName("device_key_function_switch"));
    struct Case {
        int kind;
        int type;
        int functionPage;
        int keyPage;  // -1: not changed (left at 0 before the call)
    };
    // Kind 2 maps types 3 and 8 to function page 1, 5 to page 2 and 4 to page 3. Other types keep
    // function page 0 and pick a key page: 2 and 6 give 1, 7 gives 2, 1 gives 0. Kind 3 sends type
    // 4 to key page 2 instead of function page 3.
    const Case cases[] = {{2, 3, 1, -1}, {2, 8, 1, -1}, {2, 5, 2, -1}, {2, 4, 3, -1}, {3, 4, 0, 2},
                          {2, 2, 0, 1},  {2, 6, 0, 1},  {2, 7, 0, 2},  {2, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
        // Each case starts from table row 4 with only the kind replaced, so the cases differ in
        // nothing else.
        HidInterfaceRow row = InterfaceTable()[4];
        row.kind = static_cast<uint16_t>(c.kind);
        device_->SetIdentity(row);
        // Resetting the key tab to 0 first lets a -1 case show that the call did not move it.
        keys->SelectItem(0);
        device_->ShowFunctionTab(c.type);
        EXPECT_EQ(device_->GetFunctionTab(), c.type);
        EXPECT_EQ(functions->GetCurSel(), c.functionPage);
        EXPECT_EQ(keys->GetCurSel(), c.keyPage < 0 ? 0 : c.keyPage);
    }
}

TEST_F(Page, OnlyThisPagesControlsReachItsPump) {
    std::vector<std::string> seen;
    // Empty control and event names bind the handler for all the page's notifications; only key_0
    // is recorded because the stranger control is not part of this page.
    device_->Bind("", "", [&](ui::TNotifyUI& msg) { seen.push_back(msg.pSender->GetName()); });
    manager_.SendNotify(device_->KeyControl(0), "click");
    ui::CButtonUI stranger;
    stranger.SetName("somewhere_else");
    manager_.SendNotify(&stranger, "click");
    EXPECT_EQ(seen, std::vector<std::string>{"key_0"});
}

TEST(VarnicUSBDevice, EmptySkinBindsNothing) {
    CVarnicUSBDevice device;
    device.SetKeyCount(11);
    device.SetZoneCount(15);
    // BindPage without a skin finds no controls, and the counts fall to what was bound: 0 keys and
    // 0 zones despite 11 and 15 requested.
    device.BindPage();
    EXPECT_EQ(device.GetKeyCount(), 0);
    EXPECT_EQ(device.GetZoneCount(), 0);
    device.SetZoneColour(0, 1);  // nothing to store into, and no crash
    EXPECT_EQ(device.GetZoneColour(0), 0U);
}

TEST(VarnicUSBDevice, RingAndFadeBuffers) {
    CVarnicUSBDevice device;
    light::EffectState& e = device.Effects();
    e.ring[0] = 1;
    e.ring[22] = 2;
    // RotateRing(1) moves each entry one index up and wraps index 22 round to 0, so the ring holds
    // 23 entries; RotateRing(0) moves them back.
    device.RotateRing(1);  // towards higher indexes
    EXPECT_EQ(e.ring[1], 1);
    EXPECT_EQ(e.ring[0], 2);
    device.RotateRing(0);
    EXPECT_EQ(e.ring[0], 1);
    EXPECT_EQ(e.ring[22], 2);
    e.ring[5] = 9;
    // ArmFirstZones sets fade to 255 where the ring is nonzero within the first zones: ring[0]=1
    // and ring[5]=9 arm fades 0 and 5, ring[1] is 0, and ring[22]=2 lies outside that range.
    device.ArmFirstZones();
    EXPECT_EQ(e.fade[0], 255);
    EXPECT_EQ(e.fade[5], 255);
    EXPECT_EQ(e.fade[1], 0);
    EXPECT_EQ(e.fade[22], 0);  // only zones 0..8
    device.ResetEffectBuffers();
    EXPECT_EQ(e.fade[0], 0);
    EXPECT_EQ(e.ring[0], 0);
}

TEST(VarnicUSBDevice, ZoneFrameIsSharedWithoutTornEntries) {
    CVarnicUSBDevice device;
    device.SetZoneCount(15);
    std::atomic<bool> stop{false};
    // The writer flips all 15 zones between 0 and all ones; any other value read below would be a
    // half-written entry.
    std::thread effect([&] {
        for (uint32_t i = 0; !stop; ++i) {
            const uint32_t v = (i & 1U) != 0 ? 0xFFFFFFFFU : 0U;
            for (int z = 0; z < 15; ++z) {
                device.SetZoneColour(z, v);
            }
        }
    });
    // ASSERT ends the loop at the first mixed value rather than reporting thousands.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t v = device.GetZoneColour(i % 15);
        ASSERT_TRUE(v == 0U || v == 0xFFFFFFFFU) << std::hex << v;
    }
    stop = true;
    effect.join();
}

// Records what the device hands to its power indicator, so the test can inspect the reporting flag
// and the 6-byte record.
class PowerProbe : public IPowerIndicator {
  public:
    void SetPowerReporting(bool r) override { reporting = r; }
    void SetPowerRecord(std::span<const uint8_t, 6> r) override {
        record.assign(r.begin(), r.end());
    }
    bool reporting = false;
    std::vector<uint8_t> record;
};

// The power record as the mouse reads it.
class PoweredDevice : public CVarnicUSBDevice {
  public:
    using CVarnicUSBDevice::CVarnicUSBDevice;
    // Replaces the base read with ReadPowerRecord(true), the read path this test drives.
    void ReadPowerStatus() override { ReadPowerRecord(true); }
};

TEST(VarnicUSBDevice, ReadsThePowerRecordThroughTheReceiver) {
    auto backend = std::make_shared<sim::SimHidBackend>();
    sim::SimDevices devices;
    std::string error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*backend, "mouse-receiver", error, {}, &devices));
    // The simulated mouse reports level 57 and charging; bytes 0, 1 and 4 of the record are
    // expected to carry these.
    devices.models.at("mouse")->SetPower(57, true);
    InterfaceWorkingCopy rows;
    BindPresentInterfaces(rows, backend);
    ui::CPaintManagerUI manager;
    std::vector<uintptr_t> levels;
    // Collects the wParam of every message the manager handles, marking only kMsgPowerLevel as
    // handled; the list must end up as exactly the one level 57.
    manager.AddMessageHandler([&](uint32_t msg, uintptr_t w, intptr_t, bool& handled) {
        handled = msg == kMsgPowerLevel;
        levels.push_back(w);
        return 0;
    });
    auto owned = std::make_unique<PoweredDevice>(std::make_shared<CDeviceModel>(backend, "mouse"));
    PoweredDevice& device = *owned;
    manager.AttachDialog(std::move(owned));
    PowerProbe probe;
    device.SetPowerReporting(true);
    device.SetPowerIndicator(&probe);
    EXPECT_TRUE(probe.reporting);
    CDeviceLink& link = device.CommandLink();
    // Row 6 of the bound rows is opened as the receiver interface, and the link is put in receiver
    // mode and marked open, so the read goes through the receiver.
    ASSERT_TRUE(link.receiverInterface.Open(rows.Row(6).path, true, true, true, false));
    link.SetMode(CDeviceLink::kModeReceiver);
    link.open = true;

    device.ReadPowerStatus();
    ASSERT_EQ(probe.record.size(), 6U);
    EXPECT_EQ(probe.record[3], 1);  // through the receiver
    EXPECT_EQ(probe.record[0], 57);
    EXPECT_EQ(probe.record[1], 1);  // charging
    EXPECT_EQ(probe.record[4], 57);
    // The level message reaches the handler while the queued messages are processed.
    manager.ProcessMessages();
    EXPECT_EQ(levels, std::vector<uintptr_t>{57});

    probe.record.clear();
    // After SuppressPowerInfo(1), the next read hands no record to the indicator.
    device.SuppressPowerInfo(1);
    device.ReadPowerStatus();
    EXPECT_TRUE(probe.record.empty());
}

TEST(VarnicUSBDevice, ProfileFolderAndFactoryProfile) {
    const fs::path root =
        fs::temp_directory_path() / ("vextar_folders_" + std::to_string(::getpid()));
    fs::create_directories(root / "DefaultData");
    // The data roots point into a temporary tree and are set back to empty at the end, so later
    // tests see no leftover setting.
    paths::SetDataRoot((root / "user").string());
    paths::SetDefaultDataFolder((root / "DefaultData").string());
    CVarnicUSBDevice device;
    device.SetTypeName("MousePad");
    const std::string folder = device.GetProfileFolder();
    // GetProfileFolder creates the folder it returns, and the folder name contains the type name.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_NE(folder.find("MousePad"), std::string::npos);
    EXPECT_EQ(fs::path(device.GetDefaultProfilePath()).filename(), "MousePad.Json");
    // A type name that climbs out of the data root gives an empty folder path.
    device.SetTypeName("../escape");
    EXPECT_TRUE(device.GetProfileFolder().empty());
    paths::SetDataRoot("");
    paths::SetDefaultDataFolder("");
    fs::remove_all(root);
}

TEST(DeviceThread, StopWakesSleepsAndBlockedWaits) {
    CDeviceThread thread;
    std::atomic<int> wakes{0};
    std::atomic<bool> registered{false};
    // The body registers a wake callback and sleeps in 10 s steps until Sleep returns false, so
    // only the wake from Stop can end it within the 1 s checked below.
    ASSERT_TRUE(thread.Start("test", [&](CDeviceThread& self) {
        self.AddWake([&] { ++wakes; });
        registered = true;
        while (self.Sleep(10s)) {
        }
    }));
    // A second Start while the thread runs is refused.
    EXPECT_FALSE(thread.Start("again", [](CDeviceThread&) {}));
    // Waiting for the registration makes sure the wake callback exists before Stop, so it runs
    // exactly once.
    while (!registered) {
        std::this_thread::yield();
    }
    const auto start = std::chrono::steady_clock::now();
    thread.Stop(CDeviceThread::kEffectStopBound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(wakes.load(), 1);

    // A body that only checks now and then is still joined.
    ASSERT_TRUE(thread.Start("slow", [](CDeviceThread& self) {
        while (!self.StopRequested()) {
            std::this_thread::sleep_for(5ms);
        }
    }));
    // The body checks StopRequested only every 5 ms, longer than the 1 ms bound, yet after Stop
    // the thread is not running.
    thread.Stop(1ms);
    EXPECT_FALSE(thread.Running());
}

}  // namespace
}  // namespace vextar
