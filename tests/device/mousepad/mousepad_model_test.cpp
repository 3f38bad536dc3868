#include "device/mousepad/mousepad_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "device/mousepad/mousepad_protocol.h"
#include "devicelink/device_tables.h"
#include "profile/paths.h"
#include "sim/sim_catalog.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

using namespace std::chrono_literals;

LightSetting Light(uint8_t mode, uint8_t brightness, uint8_t speed, uint8_t direction,
                   uint8_t multi, uint8_t r, uint8_t g, uint8_t b) {
    LightSetting l;
    l.mode = mode;
    l.brightness = brightness;
    l.speed = speed;
    l.direction = direction;
    l.multiColor = multi;
    l.red = r;
    l.green = g;
    l.blue = b;
    return l;
}

// ---- formats ----

TEST(MousePadFormats, RecordBytesBothWays) {
    // Codes that differ from the indexes show which one went out.
    const std::vector<int> codes = {20, 21, 22, 23, 24, 25, 26, 27, 28};
    mousepad::Record read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        read[i] = static_cast<uint8_t>(0xA0 + i);
    }
    struct Case {
        LightSetting light;
        std::vector<uint8_t> head;  // bytes 0-8
    };
    const Case cases[] = {
        // Direction 1 reaches byte 4; speed 1 goes as 3.
        {Light(7, 3, 1, 1, 1, 10, 20, 30), {0, 27, 3, 3, 1, 1, 10, 20, 30}},
        // Modes beyond the pad's go as mode 0's code; levels above 4 as 4.
        {Light(9, 9, 9, 0, 0, 1, 2, 3), {0, 20, 4, 0, 0, 0, 1, 2, 3}},
        {Light(200, 0, 4, 0, 0, 0, 0, 0), {0, 20, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.light.mode});
        const mousepad::Record r = mousepad::BuildRecord(read, 0, c.light, codes);
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 9), c.head);
        // What the pad owns goes back as it was read.
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 9, r.end()),
                  std::vector<uint8_t>(read.begin() + 9, read.end()));
    }
    EXPECT_EQ(mousepad::ReadOffset(2), 66U);
    EXPECT_EQ(mousepad::WriteOffset(0), 0U);
    EXPECT_EQ(mousepad::WriteOffset(1), 64U);

    // Reading back: the index of a known code, speed bytes above 4 as level
    // 0, an unknown code keeps the mode it had.
    mousepad::Record back{};
    back[1] = 26;
    back[2] = 3;
    back[3] = 7;
    back[4] = 1;
    back[5] = 1;
    back[6] = 9;
    LightSetting base;
    base.customGroup = 5;
    LightSetting l = mousepad::LightFromRecord(back, base, codes);
    EXPECT_EQ(l, [&] {
        LightSetting e = Light(6, 3, 0, 1, 1, 9, 0, 0);
        e.customGroup = 5;
        return e;
    }());
    back[1] = 99;
    back[3] = 0;
    base.mode = 2;
    l = mousepad::LightFromRecord(back, base, codes);
    EXPECT_EQ(l.mode, 2);
    EXPECT_EQ(l.speed, 4);
}

// ---- the pad against the simulated device ----

class MousePad : public ::testing::Test {
  protected:
    void SetUp() override {
        paths::SetDataRoot(data_.Path());
        paths::SetDefaultDataFolder(VEXTAR_SOURCE_DEFAULT_DATA);
    }
    void TearDown() override {
        pad_.reset();
        paths::SetDataRoot("");
        paths::SetDefaultDataFolder("");
    }

    void Connect(const std::string& faults = {}) {
        sim::SimOptions options;
        std::string error;
        ASSERT_TRUE(sim::ParseFaults(faults, options.faults, error)) << error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*backend_, "mousepad", error, options, &devices_))
            << error;
        InterfaceWorkingCopy rows;
        BindPresentInterfaces(rows, backend_);
        std::string path;
        for (const HidInterfaceRow& r : rows.Snapshot()) {
            if (r.connected != 0 && r.kind == kKindMousePad) {
                (r.channel == kChannelCommand ? path : notifyPath_) = r.path;
            }
        }
        ASSERT_FALSE(path.empty());
        pad_ = std::make_unique<CMousePadModel>(backend_);
        CDeviceLink& link = pad_->CommandLink();
        ASSERT_TRUE(link.cableInterface.Open(path, true, true, true, false));
        link.SetMode(CDeviceLink::kModeCable);
        link.open = true;
        firmware_ = devices_.firmware.at("mousepad");
        memory_ = devices_.models.at("mousepad");
        ASSERT_TRUE(pad_->LoadProfile());
    }

    // The memory frames the pad received: command, length, offset.
    std::vector<std::array<int, 3>> MemoryFrames() const {
        std::vector<std::array<int, 3>> out;
        for (const auto& f : firmware_->Requests()) {
            if (f[3] == CMD_READ_MEMORY || f[3] == CMD_WRITE_MEMORY) {
                out.push_back({f[3], f[4], f[5] | (f[6] << 8)});
            }
        }
        return out;
    }

    test::TempFolder data_;
    std::shared_ptr<sim::SimHidBackend> backend_ = std::make_shared<sim::SimHidBackend>();
    sim::SimDevices devices_;
    std::shared_ptr<sim::CommandFirmware> firmware_;
    std::shared_ptr<sim::PeripheralModel> memory_;
    std::unique_ptr<CMousePadModel> pad_;
    std::string notifyPath_;
};

// The current profile is read where its number says, and written to
// profile 0 with the bytes the pad owns as they were read.
TEST_F(MousePad, ReadsTheCurrentRecordAndWritesItBackWithItsOwnBytes) {
    Connect();
    memory_->SetMemory(0, std::array<uint8_t, 1>{2});
    std::array<uint8_t, 21> stored{};
    stored[0] = 2;
    stored[1] = 3;  // static
    stored[2] = 2;
    stored[3] = 1;  // speed 3
    stored[4] = 1;
    stored[6] = 0x40;
    for (std::size_t i = 9; i < stored.size(); ++i) {
        stored[i] = static_cast<uint8_t>(i);
    }
    memory_->SetMemory(66, stored);
    ASSERT_EQ(pad_->ReadCurrentProfile(), kResultOk);
    EXPECT_EQ(pad_->CurrentProfileNumber(), 2);
    EXPECT_EQ(pad_->LightInfo(), Light(3, 2, 3, 1, 0, 0x40, 0, 0));
    using F = std::array<int, 3>;
    EXPECT_EQ(MemoryFrames(), (std::vector<F>{{CMD_READ_MEMORY, 1, 0}, {CMD_READ_MEMORY, 34, 66}}));

    firmware_->ClearRequests();
    LightSetting light = pad_->LightInfo();
    light.mode = 7;
    light.direction = 0;
    ASSERT_TRUE(pad_->SetLightInfo(light));
    ASSERT_EQ(pad_->WriteSettings(0), kResultOk);
    ASSERT_EQ(pad_->WriteSettings(0), kResultOk);
    EXPECT_EQ(MemoryFrames(),
              (std::vector<F>{{CMD_WRITE_MEMORY, 21, 0}, {CMD_WRITE_MEMORY, 21, 0}}));
    const std::vector<uint8_t> written = memory_->Memory(0, 21);
    const std::vector<uint8_t> head = {0, 7, 2, 1, 0, 0, 0x40, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 9), head);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 9, written.end()),
              std::vector<uint8_t>(stored.begin() + 9, stored.end()));
    // The record as read stays the record read.
    EXPECT_EQ(pad_->DeviceRecord()[1], 3);
}

// Before the pad's own bytes are known, a write reads them first; when
// that read fails nothing is written and the failure is what Commit tells.
TEST_F(MousePad, AWriteReadsFirstAndSendsNothingWhenThatFails) {
    Connect("mousepad:fe@2");  // the read after START
    std::array<uint8_t, 12> owned{};
    owned.fill(0x5A);
    memory_->SetMemory(9, owned);
    LightSetting light = pad_->LightInfo();
    light.brightness = 1;
    ASSERT_TRUE(pad_->SetLightInfo(light));
    EXPECT_EQ(pad_->Commit(), kResultStatusFE);
    EXPECT_TRUE(MemoryFrames().size() == 1 && MemoryFrames()[0][0] == CMD_READ_MEMORY);
    EXPECT_FALSE(pad_->RecordRead());
    EXPECT_TRUE(pad_->HasUncommitted());  // the record is still to be written

    // The next Commit reads, then writes once; a Commit with nothing new
    // sends nothing.
    firmware_->ClearRequests();
    EXPECT_EQ(pad_->Commit(), kResultOk);
    using F = std::array<int, 3>;
    EXPECT_EQ(MemoryFrames(),
              (std::vector<F>{{CMD_READ_MEMORY, 34, 0}, {CMD_WRITE_MEMORY, 21, 0}}));
    EXPECT_EQ(memory_->Memory(9, 12), std::vector<uint8_t>(owned.begin(), owned.end()));
    EXPECT_EQ(memory_->Memory(2, 1), std::vector<uint8_t>{1});
    firmware_->ClearRequests();
    EXPECT_EQ(pad_->Commit(), kResultOk);
    EXPECT_TRUE(firmware_->Requests().empty());
    EXPECT_FALSE(pad_->HasUncommitted());

    // The profile holds the lighting.
    CMousePadModel stored(backend_);
    ASSERT_TRUE(stored.LoadProfile());
    EXPECT_EQ(stored.LightInfo().brightness, 1);
}

TEST_F(MousePad, SettersRefuseWhatThePadCannotTake) {
    Connect();
    const LightSetting before = pad_->LightInfo();
    struct Case {
        const char* what;
        LightSetting light;
    };
    const Case cases[] = {
        {"mode", Light(9, 4, 2, 0, 0, 0, 0, 0)},
        {"brightness", Light(0, 5, 2, 0, 0, 0, 0, 0)},
        {"speed", Light(0, 4, 5, 0, 0, 0, 0, 0)},
        {"direction", Light(0, 4, 2, 2, 0, 0, 0, 0)},
        {"multicolour", Light(0, 4, 2, 0, 2, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(pad_->SetLightInfo(c.light, &why)) << c.what;
        EXPECT_NE(why.find(c.what), std::string::npos) << why;
    }
    EXPECT_EQ(pad_->LightInfo(), before);
    EXPECT_FALSE(pad_->HasUncommitted());
    // The custom mode is the editor's to choose, but not a mode of its own.
    EXPECT_TRUE(pad_->SetLightInfo(Light(5, 4, 2, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(pad_->IsOfferedMode(5));
    EXPECT_TRUE(pad_->IsOfferedMode(8));
    EXPECT_FALSE(pad_->IsOfferedMode(9));
}

TEST_F(MousePad, OnlyUsage0401AsksForAResyncAndCloseEndsTheReader) {
    Connect();
    ASSERT_FALSE(notifyPath_.empty());
    std::atomic<int> resyncs{0};
    pad_->SetNotifyHooks({[&] { ++resyncs; }});
    ASSERT_TRUE(pad_->OpenNotifyInterface(notifyPath_));
    ASSERT_TRUE(backend_->SendInputReport("mousepad", 1, std::array<uint8_t, 3>{3, 0x03, 0x04}));
    ASSERT_TRUE(backend_->SendInputReport("mousepad", 1, std::array<uint8_t, 3>{3, 0x01, 0x04}));
    for (int i = 0; i < 400 && resyncs.load() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(resyncs.load(), 1);
    pad_->CloseNotifyInterface();
    pad_->CloseNotifyInterface();
    EXPECT_FALSE(pad_->NotifyInterfaceOpen());
    EXPECT_FALSE(pad_->NotifyLink().cableInterface.IsOpen());
}

}  // namespace
}  // namespace vextar
