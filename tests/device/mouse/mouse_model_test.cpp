/*
 * Tests the mouse's data formats as plain functions (DPI slider conversions, the settings record,
 * the macro blob, notification decoding), then runs the mouse page and its model against a
 * simulated device, once over the cable and once through the receiver. Each fixture case gets a
 * fresh data root under the temp directory, plugs in the simulated mouse and opens the page's
 * command link on the command-channel interface. firmware_ lets a case read the frames sent and
 * model_ the device's memory, and fault strings such as drop@N or unplug@N, passed to Connect,
 * drive the failure paths. Tests outside the fixture build their own backend.
 */
#include "pages/mouse/varnic_mouse_device.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "device/device_open.h"
#include "device/mouse/mouse_model.h"
#include "device/mouse/mouse_protocol.h"
#include "devicelink/device_tables.h"
#include "macro/macro_library.h"
#include "profile/notices.h"
#include "profile/paths.h"
#include "sim/sim_catalog.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- formats ----

TEST(MouseFormats, DpiConversionsBothWays) {
    // The two scales differ only in their third field, and that field changes the mapping above
    // some position: position 50 gives 5300 DPI on the wide sensor and 5100 on the plain one.
    const mouse::DpiScale wide{100, 100, mouse::kSensorWideSteps, 200};
    const mouse::DpiScale plain{100, 100, 0x3395, 200};
    struct Case {
        const mouse::DpiScale* scale;
        uint32_t position;
        uint32_t dpi;
    };
    for (const Case& c : {Case{&wide, 30, 3100}, Case{&wide, 48, 4900}, Case{&wide, 50, 5300},
                          Case{&plain, 50, 5100}, Case{&plain, 0, 100}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(mouse::PositionToDpi(*c.scale, c.position), c.dpi);
        EXPECT_EQ(mouse::DpiToPosition(*c.scale, c.dpi), c.position);  // an exact inverse
    }
    // Every position of the wide sensor survives the round trip.
    for (uint32_t b = 0; b <= 200; ++b) {
        ASSERT_EQ(mouse::DpiToPosition(wide, mouse::PositionToDpi(wide, b)), b);
    }
    EXPECT_EQ(mouse::EditTextToPosition(wide, "40"), 0U);  // raised to the lowest DPI
    EXPECT_EQ(mouse::EditTextToPosition(wide, ""), 0U);
    EXPECT_EQ(mouse::EditTextToPosition(wide, "5399"), 50U);     // between two positions: down
    EXPECT_EQ(mouse::EditTextToPosition(wide, "999999"), 200U);  // the slider's range
    const mouse::DpiScale noStep{0, 100, 0, 50};
    EXPECT_EQ(mouse::EditTextToPosition(noStep, "1600"), 0U);  // a device step of 0
}

// Byte 1 is the mode looked up in modeCodes: mode 1 gives codes[1] = 8, and mode 12 gives codes[0]
// = 9. Bytes 11 and 12 are the polling index and the active stage, stages take 9 bytes each from
// byte 14, so stage 1 sits at 23 to 31, byte 59 is the flag, and width and height are
// little-endian at 60 and 62.
TEST(MouseFormats, RecordAsTabled) {
    const std::vector<int> codes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11};
    const std::vector<DpiStage> stages = {{1, 0, {31, 0}, {31, 0}, 255, 0, 0},
                                          {1, 1, {0x10, 0x02}, {5, 0}, 0, 255, 0}};
    const std::vector<CorrectionEntry> corrections = {{7, 8, 0, "a"}, {3, 4, 1, "b"}};
    mouse::RecordInputs in;
    in.profileNumber = 2;
    in.light = {1, 3, 1, 1, 1, 10, 20, 30};
    in.modeCodes = codes;
    in.pollingIndex = 3;
    in.activeStage = 1;
    in.stages = stages;
    in.flag = 1;
    in.screenWidth = 1920;
    in.screenHeight = 1080;
    in.corrections = corrections;
    const mouse::Record r = mouse::BuildRecord(in);
    // Byte 0 is the profile number and bytes 6 to 8 the colour 10, 20, 30.
    const std::vector<uint8_t> head = {2, 8, 3, 3, 1, 1, 10, 20, 30, 0, 0, 3, 1, 0};
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 14), head);
    const std::vector<uint8_t> stage1 = {1, 1, 0x10, 0x02, 5, 0, 0, 255, 0};
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 23, r.begin() + 32), stage1);
    // Stage 0's third byte, 31, the first value of its first pair.
    EXPECT_EQ(r[14 + 2], 31);
    EXPECT_EQ(r[59], 1);
    EXPECT_EQ(r[60] | (r[61] << 8), 1920);
    EXPECT_EQ(r[62] | (r[63] << 8), 1080);
    EXPECT_EQ(r[64], 4);  // the first selected correction: min sq, then threshold
    EXPECT_EQ(r[65], 3);
    // Custom modes (12 and up) go as mode 0; speed bytes both ways.
    in.light.mode = 12;
    EXPECT_EQ(mouse::BuildRecord(in)[1], 9);
    // Speed 1 is stored as 3 and speed 9 as 0; a stored 0 reads back as speed 4.
    EXPECT_EQ(mouse::SpeedToRecord(1), 3);
    EXPECT_EQ(mouse::SpeedFromRecord(0), 4);
    EXPECT_EQ(mouse::SpeedToRecord(9), 0);
}

// The length is 16 header bytes, 6 per entry and 4 per step: 16 + 2 × 6 + 4 × 1 = 32. The header
// starts 0xAA 0x55, then holds the total 32 and the entry count 2; the offsets at 16 give entry 0
// at 20 and entry 1 at 28. Each entry is a count followed by its 4-byte steps.
TEST(MouseFormats, BlobLayoutAndOverflow) {
    const std::vector<std::vector<DeviceMacroStep>> entries = {{{1, 0, 0x8A, 4}}, {}};
    std::size_t length = 0;
    const std::vector<uint8_t> blob = mouse::BuildBlob(entries, length);
    ASSERT_EQ(length, 16U + 12 + 4);
    const std::vector<uint8_t> expected = {0xAA, 0x55, 32, 0, 2,    0,  0, 0,  0, 0, 0,
                                           0,    0,    0,  0, 0,    20, 0, 28, 0, 1, 0,
                                           0,    0,    1,  0, 0x8A, 4,  0, 0,  0, 0};
    EXPECT_EQ(blob, expected);
    // 520 bytes against 512: two events too many, told as 3.
    EXPECT_EQ(mouse::BlobOverflow(520, 512), 3);
    EXPECT_EQ(mouse::BlobOverflow(512, 512), 0);
    // A length past the 16-bit field is refused, not wrapped.
    const std::vector<std::vector<DeviceMacroStep>> huge(1, std::vector<DeviceMacroStep>(16400));
    EXPECT_TRUE(mouse::BuildBlob(huge, length).empty());
    // The length is still reported when the blob is refused.
    EXPECT_EQ(length, 16U + 6 + 4 * 16400);
}

// Profile and stage changes come from the 0x1xxx usages, but only for a stage that exists. 0x0401
// asks for a resync on either link, 0x0402 only through the receiver, and 0x0403 gives a burst
// only over the cable.
TEST(MouseFormats, NotificationCodes) {
    struct Case {
        uint16_t usage;
        bool receiver;
        bool resync, burst;
        std::optional<int> profile, stage;
    };
    const Case cases[] = {
        {0x1123, false, false, false, 3, 2},
        {0x1005, false, false, false, 5, std::nullopt},
        {0x1200, false, false, false, std::nullopt, std::nullopt},
        {0x0401, false, true, false, std::nullopt, std::nullopt},
        {0x0402, true, true, false, std::nullopt, std::nullopt},
        {0x0403, false, false, true, std::nullopt, std::nullopt},
        {0x0403, true, false, false, std::nullopt, std::nullopt},
        {0x1153, false, false, false, 3, std::nullopt},  // stage 5 does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        const mouse::NotifyAction a = mouse::DecodeNotification(c.usage, c.receiver, true);
        EXPECT_EQ(a.resync, c.resync);
        EXPECT_EQ(a.burst, c.burst);
        EXPECT_EQ(a.profileNumber, c.profile);
        EXPECT_EQ(a.dpiStage, c.stage);
    }
    EXPECT_FALSE(mouse::DecodeNotification(0x1123, false, false).profileNumber);  // link closed
}

// ---- the mouse against the simulated device ----

class Mouse : public ::testing::TestWithParam<bool> {
  protected:
    // The data root is named after the process id and cleared first, so files left by an earlier
    // run of the same process id cannot leak in. Factory data comes from the source tree.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vextar_mouse_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        paths::SetDataRoot((root_ / "user").string());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
    }
    void TearDown() override {
        // The page is destroyed before the paths are reset and its folder removed.
        device_.reset();
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
        fs::remove_all(root_);
    }

    bool Receiver() const { return GetParam(); }
    std::string Name() const { return Receiver() ? "mouse-receiver" : "mouse"; }

    // Plugs the simulated mouse in and opens the page's command link on it.
    void Connect(const std::string& faults = {}) {
        sim::SimOptions options;
        std::string error;
        ASSERT_TRUE(sim::ParseFaults(faults, options.faults, error)) << error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*backend_, Name(), error, options, &devices_))
            << error;
        InterfaceWorkingCopy rows;
        BindPresentInterfaces(rows, backend_);
        for (const HidInterfaceRow& r : rows.Snapshot()) {
            if (r.connected != 0 && r.channel == kChannelCommand) {
                path_ = r.path;
            }
        }
        ASSERT_FALSE(path_.empty());
        device_ = std::make_unique<CVarnicMouseDevice>(backend_);
        CDeviceLink& link = device_->CommandLink();
        CHidInterface& hid = Receiver() ? link.receiverInterface : link.cableInterface;
        ASSERT_TRUE(hid.Open(path_, true, true, true, false)) << hid.LastError();
        link.SetMode(Receiver() ? CDeviceLink::kModeReceiver : CDeviceLink::kModeCable);
        link.open = true;
        firmware_ = devices_.firmware.at(Name());
        model_ = devices_.models.at("mouse");
    }

    // Returns the first connected command-channel row of the given kind, or an empty row if none
    // is bound.
    HidInterfaceRow BoundRow(int kind) const {
        InterfaceWorkingCopy rows;
        BindPresentInterfaces(rows, backend_);
        for (const HidInterfaceRow& r : rows.Snapshot()) {
            if (r.connected != 0 && r.channel == kChannelCommand && r.kind == kind) {
                return r;
            }
        }
        return {};
    }

    // Byte 3 of each request is its command. Receiver-state queries are left out, since they only
    // ask whether the mouse can be reached, so the same list is expected over cable and receiver.
    std::vector<int> Commands() const {
        std::vector<int> out;
        for (const auto& f : firmware_->Requests()) {
            if (f[3] != CMD_RECEIVER_STATE) {
                out.push_back(f[3]);
            }
        }
        return out;
    }

    fs::path root_;
    std::shared_ptr<sim::SimHidBackend> backend_ = std::make_shared<sim::SimHidBackend>();
    sim::SimDevices devices_;
    std::shared_ptr<sim::CommandFirmware> firmware_;
    std::shared_ptr<sim::PeripheralModel> model_;
    std::unique_ptr<CVarnicMouseDevice> device_;
    std::string path_;
};

// The engine of a connected mouse draws every kind of lighting: a mode, the
// per-zone effect list and a custom sequence.
TEST_P(Mouse, TheEffectEngineDrawsModesZoneEffectsAndCustomSequences) {
    // waitFor moves the fake clock 16 ms and sleeps 1 ms real time per round, for at most 2000
    // rounds, then reports the final check.
    Connect();
    platform::FakeClock clock(1000);
    device_->SetClock(clock);
    device_->SetZoneCount(15);
    device_->OnConnected();
    device_->AfterConnected();
    ASSERT_TRUE(device_->EffectThreadRunning());
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            clock.Advance(16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    // Spectrum, brightest and fastest: every zone walks the wheel.
    device_->SetLightParameters(1U | (4U << 8) | (4U << 16) | (1U << 24), 0, 0, 0);
    const uint32_t first = device_->GetZoneColour(0);
    EXPECT_TRUE(waitFor([&] { return device_->GetZoneColour(0) != first; }));
    // Alpha 255 at brightness 4.
    EXPECT_EQ(device_->GetZoneColour(3) >> 24, 255U);

    // A custom sequence: one static green entry.
    EffectStep green;
    green.mode = 1;
    green.brightness = 4;
    green.green = 255;
    green.time = 1000;
    device_->Player().SetEntries({green});
    device_->SetLightParameters(12U | (4U << 8), 0, 0, 0);
    // 0xFF00FF00 is alpha 255 with green in the second byte.
    EXPECT_TRUE(waitFor([&] { return device_->GetZoneColour(7) == 0xFF00FF00U; }));

    // The per-zone list: zone 0 static red, zone 1 off.
    device_->SetLightParameters(3U | (4U << 8), 0, 0, 0);  // static, no colour: black
    std::vector<LightSetting> zones(15);
    zones[0].mode = 1;
    zones[0].brightness = 4;
    zones[0].red = 255;
    zones[0].present = 1;
    zones[1].mode = 4;
    for (std::size_t z = 2; z < zones.size(); ++z) {
        zones[z].mode = 9;  // no effect of the list
    }
    // Waits until the thread has drawn the static mode, black at full alpha, so the zone list's
    // result is checked on a frame the mode has already drawn.
    EXPECT_TRUE(waitFor([&] { return device_->GetZoneColour(5) == 0xFF000000U; }));
    device_->SetZoneEffects(zones);
    device_->RunZoneEffects(true);
    // Red 255 lands in the low byte: 0xFF0000FF. Zone 1 has no present flag and reads 0.
    EXPECT_EQ(device_->GetZoneColour(0), 0xFF0000FFU);
    EXPECT_EQ(device_->GetZoneColour(1), 0U);
    device_->StopEffectThread();
    EXPECT_FALSE(device_->EffectThreadRunning());
}

// After OnConnected the model has read the scale, step 50, and the slot map: key 10 has a slot and
// key 11 has none.
TEST_P(Mouse, ConnectThenADpiStageReachesTheRecord) {
    Connect();
    device_->OnConnected();
    EXPECT_EQ(device_->Model().Scale().step, 50);
    EXPECT_EQ(device_->Model().SlotMap()[10], 10);  // every key the device has gets its slot
    EXPECT_EQ(device_->Model().SlotMap()[11], mouse::kNoSlot);
    device_->Model().SetStageEditText(1, "1600");
    // 1600 DPI lands on position 31 and reads back exactly, so the edit text maps to a position
    // with no rounding.
    EXPECT_EQ(device_->Model().StagePosition(1), 31U);
    EXPECT_EQ(device_->Model().StageDpi(1), 1600U);
    device_->SaveProfile();
    // The arguments passed here set byte 59 to 1 and the width 1920; byte 0 is profile 0.
    ASSERT_EQ(device_->WriteSettings(0, 0, 1, 1920, 1080), kResultOk);
    const std::vector<uint8_t> record = model_->Memory(0, 71);
    const std::vector<uint8_t> stage1 = {1, 0, 31, 0, 31, 0, 0, 255, 0};
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 23, record.begin() + 32), stage1);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[59], 1);
    EXPECT_EQ(record[60] | (record[61] << 8), 1920);
    // The stored profile has it too: a new page reads it back.
    CVarnicMouseDevice again(backend_);
    ASSERT_EQ(again.LoadProfile(), 1);
    EXPECT_EQ(again.Model().StagePosition(1), 31U);
    device_->StopEffectThread();
}

// Packed values 0x7000nn name a macro number: key 0 names macro 7, which does not exist, so its
// slot goes back to the key's defaults. Only macros 4 and 2 are used, and they are uploaded in
// that order, so key 3's macro 4 becomes 0 and key 4's macro 2 becomes 1; key 4 keeps its last
// byte, 3.
TEST_P(Mouse, KeysReachTheirSlotsWithMacrosRenumbered) {
    Connect();
    ASSERT_EQ(device_->Model().ReadDeviceSetup(), kResultOk);
    ASSERT_EQ(device_->LoadProfile(), 1);
    // Five macros; key 0 plays macro 7 (gone), key 3 macro 4, key 4 macro 2.
    MacroLibrary library(device_->Model().ProfileFolder());
    library.LoadMacroList();
    // Macro i holds one key step with usage 4 + i, so macro 4 carries usage 8.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(library.AddMacro().status, MacroStatus::Ok);
        ASSERT_EQ(library.SaveMacro(static_cast<std::size_t>(i),
                                    {MakeMacroStep(kMacroStepKey, 4 + i, true, 10)}),
                  MacroStatus::Ok);
    }
    std::vector<KeyListEntry> keys = device_->Model().KeyList();
    ASSERT_GE(keys.size(), 5U);
    keys[0].current.SetPacked(0x700700);
    keys[3].current.SetPacked(0x700400);
    keys[4].current.SetPacked(0x710203);
    device_->Model().SetKeyList(keys);
    ASSERT_EQ(device_->WriteKeyAssignments(0), kResultOk);
    const std::vector<uint8_t> table = model_->Keys();
    auto slot = [&](int s) {
        return std::vector<uint8_t>(table.begin() + 3 * s, table.begin() + 3 * s + 3);
    };
    EXPECT_EQ(slot(0), (std::vector<uint8_t>{keys[0].defaults.kind, keys[0].defaults.a,
                                             keys[0].defaults.b}));
    EXPECT_EQ(slot(3), (std::vector<uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(slot(4), (std::vector<uint8_t>{0x71, 1, 3}));
    // The page's own list keeps the macro numbers; the upload follows them.
    EXPECT_EQ(device_->Model().KeyList()[3].current.a, 4);
    const std::vector<int> macros = device_->CollectMacros();
    EXPECT_EQ(macros, (std::vector<int>{4, 2}));
    ASSERT_EQ(device_->WriteMacros(macros), 0);
    EXPECT_TRUE(model_->MacroBlobValid());
    const std::vector<uint8_t> area = model_->MacroArea();
    EXPECT_EQ(area[16] | (area[17] << 8), 20);  // entry 0 after the two offsets
    EXPECT_EQ(area[20 + 4 + 3], 4 + 4);         // entry 0 is macro 4 (key usage 8)
    // Patterns: no files yet, four empty entries.
    firmware_->ClearRequests();
    EXPECT_EQ(device_->Model().WritePatterns(), 0);
    // With no pattern files the write is still one full sequence: START, WRITE_PATTERNS, END.
    EXPECT_EQ(Commands(), (std::vector<int>{CMD_START, CMD_WRITE_PATTERNS, CMD_END}));
}

TEST_P(Mouse, TooManyMacroEventsSendNothing) {
    Connect();
    ASSERT_EQ(device_->Model().ReadDeviceSetup(), kResultOk);
    MacroLibrary library(device_->Model().ProfileFolder());
    library.LoadMacroList();
    ASSERT_EQ(library.AddMacro().status, MacroStatus::Ok);
    // 16 + 6 + 4 × 508 = 2054 bytes against 2048: two events too many.
    std::vector<Json::Value> steps(508, MakeMacroStep(kMacroStepKey, 4, true, 1));
    ASSERT_EQ(library.SaveMacro(0, steps), MacroStatus::Ok);
    firmware_->ClearRequests();
    const std::vector<int> list = {0};
    // The return value counts the events too many, and nothing at all is sent, not even START.
    EXPECT_EQ(device_->WriteMacros(list), 2);
    EXPECT_TRUE(Commands().empty());
}

TEST_P(Mouse, FailuresAreReportedAndNothingIsLeftOpen) {
    // The information block fails: nothing is written.
    Connect(Name() + (Receiver() ? ":drop@3" : ":drop@2"));
    device_->Model().SetKeyList(std::vector<KeyListEntry>(11));
    EXPECT_EQ(device_->WriteKeyAssignments(0), kResultNoReply);
    for (int c : Commands()) {
        EXPECT_NE(c, CMD_WRITE_KEYS);
    }
    // The simulated device is not left inside a write sequence.
    EXPECT_FALSE(model_->InSequence());
}

TEST_P(Mouse, UnplugDuringTheSettingsWrite) {
    Connect(Name() + (Receiver() ? ":unplug@5" : ":unplug@3"));
    ASSERT_EQ(device_->LoadProfile(), 1);
    const int32_t r = device_->WriteSettings(0, 0, 1, 1920, 1080);
    EXPECT_NE(r, kResultOk);
    EXPECT_LE(r, 0);
    // The failed write leaves the command link free for the next caller.
    EXPECT_FALSE(device_->CommandLink().IsBusy());
}

// The model alone, without any page: every setter checks the capability
// table's range and changes nothing when it refuses; one Commit() saves the
// profile once and writes the settings record once; listeners hear every
// change and nothing else.
TEST_P(Mouse, TheModelValidatesAndCommitsOnce) {
    Connect();
    CMouseModel m(backend_);
    std::string error;
    // The model opens its own link on the bound row, apart from the page's link opened by Connect.
    ASSERT_EQ(OpenDeviceLink(m.CommandLink(),
                             BoundRow(Receiver() ? kKindMouseReceiver : kKindMouse), {}, &error),
              kResultOk)
        << error;
    ASSERT_EQ(m.ReadDeviceSetup(), kResultOk);
    ASSERT_TRUE(m.LoadProfile());
    std::vector<uint32_t> heard;
    // Records every change mask the model reports.
    m.AddListener([&](uint32_t changes) { heard.push_back(changes); });

    struct Case {
        const char* what;
        std::function<bool(std::string*)> set;
        bool accepted;
    };
    const LightSetting light = m.LightInfo();
    auto withLight = [&](auto change) {
        LightSetting l = light;
        change(l);
        return l;
    };
    // Index 5 is the sixth stage and is refused. Brightness runs 0 to 4 and direction 0 to 1. DPI
    // must lie between the scale's lowest and highest, both ends allowed, and the active stage
    // cannot be switched off.
    const Case cases[] = {
        {"stage 6", [&](std::string* w) { return m.SetStagePosition(5, 10, w); }, false},
        {"stage -1", [&](std::string* w) { return m.SetStageColour(-1, 0, w); }, false},
        {"below the lowest DPI", [&](std::string* w) { return m.SetStageDpi(1, 10, w); }, false},
        {"above the highest DPI",
         [&](std::string* w) { return m.SetStageDpi(1, m.HighestDpi() + 1, w); }, false},
        {"the highest DPI", [&](std::string* w) { return m.SetStageDpi(1, m.HighestDpi(), w); },
         true},
        {"polling 5", [&](std::string* w) { return m.SetPollingIndex(5, w); }, false},
        {"polling 4", [&](std::string* w) { return m.SetPollingIndex(4, w); }, true},
        {"brightness 5",
         [&](std::string* w) {
             return m.SetLightInfo(withLight([](LightSetting& l) { l.brightness = 5; }), w);
         },
         false},
        {"direction 2",
         [&](std::string* w) {
             return m.SetLightInfo(withLight([](LightSetting& l) { l.direction = 2; }), w);
         },
         false},
        {"speed 0",
         [&](std::string* w) {
             return m.SetLightInfo(withLight([](LightSetting& l) { l.speed = 0; }), w);
         },
         true},
        {"the active stage off",
         [&](std::string* w) { return m.SetStageEnabled(m.ActiveStage(), false, w); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = heard.size();
        std::string why;
        EXPECT_EQ(c.set(&why), c.accepted);
        EXPECT_EQ(why.empty(), c.accepted);  // a refusal says why
        // An accepted change notifies exactly once; a refusal notifies nothing.
        EXPECT_EQ(heard.size(), before + (c.accepted ? 1U : 0U));
    }
    // Every stage but one off: the last one stays on, and a switched-off
    // stage cannot become the active one.
    ASSERT_TRUE(m.SelectDpiStage(0));
    for (int i = 1; i < mouse::kStageCount; ++i) {
        ASSERT_TRUE(m.SetStageEnabled(i, false));
    }
    EXPECT_FALSE(m.SelectDpiStage(2));
    EXPECT_TRUE(m.HasUncommitted());

    firmware_->ClearRequests();
    ASSERT_EQ(m.Commit(), kResultOk);
    EXPECT_FALSE(m.HasUncommitted());
    // One write sequence: START, the record's frames, END.
    const std::vector<int> sent = Commands();
    ASSERT_GE(sent.size(), 3U);
    EXPECT_EQ(sent.front(), CMD_START);
    EXPECT_EQ(sent.back(), CMD_END);
    // Every frame between START and END is a memory write.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), CMD_WRITE_MEMORY),
              static_cast<std::ptrdiff_t>(sent.size() - 2));
    EXPECT_EQ(model_->Memory(11, 1)[0], 4);      // polling index
    // 14 + 9 is the first byte of the second stage, stage index 1.
    EXPECT_EQ(model_->Memory(14 + 9, 1)[0], 0);  // stage 2 switched off
    // Nothing changed since: nothing is sent.
    firmware_->ClearRequests();
    // A second commit with nothing changed sends no command.
    ASSERT_EQ(m.Commit(), kResultOk);
    EXPECT_TRUE(Commands().empty());
    // Pointer settings live in the profile only.
    m.SetPointer(CMouseModel::Pointer::Speed, 7);
    ASSERT_EQ(m.Commit(), kResultOk);
    EXPECT_TRUE(Commands().empty());
    CMouseModel stored(backend_);
    ASSERT_TRUE(stored.LoadProfile());
    EXPECT_EQ(stored.SystemStages()[1], 7);
    EXPECT_EQ(stored.PollingIndex(), 4);
    // Stage 1 still holds the highest position set by the "the highest DPI" case.
    EXPECT_EQ(stored.StagePosition(1), m.Scale().highestStep);
    CloseDeviceLink(m.CommandLink());
}

// The window with a factory profile that has no usable mouse section: the
// user is told, the page stays on what the model holds, and neither a
// profile nor the mouse's record is written, whatever the page does next.
TEST_P(Mouse, ADamagedFactoryProfileIsReportedAndNeverWritten) {
    // The damaged mouse.Json has an object where a list of devices would stand. profileFiles
    // counts the names in the user's mouse folder that do not start with a dot; the folder must
    // exist, since directory_iterator throws on a missing path.
    const fs::path factory = root_ / "factory";
    fs::create_directories(factory);
    const std::string shipped = VEXTAR_SOURCE_DEFAULT_DATA;
    fs::copy_file(shipped + "/default_light.json", factory / "default_light.json");
    test::WriteText((factory / "mouse.Json").string(), R"({"Device": {"a": 1}})");
    paths::SetDefaultDataFolder(factory.string());
    const auto profileFiles = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(root_ / "user" / "mouse")) {
            n += entry.path().filename().string()[0] != '.' ? 1 : 0;
        }
        return n;
    };
    test::NoticeRecorder notices;
    Connect();
    device_->OnConnected();  // setup, profile, the mouse's current record
    EXPECT_GE(notices.Count(kMessageFileUnreadable), 1U);
    // The first notice names the factory file, not a user copy.
    EXPECT_EQ(notices.notices.at(0).path, (factory / "mouse.Json").string());
    EXPECT_TRUE(device_->Model().ProfilePath().empty());
    EXPECT_EQ(profileFiles(), 0U);

    firmware_->ClearRequests();
    // The change is accepted in memory, but the commit cannot save, and neither the page's save
    // nor its reset writes a profile or a memory frame.
    ASSERT_TRUE(device_->Model().SetStageDpi(1, 800));
    EXPECT_EQ(device_->Model().Commit(), kResultSaveFailed);
    device_->SaveProfile();
    device_->ResetToDefaults();
    const std::vector<int> sent = Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), CMD_WRITE_MEMORY), 0);
    EXPECT_EQ(profileFiles(), 0U);

    // With a whole factory profile the page has its profile; a reset to a
    // factory profile damaged since changes nothing.
    fs::copy_file(shipped + "/mouse.Json", factory / "mouse.Json",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(device_->LoadProfile(), 1);
    const std::string path = device_->Model().ProfilePath();
    const std::string stored = test::ReadText(path);
    // The factory profile is damaged again, this time with an empty light section, after the
    // user's copy was made.
    test::WriteText((factory / "mouse.Json").string(), R"({"Device": [{"LightInfo": {}}]})");
    EXPECT_FALSE(device_->Model().ResetToDefaults());
    EXPECT_EQ(test::ReadText(path), stored);
    EXPECT_EQ(device_->Model().ProfilePath(), path);
    device_->StopEffectThread();
}

// Each TEST_P runs twice, named Cable and Receiver; a true parameter means the receiver. The test
// defined below is included too, since gtest expands parameterised tests when the tests run.
INSTANTIATE_TEST_SUITE_P(CableAndReceiver, Mouse, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Receiver" : "Cable"; });

// A new mode set through the effect parameters starts from fresh effect
// state; the same mode keeps its state.
TEST_P(Mouse, ANewModeStartsItsEffectAfresh) {
    // Changing only the brightness keeps the streak's ring. Switching to breathing clears it, with
    // ring[0] back at 1, and the new mode reaches the model's light setting.
    Connect();
    device_->SetLightParameters(5U | (4U << 8), 0, 0, 0);  // streak
    device_->Effects().ring[3] = 7;
    device_->SetLightParameters(5U | (3U << 8), 0, 0, 0);  // streak, dimmer
    EXPECT_EQ(device_->Effects().ring[3], 7);
    device_->SetLightParameters(2U | (4U << 8), 0, 0, 0);  // breathing
    EXPECT_EQ(device_->Effects().ring[3], 0);
    EXPECT_EQ(device_->Effects().ring[0], 1);
    EXPECT_EQ(device_->Model().LightInfo().mode, 2);
}

// With the receiver unlinked, every write reports the mouse unreachable or negative, and the only
// requests sent are receiver-state queries.
TEST(MouseReceiver, UnlinkedSendsNothingAndSaysSo) {
    auto backend = std::make_shared<sim::SimHidBackend>();
    sim::SimOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseFaults("mouse-receiver:unlinked", options.faults, error));
    sim::SimDevices devices;
    ASSERT_TRUE(sim::AddSimulatedDevices(*backend, "mouse-receiver", error, options, &devices));
    InterfaceWorkingCopy rows;
    BindPresentInterfaces(rows, backend);
    std::string path;
    for (const HidInterfaceRow& r : rows.Snapshot()) {
        if (r.connected != 0 && r.channel == kChannelCommand) {
            path = r.path;
        }
    }
    CVarnicMouseDevice device(backend);
    ASSERT_TRUE(device.CommandLink().receiverInterface.Open(path, true, true, true, false));
    device.CommandLink().SetMode(CDeviceLink::kModeReceiver);
    device.CommandLink().open = true;
    EXPECT_EQ(device.WriteSettings(0, 0, 1, 1920, 1080), kResultUnreachable);
    EXPECT_EQ(device.WriteKeyAssignments(0), kResultUnreachable);
    EXPECT_LT(device.WriteMacros(std::vector<int>{}), 0);
    EXPECT_EQ(device.IsDeviceReachable(), 0);
    for (const auto& f : devices.firmware.at("mouse-receiver")->Requests()) {
        EXPECT_EQ(f[3], CMD_RECEIVER_STATE);  // only the reachability question
    }
}

// The input reports carry usages low byte first: 0x23, 0x11 is 0x1123, giving profile 3 and stage
// 2, and 0x01, 0x04 is 0x0401, asking for one resync. The loop waits up to one real second for the
// resync.
TEST(MouseNotifications, ReadersTakeTheDevicesReportsAndStopWhenClosed) {
    auto backend = std::make_shared<sim::SimHidBackend>();
    std::string error;
    ASSERT_TRUE(sim::AddSimulatedDevices(*backend, "mouse", error));
    InterfaceWorkingCopy rows;
    BindPresentInterfaces(rows, backend);
    std::string notifyPath;
    for (const HidInterfaceRow& r : rows.Snapshot()) {
        if (r.connected != 0 && r.channel == kChannelNotify && r.kind == kKindMouse) {
            notifyPath = r.path;
        }
    }
    ASSERT_FALSE(notifyPath.empty());
    CVarnicMouseDevice device(backend);
    device.CommandLink().open = true;
    std::atomic<int> resyncs{0};
    device.SetResyncRequest([&] { ++resyncs; });
    ASSERT_TRUE(device.OpenNotifyInterface(notifyPath, kKindMouse));
    ASSERT_TRUE(backend->SendInputReport("mouse", 1, std::array<uint8_t, 3>{3, 0x23, 0x11}));
    ASSERT_TRUE(backend->SendInputReport("mouse", 1, std::array<uint8_t, 3>{3, 0x01, 0x04}));
    for (int i = 0; i < 200 && resyncs.load() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(device.Model().CurrentProfileNumber(), 3);
    EXPECT_EQ(device.Model().ActiveStage(), 2);
    EXPECT_EQ(resyncs.load(), 1);
    // Closing wakes the blocked reader; a second close is harmless.
    device.CloseNotifyInterface(kKindMouse);
    device.CloseNotifyInterface(kKindMouse);
    EXPECT_FALSE(device.NotifyLink().cableInterface.IsOpen());
}

}  // namespace
}  // namespace vextar
