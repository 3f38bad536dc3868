/*
 * Tests CDeviceLink, the host side of the command protocol, against simulated firmware from the
 * sim catalog. The Link fixture adds a simulated device to a SimHidBackend, binds its interfaces,
 * and opens the command-channel interface by cable or through the receiver. It keeps the firmware,
 * which records every frame it receives, and the peripheral model, whose memory can be set and
 * read. Tests cover frame layout and checksum, chunk sizes for each mode, refusals that send no
 * traffic, how injected faults map to result codes, slow and late replies, and sequences running
 * alongside light streaming.
 */
#include "device/device_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "devicelink/device_tables.h"
#include "sim/sim_catalog.h"

namespace vextar {
namespace {

using namespace std::chrono_literals;

// The layout checked here is: bytes 1 and 2 hold the checksum little-endian, byte 3 the command,
// byte 4 the length, bytes 5 and 6 the offset little-endian, and the payload starts at byte 8.
TEST(CommandFrame, StartFrameChecksumAndLayout) {
    const Frame start = BuildFrame(CMD_START, 0, 0);
    EXPECT_EQ(start[0], 4);
    EXPECT_EQ(start[1], 0x01);
    // Length and offset are zero, so the start frame's checksum is just its command byte.
    EXPECT_EQ(start[2], 0x00);
    EXPECT_EQ(start[3], CMD_START);
    const uint8_t payload[3] = {0xFF, 0xFF, 0x10};
    const Frame write = BuildFrame(CMD_WRITE_MEMORY, 3, 0x1234, payload);
    EXPECT_EQ(write[4], 3);
    EXPECT_EQ(write[5], 0x34);
    EXPECT_EQ(write[6], 0x12);
    EXPECT_EQ(write[8], 0xFF);
    // 6 + 3 + 0x34 + 0x12 + 0xFF + 0xFF + 0x10
    EXPECT_EQ(FrameChecksum(write), 0x6 + 0x3 + 0x34 + 0x12 + 0xFF + 0xFF + 0x10);
    // So write[1] is 0x5D and write[2] is 0x02.
    EXPECT_EQ(write[1] | (write[2] << 8), FrameChecksum(write));
}

// A simulated device with its command link open, by cable or receiver.
class Link : public ::testing::Test {
  protected:
    // Fails the current test through ASSERT if the faults do not parse, the device cannot be
    // added, or no command interface is found.
    void Open(const std::string& device, const std::string& faults = {}, bool receiver = false) {
        sim::SimOptions options;
        std::string error;
        ASSERT_TRUE(sim::ParseFaults(faults, options.faults, error)) << error;
        ASSERT_TRUE(sim::AddSimulatedDevices(*backend, device, error, options, &devices)) << error;
        InterfaceWorkingCopy rows;
        // Of the connected rows on the command channel, the last one found is the one used.
        BindPresentInterfaces(rows, backend);
        for (const HidInterfaceRow& r : rows.Snapshot()) {
            if (r.connected != 0 && r.channel == kChannelCommand) {
                path = r.path;
            }
        }
        ASSERT_FALSE(path.empty());
        link = std::make_unique<CDeviceLink>(backend);
        // Only the interface that matches the requested mode is opened, and the link is then
        // switched to that mode.
        CHidInterface& hid = receiver ? link->receiverInterface : link->cableInterface;
        ASSERT_TRUE(hid.Open(path, true, true, true, false)) << hid.LastError();
        link->SetMode(receiver ? CDeviceLink::kModeReceiver : CDeviceLink::kModeCable);
        // Marks the link open directly, which is what the transfer methods check before sending
        // anything.
        link->open = true;
        firmware = devices.firmware.at(device);
        // The first model in the map is taken; each test simulates a single device.
        model = devices.models.begin()->second;
    }

    // (command, length, offset) of every frame the device received.
    std::vector<std::array<int, 3>> Frames() const {
        // Decodes bytes 3, 4 and 5 to 6 of each frame, using the layout checked in the first test.
        std::vector<std::array<int, 3>> out;
        for (const auto& f : firmware->Requests()) {
            out.push_back({f[3], f[4], f[5] | (f[6] << 8)});
        }
        return out;
    }

    // A default backend. Tests that loop over cases replace it, together with devices, for each
    // case.
    std::shared_ptr<sim::SimHidBackend> backend = std::make_shared<sim::SimHidBackend>();
    sim::SimDevices devices;
    std::shared_ptr<sim::CommandFirmware> firmware;
    std::shared_ptr<sim::PeripheralModel> model;
    std::unique_ptr<CDeviceLink> link;
    std::string path;
};

TEST_F(Link, ChunksFollowTheMode) {
    struct Case {
        bool receiver;
        std::vector<std::array<int, 3>> infoFrames;
        std::vector<std::array<int, 3>> writeFrames;
    };
    // By cable, info comes in one 34-byte frame, and a 71-byte write at 256 splits into 56 + 15,
    // with the second chunk at 312. Through the receiver, chunks are at most 24 bytes: info is 24
    // + 10, and the write is 24 + 24 + 23 at 256, 280 and 304.
    const Case cases[] = {
        {false, {{0x03, 34, 0}}, {{0x06, 56, 256}, {0x06, 15, 312}}},
        {true,
         {{0x03, 24, 0}, {0x03, 10, 24}},
         {{0x06, 24, 256}, {0x06, 24, 280}, {0x06, 23, 304}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receiver ? "receiver" : "cable");
        // A fresh backend and device set, so frames and memory from the cable case do not carry
        // into the receiver case.
        backend = std::make_shared<sim::SimHidBackend>();
        devices = {};
        Open("mouse", {}, c.receiver);
        std::array<uint8_t, kInfoBlockSize> info{};
        ASSERT_EQ(link->ReadInfo(info), kResultOk);
        EXPECT_EQ(info[5], 11);  // the mouse's keys
        EXPECT_EQ(Frames(), c.infoFrames);
        // Clears the recorded frames, so that only the write's frames are compared next.
        firmware->ClearRequests();
        std::vector<uint8_t> record(71);
        for (std::size_t i = 0; i < record.size(); ++i) {
            record[i] = static_cast<uint8_t>(i + 1);
        }
        ASSERT_EQ(link->WriteMemory(record, 256), kResultOk);
        EXPECT_EQ(Frames(), c.writeFrames);
        EXPECT_EQ(model->Memory(256, 71), record);
    }
}

TEST_F(Link, RefusesWhatDoesNotFitWithoutTraffic) {
    Open("mouse");
    // A 33-byte key buffer with bank 1 or bank 2 is refused as the wrong bank. The block size
    // stays 512 after 513 is refused. A 57-byte record read is a bad request. A 100-byte write at
    // 0xFFF0 would end at 65619, past 65535.
    std::vector<uint8_t> keys(33);
    EXPECT_EQ(link->WriteKeys(keys, 1), kResultWrongBank);
    EXPECT_EQ(link->WriteKeys2(keys, 2), kResultWrongBank);
    EXPECT_FALSE(link->SetBlockSize(513));
    EXPECT_EQ(link->BlockSize(), 512);
    EXPECT_TRUE(link->QueryReceiverState());  // cable: nothing to ask
    std::vector<uint8_t> record(57);
    EXPECT_EQ(link->ReadRecord(record, 0), kResultBadRequest);
    std::vector<uint8_t> big(100);
    EXPECT_EQ(link->WriteMemory(big, 0xFFF0), kResultBadRequest);  // offsets past 16 bits
    // Every refusal above happened on the host: the firmware received nothing.
    EXPECT_TRUE(Frames().empty());
    // With the link marked closed, a read reports no reply instead of sending.
    link->open = false;
    std::array<uint8_t, kInfoBlockSize> info{};
    EXPECT_EQ(link->ReadInfo(info), kResultNoReply);
    EXPECT_FALSE(link->IsBusy());
}

TEST_F(Link, StatusOnAFrameStopsTheTransferAndTheSequenceStillEnds) {
    // Frame 5 is the second of the three 24-byte data frames needed for 71 bytes through the
    // receiver.
    Open("mouse-receiver", "mouse-receiver:fe@5", true);
    // 0xAA (receiver state), START, 0xAA, then data frames from frame 4 on.
    std::vector<uint8_t> record(71, 0x5A);
    const int32_t r = link->RunSequence([&] { return link->WriteMemory(record, 0); });
    EXPECT_EQ(r, kResultStatusFE);
    const auto frames = Frames();
    // That makes six frames in all: 0xAA, START, 0xAA, two data frames, then END. The third data
    // frame is never sent.
    ASSERT_EQ(frames.size(), 6U);  // the failed data frame, then straight to END
    EXPECT_EQ(frames[3][0], 0x06);
    EXPECT_EQ(frames[4][0], 0x06);
    EXPECT_EQ(frames[5][0], 0x02);
    // Neither side is left inside a sequence after the failure.
    EXPECT_FALSE(model->InSequence());
    EXPECT_FALSE(link->IsBusy());
}

TEST_F(Link, AnUnreachableDeviceGetsNoSequence) {
    Open("mouse-receiver", "mouse-receiver:unlinked", true);
    EXPECT_FALSE(link->QueryReceiverState());
    // The sequence is refused before its body runs.
    EXPECT_EQ(link->RunSequence([] { return kResultOk; }), kResultUnreachable);
    std::array<uint8_t, kInfoBlockSize> info{};
    EXPECT_EQ(link->ReadInfo(info), kResultUnreachable);  // the receiver answers 0xAA
    // Checks that no START frame was ever sent.
    for (const auto& f : Frames()) {
        EXPECT_NE(f[0], CMD_START);
    }
}

// What each fault does to a memory read (frame 1 is the read), by cable and
// through the receiver, and what the user reads of it.
TEST_F(Link, FaultsGiveTheirResultCodes) {
    // copied says whether the read's buffer should end up holding the pattern stored in the model.
    struct Case {
        const char* device;
        const char* fault;
        int32_t result;
        bool copied;
        const char* says;
    };
    const Case cases[] = {
        {"mouse", "mouse:ff@1", kResultStatusFF, false, "status 0xFF"},
        {"mouse", "mouse:fe@1", kResultStatusFE, false, "status 0xFE"},
        {"mouse", "mouse:foreign@1", kResultOk, true, "success"},  // the second read is the reply
        {"mouse", "mouse:notify@1", kResultOk, true, "success"},   // a consumer key in between
        {"mouse", "mouse:delay=30", kResultOk, true, "success"},
        {"mouse", "mouse:drop@1", kResultNoReply, false, "no reply in time"},  // waits it out
        // Never its reply: nothing copied, and the user is told so.
        {"mouse", "mouse:echo@1", kResultWrongReply, false, "did not match the command"},
        {"mouse", "mouse:unplug@1", kResultDeviceGone, false, "the device is gone"},
        {"mouse-receiver", "mouse-receiver:echo@1", kResultWrongReply, false,
         "did not match the command"},
        {"mouse-receiver", "mouse-receiver:unplug@1", kResultDeviceGone, false,
         "the device is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        backend = std::make_shared<sim::SimHidBackend>();
        devices = {};
        const bool receiver = std::string_view(c.device) == "mouse-receiver";
        Open(c.device, c.fault, receiver);
        const std::vector<uint8_t> pattern = {1, 2, 3, 4, 5, 6, 7, 8};
        model->SetMemory(512, pattern);
        // The buffer is filled with 0xEE, so any partial copy after a failure would be detected by
        // the check below.
        std::vector<uint8_t> buffer(8, 0xEE);
        const int32_t r = link->ReadMemory(buffer, 512);
        EXPECT_EQ(r, c.result);
        // The text shown to the user for each result code must contain the expected wording.
        EXPECT_NE(ResultText(r).find(c.says), std::string::npos) << ResultText(r);
        EXPECT_EQ(buffer == pattern, c.copied);
        if (!c.copied) {
            EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
        }
        // Whatever the fault, the link is not left busy.
        EXPECT_FALSE(link->IsBusy());
    }
}

TEST_F(Link, ASequenceOnAPulledDeviceSaysItIsGone) {
    for (const bool receiver : {false, true}) {
        SCOPED_TRACE(receiver ? "receiver" : "cable");
        backend = std::make_shared<sim::SimHidBackend>();
        devices = {};
        const std::string device = receiver ? "mouse-receiver" : "mouse";
        Open(device, {}, receiver);
        // The device is pulled after the link is open, so the failure is found at the start of the
        // sequence and no frame reaches it.
        ASSERT_TRUE(backend->Unplug(device));
        std::vector<uint8_t> buffer(8);
        EXPECT_EQ(link->RunSequence([&] { return link->ReadMemory(buffer, 0); }),
                  kResultDeviceGone);
        EXPECT_TRUE(Frames().empty());
    }
}

// A slow device's pause ends when nobody waits for its reply any more: the
// host's next command, closing the device, or the backend going.
TEST_F(Link, ALongDelayHoldsNeitherTheNextCommandNorTheClose) {
    Open("mouse", "mouse:delay=60000");
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(link->ReadMemory(buffer, 0), kResultNoReply);  // the host's 1 s
    EXPECT_EQ(link->ReadMemory(buffer, 0), kResultNoReply);  // served, and slow again
    // The firmware saw both frames, so the second command ended the first pause rather than
    // waiting behind it.
    EXPECT_EQ(firmware->FramesSeen(), 2U);
    // Teardown runs in this order: close the interface, drop the link, the firmware and the
    // devices, then the backend.
    link->cableInterface.Close();
    link.reset();
    firmware.reset();
    devices = {};
    backend.reset();                                           // joins the device's thread
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not 60 s
}

TEST_F(Link, AReplyThatCameTooLateIsNotTakenForTheNextOne) {
    Open("mouse", "mouse:late@1");
    const std::vector<uint8_t> first = {1, 1, 1, 1};
    const std::vector<uint8_t> second = {2, 2, 2, 2};
    // Distinct contents at the two offsets, so a stale reply from 0x100 would show up as 1s in the
    // buffer.
    model->SetMemory(0x100, first);
    model->SetMemory(0x200, second);
    std::vector<uint8_t> buffer(4);
    EXPECT_EQ(link->ReadMemory(buffer, 0x100), kResultNoReply);
    std::this_thread::sleep_for(300ms);  // the late reply arrives meanwhile
    ASSERT_EQ(link->ReadMemory(buffer, 0x200), kResultOk);
    // The second read must return its own data, not the late reply to the first read.
    EXPECT_EQ(buffer, second);
}

TEST_F(Link, ConsumerReportsInAnExchangeGoToTheirOwnInterface) {
    Open("mouse", "mouse:notify@1");
    CHidInterface consumer(backend);
    // Opens the consumer interface by swapping "&col04" for "&col03" in the command path.
    ASSERT_TRUE(consumer.Open(std::string(path).replace(path.find("&col04"), 6, "&col03"), true,
                              false, true, false));
    std::array<uint8_t, kInfoBlockSize> info{};
    ASSERT_EQ(link->ReadInfo(info), kResultOk);
    std::array<uint8_t, 3> key{};
    uint32_t n = 0;
    // The report injected during the exchange must arrive on the consumer interface, with a 1000
    // ms wait, and must not be taken as the command reply.
    ASSERT_TRUE(consumer.ReadReport(key, n, 1000));
    EXPECT_EQ(key, (std::array<uint8_t, 3>{3, 0xE9, 0}));
}

TEST_F(Link, SequencesFromTwoThreadsAndLightFramesWhileBusy) {
    Open("keyboard");
    std::atomic<int> failures{0};
    // Two threads each run 30 full sequences, one writing at 128 and one reading at 512, while the
    // main thread streams light frames.
    std::thread writer([&] {
        std::vector<uint8_t> record(71, 0x11);
        for (int i = 0; i < 30; ++i) {
            if (link->RunSequence([&] { return link->WriteMemory(record, 128); }) != kResultOk) {
                ++failures;
            }
        }
    });
    std::thread reader([&] {
        std::vector<uint8_t> buffer(71);
        for (int i = 0; i < 30; ++i) {
            if (link->RunSequence([&] { return link->ReadMemory(buffer, 512); }) != kResultOk) {
                ++failures;
            }
        }
    });
    // 510 bytes, that is 3 × 170.
    const std::vector<uint8_t> frame(3 * 170, 0x40);
    constexpr int kFrames = 100;
    for (int i = 0; i < kFrames; ++i) {
        // StreamLightFrame returns ok even when a frame is dropped because the link is busy; the
        // check below accounts for drops.
        EXPECT_EQ(link->StreamLightFrame(frame), kResultOk);
    }
    writer.join();
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    // Every streamed frame either reached the model or was counted as dropped, so the two counts
    // add up to 100.
    EXPECT_EQ(model->LightFrames() + link->DroppedLightFrames(), static_cast<uint64_t>(kFrames));
    EXPECT_FALSE(link->IsBusy());
    // The writer's data landed intact despite the interleaved reads and light frames.
    EXPECT_EQ(model->Memory(128, 71), std::vector<uint8_t>(71, 0x11));
}

TEST(Trace, FormatsTwoLinesOf32Bytes) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i) {
        f[i] = static_cast<uint8_t>(i);
    }
    const std::string text = FormatTraceFrame(f);
    // Bytes are grouped in fours, with three spaces between groups.
    EXPECT_EQ(text.substr(0, 48), "00 01 02 03   04 05 06 07   08 09 0a 0b   0c 0d ");
    EXPECT_NE(text.find("0f  10 11 12 13  14"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // The second line starts at byte 0x20, so each line holds 32 bytes.
    EXPECT_EQ(text.substr(text.find('\n') + 1, 2), "20");
}

}  // namespace
}  // namespace vextar
