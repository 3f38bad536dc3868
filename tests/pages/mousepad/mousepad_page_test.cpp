/*
 * Tests the mouse pad's page and its lighting engine. The fixture builds the page from skin entry
 * 2, gives it a fake clock starting at 1000 ms and marks the command link open so the engine runs.
 * Pass advances the clock by 16 ms and runs one effect pass. Only the last test connects a
 * simulated pad; the others drive the engine and its state directly.
 */
#include "pages/mousepad/varnic_mousepad_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "devicelink/device_tables.h"
#include "editors/device_profile.h"
#include "platform/clock.h"
#include "profile/paths.h"
#include "sim/firmware.h"
#include "sim/sim_catalog.h"
#include "support/page_widgets.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {
namespace {

namespace fs = std::filesystem;
using Step = CMouseClassDevice::Step;

using Widgets = test::PageWidgets;

// The pad's page built from its skin, its engine driven pass by pass.
class MousePadPage : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each run gets its own data root keyed by process id, cleared first so that no earlier
        // profile is read.
        root_ = fs::temp_directory_path() / ("vextar_pad_page_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        paths::SetDataRoot(root_.string());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
        // Widget classes are registered before BuildControls parses the skin from the source tree.
        ui::RegisterWidgetClasses();
        manager_.SetResourcePath(VEXTAR_SOURCE_SKIN);
        auto page = std::make_unique<CVarnicMousePadDevice>();
        pad_ = page.get();
        pad_->SetPageSkin(kDevicePageTable[2].pageSkin);
        pad_->SetZoneCount(kDevicePageTable[2].zoneCount);
        // The page is given the fake clock, so the engine's timing depends only on how far the
        // tests advance it.
        pad_->SetClock(clock_);
        manager_.AttachDialog(std::move(page));
        widgets_.manager = &manager_;
        std::string error;
        ASSERT_TRUE(pad_->BuildControls(&widgets_, &error)) << error;
        manager_.SetClientSize({1000, 640});
        manager_.UpdateLayout();
        pad_->CommandLink().open = true;  // the engine runs only for a connected pad
    }
    void TearDown() override {
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
        fs::remove_all(root_);
    }

    // Mode, brightness 4, speed 4 (a step every counted tick), direction.
    void SetMode(uint8_t mode, uint8_t direction = 0, uint8_t multi = 0) {
        // The first word packs mode, brightness, speed and direction into bytes 0 to 3. For
        // example, mode 7 with direction 1 gives 0x01040407. The second word carries multi in byte
        // 0 and 255 in byte 1.
        pad_->SetLightParameters(mode | (4U << 8) | (4U << 16) | (uint32_t{direction} << 24),
                                 multi | (255U << 8), 0, 0);
        // Asserts that the model accepted the mode before the test goes on.
        ASSERT_EQ(pad_->Model().LightInfo().mode, mode);
    }
    void Pass() {
        // Each pass advances the clock by 16 ms before running the engine at the new time.
        clock_.Advance(16);
        pad_->EffectPass(clock_.NowMs());
    }

    fs::path root_;
    Widgets widgets_;
    platform::FakeClock clock_{1000};
    ui::CPaintManagerUI manager_{clock_};
    CVarnicMousePadDevice* pad_ = nullptr;
};

TEST_F(MousePadPage, TheSkinShowsEveryZoneTheStripAndTheEditorsPlace) {
    EXPECT_EQ(pad_->GetClass(), "VarnicMousePadDevice");
    std::set<ui::CDeviceKeyButtonUI*> zones;
    for (int z = 0; z < mousepad::kZoneCount; ++z) {
        ui::CDeviceKeyButtonUI* zone = pad_->ZoneControl(z);
        ASSERT_NE(zone, nullptr) << z;
        EXPECT_EQ(zone->GetName(), "light_0_" + std::to_string(z));
        zones.insert(zone);
    }
    EXPECT_EQ(zones.size(), 15U);
    EXPECT_NE(pad_->ProfileStrip(), nullptr);
    EXPECT_NE(pad_->FindByName("LightControlItem"), nullptr);
    // The frame reaches the zones.
    pad_->SetZoneColour(14, 0xFF0000FFU);
    pad_->PushFrame();
    EXPECT_EQ(pad_->ZoneControl(14)->GetLightColor(), 0xFFFF0000U);
}

TEST_F(MousePadPage, EachModeRunsThePadsStep) {
    struct Case {
        uint8_t mode;
        std::optional<Step> step;  // nothing: the custom sequence
    };
    // Modes 5, 9 and 10 map to no step, and each mapped mode uses light::kStepIntervals.
    const Case cases[] = {{0, Step::Wave},     {1, Step::Spectrum}, {2, Step::Breathing},
                          {3, Step::Static},   {4, Step::Flash},    {5, std::nullopt},
                          {6, Step::Reactive}, {7, Step::Streak},   {8, Step::Off},
                          {9, std::nullopt},   {10, std::nullopt}};
    for (const Case& c : cases) {
        const CMouseClassDevice::ModeStep* step = pad_->ModeStepOf(c.mode);
        ASSERT_EQ(step != nullptr, c.step.has_value()) << int{c.mode};
        if (step != nullptr) {
            EXPECT_EQ(step->step, *c.step) << int{c.mode};
            EXPECT_EQ(step->intervals, light::kStepIntervals) << int{c.mode};
        }
    }
    // Mode 8 is dark; mode 5 plays the custom sequence (a green entry).
    for (int z = 0; z < 15; ++z) {
        pad_->SetZoneColour(z, 0xFFFFFFFFU);
    }
    SetMode(8);
    Pass();
    Pass();
    EXPECT_EQ(pad_->GetZoneColour(7), 0U);
    // A single custom entry, mode 1 at brightness 4 and full green for 1000 ms, shows as opaque
    // green on zone 7 after one pass in mode 5.
    EffectStep green;
    green.mode = 1;
    green.brightness = 4;
    green.green = 255;
    green.time = 1000;
    pad_->Player().SetEntries({green});
    SetMode(5);
    Pass();
    EXPECT_EQ(pad_->GetZoneColour(7), 0xFF00FF00U);
}

// The streak's ring of eight turns on every second step, against the
// direction, and lights the groups it reaches.
TEST_F(MousePadPage, TheStreakRingTurnsOnEverySecondStep) {
    for (const uint8_t direction : {0, 1}) {
        SCOPED_TRACE(int{direction});
        SetMode(0);
        SetMode(7, direction);
        std::vector<int> heads;
        // After each step the head is the index of the first ring entry equal to 1. Forward it
        // holds each index for two steps and wraps from 7 to 0, while backward it counts down from
        // 7.
        for (int step = 0; step < 16; ++step) {
            pad_->StepStreak();
            const auto& ring = pad_->Effects().ring;
            const auto set = std::find(ring.begin(), ring.end(), 1);
            heads.push_back(static_cast<int>(set - ring.begin()));
        }
        const std::vector<int> forward = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0};
        const std::vector<int> backward = {7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0};
        EXPECT_EQ(heads, direction == 0 ? forward : backward);
    }
    // The first step lit the first group, {1, 14}, and no other zone.
    SetMode(0);
    SetMode(7);
    // Zones are cleared first so that only the first step's light shows: zones 1 and 14 lit alike
    // with nonzero alpha, zones 0 and 2 dark.
    for (int z = 0; z < 15; ++z) {
        pad_->SetZoneColour(z, 0);
    }
    pad_->StepStreak();
    EXPECT_GT(pad_->GetZoneColour(1) >> 24, 0U);
    EXPECT_EQ(pad_->GetZoneColour(1), pad_->GetZoneColour(14));
    EXPECT_EQ(pad_->GetZoneColour(2) >> 24, 0U);
    EXPECT_EQ(pad_->GetZoneColour(0) >> 24, 0U);
}

TEST_F(MousePadPage, ArmingReachesEveryZoneAndTheZoneListRunsOnEveryPass) {
    auto& state = pad_->Effects();
    // The first 15 ring entries are set. Arming raises each of their fades to 255 while entry 15
    // stays 0.
    state.ring.fill(0);
    state.fade.fill(0);
    for (int z = 0; z < 15; ++z) {
        state.ring[static_cast<std::size_t>(z)] = 1;
    }
    pad_->ArmFirstZones();
    for (int z = 0; z < 15; ++z) {
        EXPECT_EQ(state.fade[static_cast<std::size_t>(z)], 255) << z;
    }
    EXPECT_EQ(state.fade[15], 0);

    // Zone 3 holds its own static red over the mode's black.
    std::vector<LightSetting> zones(15);
    // Zone 3 gets a static red effect flagged present, and every other zone gets mode 9, which no
    // effect of the list handles. After three passes under dark mode 8, zone 3 shows 0xFF0000FF
    // and zone 4 stays 0.
    zones[3].mode = light::ZoneEffectList::kStatic;
    zones[3].brightness = 4;
    zones[3].red = 255;
    zones[3].present = 1;
    for (std::size_t z = 0; z < zones.size(); ++z) {
        if (z != 3) {
            zones[z].mode = 9;  // no effect of the list
        }
    }
    pad_->SetZoneEffects(zones);
    SetMode(8);
    for (int i = 0; i < 3; ++i) {
        Pass();
    }
    EXPECT_EQ(pad_->GetZoneColour(3), 0xFF0000FFU);
    EXPECT_EQ(pad_->GetZoneColour(4), 0U);
}

// What the lighting panel stores reaches the model, and one commit the
// profile and the pad; a value the pad cannot take is refused.
TEST_F(MousePadPage, StoredLightingIsCommittedToTheProfileAndThePad) {
    // This test builds its own backend and page and opens every connected command interface, so
    // its commit reaches a simulated pad.
    auto backend = std::make_shared<sim::SimHidBackend>();
    sim::SimDevices devices;
    std::string error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*backend, "mousepad", error, {}, &devices)) << error;
    InterfaceWorkingCopy rows;
    BindPresentInterfaces(rows, backend);
    CVarnicMousePadDevice page(backend);
    for (const HidInterfaceRow& r : rows.Snapshot()) {
        if (r.connected != 0 && r.channel == kChannelCommand) {
            ASSERT_TRUE(page.CommandLink().cableInterface.Open(r.path, true, true, true, false));
        }
    }
    page.CommandLink().open = true;
    ASSERT_EQ(page.LoadProfile(), 1);

    LightSetting light = page.Model().LightInfo();
    light.brightness = 9;
    std::string why;
    // Brightness 9 is refused with a reason that names brightness. Brightness 2 with the streak
    // mode is accepted and reaches the effect parameters.
    EXPECT_FALSE(page.StoreLighting(light, &why));
    EXPECT_NE(why.find("brightness"), std::string::npos);
    light.brightness = 2;
    light.mode = mousepad::kModeStreak;
    ASSERT_TRUE(page.StoreLighting(light));
    EXPECT_EQ(page.EffectParameters().mode, mousepad::kModeStreak);
    std::optional<int32_t> committed;
    // The commit reports its result through the callback, which is expected to give kResultOk.
    page.CommitChanges([&](int32_t r) { committed = r; });
    ASSERT_EQ(committed, kResultOk);
    // The pad's memory record 1 then starts with the streak mode, 7, and brightness 2.
    EXPECT_EQ(devices.models.at("mousepad")->Memory(1, 2), (std::vector<uint8_t>{7, 2}));
    // A model with no backend reads the profile from disk, showing that the streak mode was
    // persisted.
    CMousePadModel stored(nullptr);
    ASSERT_TRUE(stored.LoadProfile());
    EXPECT_EQ(stored.LightInfo().mode, mousepad::kModeStreak);
}

}  // namespace
}  // namespace vextar
