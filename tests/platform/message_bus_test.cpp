/*
 * Tests the message bus: the byte layout of its three frame kinds, the private runtime folder, the
 * single-instance lock, and a server with clients over a Unix socket. Helper functions build
 * headers and bodies by hand and can make a header's length disagree with its body; parsing and
 * encoding are checked against these. Each server test starts a server in its own runtime folder
 * and collects what the handlers receive in an Inbox. The tests check delivery, broadcast, copy
 * data routed by registered title, the client limit, idle eviction, rate-limited logging, refusal
 * of other users and cleanup on stop.
 */
#include "platform/message_bus.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/single_instance.h"
#include "support/fd_count.h"
#include "support/runtime_folder.h"

namespace vextar::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Frames ----------------------------------------------------------------

// The three kinds as they travel: the layout docs/message-bus.md gives.
const Bytes kMessageHi = {'V',  'X',  'B',  'F',  1,    1,    0,    0,    19, 0, 0, 0,  // header
                          1,    0,    0,    0,    0,    0,    0,    0,                  // wParam 1
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,               // lParam -1
                          2,    'H',  'i'};                                             // name
// A copy-data body is dwData in 4 bytes, wParam in 8, the payload length in 4, then the payload: 4
// + 8 + 4 + 3 = 19.
const Bytes kCopyData = {'V', 'X', 'B', 'F', 1, 2, 0, 0, 19, 0, 0, 0,                   // header
                         5,   0,   0,   0,                                              // dwData 5
                         7,   0,   0,   0,   0, 0, 0, 0,                                // wParam 7
                         3,   0,   0,   0,   1, 2, 3};                                  // payload
// A registration body is one length byte and the title: 1 + 8 = 9.
const Bytes kRegister = {'V', 'X', 'B', 'F', 1,   3,   0,   0,   9,   0,  0,
                         0,   8,   'W', 'o', 'r', 'k', 'T', 'o', 'o', 'l'};

// Appends value as little-endian bytes, lowest first: 19 in 4 bytes gives 19, 0, 0, 0.
void Put(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A header whose length field tells the truth, unless `claimed` says else.
Bytes Frame(uint8_t kind, const Bytes& body, std::optional<uint32_t> claimed = std::nullopt) {
    // Magic VXBF, version 1, the kind and two reserved zero bytes, then the 4-byte little-endian
    // body length make the 12-byte header.
    Bytes out = {'V', 'X', 'B', 'F', 1, kind, 0, 0};
    Put(out, claimed.value_or(static_cast<uint32_t>(body.size())), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes MessageBody(const std::string& name) {
    // 16 zero bytes stand for wParam and lParam, followed by a one-byte name length and the name,
    // as in kMessageHi whose body is 16 + 1 + 2 = 19 bytes.
    Bytes out(16, 0);
    // The length is cast to one byte, so a 256-byte name gets length 0 and fails the size check.
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// Zero dwData and wParam, a payload length that may differ from the payload actually appended,
// then payloadBytes bytes of 0xA5.
Bytes CopyBody(std::size_t payloadBytes, uint32_t claimed) {
    Bytes out(12, 0);
    Put(out, claimed, 4);
    out.resize(out.size() + payloadBytes, 0xA5);
    return out;
}

// Takes the bytes by value, so the shared constants stay unchanged.
Bytes With(Bytes bytes, std::size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST(BusFrame, ParsesEachKindAndEncodesItBack) {
    struct Case {
        const char* what;
        Bytes bytes;
        BusFrame frame;
    };
    const std::string longest(255, 'n');
    // Each case must parse to the given frame and encode back to exactly the same bytes, including
    // the edges: a 255-byte name, an empty payload and the largest allowed payload.
    const std::vector<Case> cases = {
        {"named message", kMessageHi, BusMessage{"Hi", 1, -1}},
        {"copy-data", kCopyData, BusCopyData{5, 7, {1, 2, 3}}},
        {"window registration", kRegister, BusRegisterWindow{"WorkTool"}},
        {"name of 255 bytes", Frame(1, MessageBody(longest)), BusMessage{longest, 0, 0}},
        {"UTF-8 name", Frame(1, MessageBody("Grüße")), BusMessage{"Grüße", 0, 0}},
        {"empty payload", Frame(2, CopyBody(0, 0)), BusCopyData{0, 0, {}}},
        {"largest payload", Frame(2, CopyBody(kBusMaxPayloadBytes, kBusMaxPayloadBytes)),
         BusCopyData{0, 0, Bytes(kBusMaxPayloadBytes, 0xA5)}},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<BusFrame> parsed = ParseBusFrame(c.bytes, &error);
        ASSERT_TRUE(parsed) << c.what << ": " << error;
        EXPECT_EQ(*parsed, c.frame) << c.what;
        EXPECT_EQ(EncodeBusFrame(c.frame), c.bytes) << c.what;
    }
}

TEST(BusFrame, RefusesMalformedFrames) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    };
    // Each frame must fail with an error containing the given text. A 256-byte name fails on size
    // because its length byte wrapped to 0, and C0 AF is not valid UTF-8.
    const std::vector<Case> cases = {
        {"short", Bytes(kMessageHi.begin(), kMessageHi.begin() + 11), "shorter than"},
        {"one byte long",
         [] {
             Bytes b = kMessageHi;
             b.push_back(0);
             return b;
         }(),
         "header says"},
        {"header claims more", With(kMessageHi, 8, 20), "header says"},
        {"bad magic", With(kMessageHi, 0, 'W'), "magic"},
        {"version 2", With(kMessageHi, 4, 2), "version 2"},
        {"reserved byte", With(kMessageHi, 7, 1), "reserved"},
        {"unknown kind", Frame(9, {}), "unknown frame kind 9"},
        {"kind 0", With(kMessageHi, 5, 0), "unknown frame kind 0"},
        {"name length disagrees", Frame(1, With(MessageBody("Hi"), 16, 3)), "wrong size"},
        {"empty name", Frame(1, MessageBody("")), "empty"},
        {"name with NUL", Frame(1, MessageBody(std::string("a\0b", 3))), "NUL"},
        {"name of 256 bytes", Frame(1, MessageBody(std::string(256, 'n'))), "wrong size"},
        {"name not UTF-8", Frame(1, MessageBody("\xC0\xAF")), "UTF-8"},
        {"empty title", Frame(3, {0}), "empty"},
        {"title with NUL", Frame(3, {1, 0}), "NUL"},
        {"registration without body", Frame(3, {}), "wrong size"},
        {"payload length disagrees", Frame(2, CopyBody(3, 4)), "wrong size"},
        {"copy-data cut short", Frame(2, Bytes(10, 0)), "wrong size"},
        {"payload over 64 KiB",
         Frame(2, CopyBody(kBusMaxPayloadBytes + 1, kBusMaxPayloadBytes + 1)), "64 KiB"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseBusFrame(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(BusFrame, EncodesNothingBeyondTheLimits) {
    // The encoder returns no bytes for an empty or 256-byte name, a title with a NUL or a payload
    // one byte over the limit, the same limits the parser enforces.
    EXPECT_TRUE(EncodeBusFrame(BusMessage{"", 1, 2}).empty());
    EXPECT_TRUE(EncodeBusFrame(BusMessage{std::string(256, 'n'), 1, 2}).empty());
    EXPECT_TRUE(EncodeBusFrame(BusRegisterWindow{std::string("a\0", 2)}).empty());
    EXPECT_TRUE(EncodeBusFrame(BusCopyData{1, 2, Bytes(kBusMaxPayloadBytes + 1)}).empty());
}

// ---- The runtime folder and the instance lock ------------------------------

TEST(RuntimeFolder, IsMadePrivateAndRefusesFoldersOthersCouldUse) {
    // The folder is the vextar subfolder of the scoped runtime directory, returned with a trailing
    // slash and created with mode 0700.
    const test::ScopedRuntimeDir runtime;
    const std::string own = runtime.Path() + "/vextar";
    std::string error;
    EXPECT_EQ(RuntimeFolder(&error), own + "/") << error;
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700U);
    EXPECT_EQ(BusSocketPath(own + "/"), own + "/bus");

    // Opening the folder to other users makes it refused, with the mode named in the error.
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(RuntimeFolder(&error), "");
    EXPECT_NE(error.find("open to other users (mode 0755)"), std::string::npos) << error;

    // A link to a private folder of ours is still refused.
    const std::string elsewhere = runtime.Path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    // The link replaces the folder and points at a mode 0700 folder of this user, yet the link
    // itself is refused.
    ASSERT_EQ(::symlink(elsewhere.c_str(), own.c_str()), 0);
    EXPECT_EQ(RuntimeFolder(&error), "");
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;

    ASSERT_EQ(::unlink(own.c_str()), 0);
    // A plain file where the folder should be is refused as well.
    std::ofstream(own) << "x";
    EXPECT_EQ(RuntimeFolder(&error), "");
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    // A relative XDG_RUNTIME_DIR is not used; the folder falls back to /tmp/vextar-<euid>/.
    const std::string fallback = "/tmp/vextar-" + std::to_string(::geteuid()) + "/";
    EXPECT_EQ(RuntimeFolder(&error), fallback) << error;
}

TEST(SingleInstance, OneHolderAtATime) {
    const test::ScopedRuntimeDir runtime;
    const std::string folder = runtime.Path() + "/";
    // Starts true so that the false below shows Acquire wrote it.
    bool alreadyRunning = true;
    std::string error;
    std::optional<CSingleInstance> first = CSingleInstance::Acquire(folder, alreadyRunning, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(alreadyRunning);

    EXPECT_FALSE(CSingleInstance::Acquire(folder, alreadyRunning, &error));
    EXPECT_TRUE(alreadyRunning);

    // Releasing the first holder frees the lock for the next Acquire.
    first.reset();
    EXPECT_TRUE(CSingleInstance::Acquire(folder, alreadyRunning, &error)) << error;

    // A folder that is not there is a failure, not another instance.
    EXPECT_FALSE(CSingleInstance::Acquire(folder + "missing/", alreadyRunning, &error));
    // A missing folder fails with alreadyRunning false, so a caller can tell it from another
    // instance.
    EXPECT_FALSE(alreadyRunning);
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

// ---- Server and clients ----------------------------------------------------

// What the server's handlers received.
class Inbox {
  public:
    // Both handlers append to one list in arrival order, so messages and copy data can be compared
    // together.
    CMessageBusServer::Handlers Handlers() {
        return {[this](const BusMessage& m) { Add(m); }, [this](const BusCopyData& c) { Add(c); }};
    }
    // The frames received, once there are `count` of them.
    std::vector<BusFrame> Wait(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Waits at most 5 s and returns whatever has arrived, so a missing frame shows as a short
        // list; Wait(0) returns the current list at once.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= count; });
        return frames_;
    }

  private:
    void Add(BusFrame frame) {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
        // Notifying wakes Wait to check the count again.
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BusFrame> frames_;
};

// Counts the entries of /proc/self/task, . and .. included; the constant offset cancels when two
// counts are compared.
std::size_t ThreadCount() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (::readdir(d) != nullptr) {
            ++n;
        }
        ::closedir(d);
    }
    return n;
}

class MessageBus : public ::testing::Test {
  protected:
    // runtime_ gives each test its own runtime folder, so socket paths differ between tests.
    void SetUp() override {
        std::string error;
        folder_ = RuntimeFolder(&error);
        ASSERT_FALSE(folder_.empty()) << error;
        socket_ = BusSocketPath(folder_);
    }

    // A failed start is recorded with its error text, and the caller then gets a null pointer.
    std::unique_ptr<CMessageBusServer> StartServer() {
        std::string error;
        auto server = CMessageBusServer::Start(socket_, inbox_.Handlers(), &error);
        EXPECT_TRUE(server) << error;
        return server;
    }
    CMessageBusClient Connect() {
        CMessageBusClient client;
        std::string error;
        EXPECT_EQ(client.Connect(socket_, &error), CMessageBusClient::ConnectStatus::Connected)
            << error;
        return client;
    }

    test::ScopedRuntimeDir runtime_;
    std::string folder_;
    std::string socket_;
    Inbox inbox_;
};

TEST_F(MessageBus, DeliversMessagesAndCopyDataToTheHandlers) {
    const auto server = StartServer();
    CMessageBusClient client = Connect();
    EXPECT_TRUE(client.SendMessage("Game_Start", 3, -4));
    // SendCopyData takes dwData, payload and wParam, so 9, {1,2,3,4}, 77 arrives as BusCopyData{9,
    // 77, {1,2,3,4}}.
    EXPECT_TRUE(client.SendCopyData(9, Bytes{1, 2, 3, 4}, 77));
    // Frames from one connection arrive in sending order.
    const std::vector<BusFrame> frames = inbox_.Wait(2);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0], BusFrame(BusMessage{"Game_Start", 3, -4}));
    EXPECT_EQ(frames[1], BusFrame(BusCopyData{9, 77, {1, 2, 3, 4}}));
}

TEST_F(MessageBus, DropsMalformedFramesAndKeepsTheConnection) {
    const auto server = StartServer();
    CMessageBusClient client = Connect();
    // Bad magic, an unknown kind, an empty packet and one byte past kBusMaxFrameBytes are each
    // dropped without closing the connection.
    EXPECT_TRUE(client.SendPacket(With(kMessageHi, 0, 'W')));
    EXPECT_TRUE(client.SendPacket(Frame(9, {})));
    EXPECT_TRUE(client.SendPacket({}));  // an empty packet is not the end of the connection
    EXPECT_TRUE(client.SendPacket(Bytes(kBusMaxFrameBytes + 1, 0)));
    EXPECT_TRUE(client.SendMessage("after", 1, 2));
    const std::vector<BusFrame> frames = inbox_.Wait(1);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0], BusFrame(BusMessage{"after", 1, 2}));
    // The client is still counted after all four bad packets.
    EXPECT_EQ(server->ClientCount(), 1U);
}

TEST_F(MessageBus, BroadcastReachesEveryClient) {
    const auto server = StartServer();
    CMessageBusClient a = Connect();
    CMessageBusClient b = Connect();
    // Broadcast reaches connected clients only, so the test waits until the server has taken in
    // both.
    ASSERT_TRUE(test::WaitUntil([&] { return server->ClientCount() == 2; }));
    // The largest int64 as lParam checks that all 8 bytes arrive.
    server->Broadcast("{4695579F-999A-41d4-9FAF-EFFCE93EBF16}", 1, 0x7FFFFFFFFFFFFFFF);
    for (CMessageBusClient* client : {&a, &b}) {
        std::string error;
        const std::optional<BusFrame> frame = client->Receive(5000, &error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(*frame, BusFrame(BusMessage{"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}", 1,
                                              0x7FFFFFFFFFFFFFFF}));
    }
}

TEST_F(MessageBus, CopyDataGoesOnlyToTheRegisteredTitle) {
    const auto server = StartServer();
    CMessageBusClient tool = Connect();
    CMessageBusClient other = Connect();
    EXPECT_TRUE(tool.RegisterWindow("WorkTool"));
    EXPECT_TRUE(other.RegisterWindow("Other"));
    // Registration takes effect on the server side after the send returns, so the test waits until
    // both titles are known.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return server->HasWindow("WorkTool") && server->HasWindow("Other"); }));

    Bytes answer(1024, 0);
    answer[0] = 42;
    EXPECT_TRUE(server->SendCopyData("WorkTool", 5, answer, 3));
    // An unknown title sends nothing and returns false.
    EXPECT_FALSE(server->SendCopyData("Nobody", 5, answer, 3));
    std::string error;
    const std::optional<BusFrame> frame = tool.Receive(5000, &error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(*frame, BusFrame(BusCopyData{5, 3, answer}));
    // The other client gets nothing within 50 ms and stays connected.
    EXPECT_FALSE(other.Receive(50));
    EXPECT_TRUE(other.Connected());

    // A later registration replaces the client's title.
    EXPECT_TRUE(tool.RegisterWindow("Renamed"));
    // Registering again drops the old title.
    ASSERT_TRUE(test::WaitUntil([&] { return !server->HasWindow("WorkTool"); }));
    EXPECT_TRUE(server->HasWindow("Renamed"));
}

TEST_F(MessageBus, AClientThatNeverReadsBlocksNobody) {
    const auto server = StartServer();
    CMessageBusClient stuck = Connect();
    CMessageBusClient reader = Connect();
    EXPECT_TRUE(stuck.RegisterWindow("Stuck"));
    ASSERT_TRUE(test::WaitUntil([&] { return server->HasWindow("Stuck"); }));
    ASSERT_EQ(server->ClientCount(), 2U);

    const log::Level level = log::CurrentLevel();
    log::SetLevel(log::Level::Off);  // one warning per frame it misses
    const Bytes big(kBusMaxPayloadBytes, 1);
    bool missed = false;
    // Full-size copy data is sent to a client that never reads, at most 256 times, until a send
    // fails; a false return means the frame was missed, not that the server waited.
    for (int i = 0; i < 256 && !missed; ++i) {
        missed = !server->SendCopyData("Stuck", 1, big, 0);
    }
    // 20000 broadcasts fill the reader's queue as well and must return without waiting on either
    // client.
    for (int i = 0; i < 20000; ++i) {
        server->Broadcast("flood", i, 0);
    }
    log::SetLevel(level);
    EXPECT_TRUE(missed);

    // The reader, full as well by now, catches up and is served again.
    while (reader.Receive(0)) {
    }
    // After draining with zero-timeout receives, the reader gets the next broadcast, and the stuck
    // client can still send.
    server->Broadcast("after", 0, 0);
    std::optional<BusFrame> frame = reader.Receive(5000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, BusFrame(BusMessage{"after", 0, 0}));
    EXPECT_TRUE(stuck.SendMessage("still heard", 0, 0));
    EXPECT_EQ(inbox_.Wait(1).size(), 1U);
}

// Lines the log writes while the object lives, instead of stderr.
class LogLines {
  public:
    // Captures lines at Warning and above through the log sink and restores the previous level and
    // sink on destruction; the mutex guards lines written from server threads.
    LogLines() : level_(log::CurrentLevel()) {
        log::SetLevel(log::Level::Warning);
        log::SetSink([this](log::Level, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogLines() {
        log::SetSink({});
        log::SetLevel(level_);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> Containing(std::string_view text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

  private:
    log::Level level_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Clients that spoke (registered a window or sent a frame) keep their
// place; one more is closed unread, which it learns as "busy".
TEST_F(MessageBus, RefusesClientsBeyondTheLimitWhenAllHaveSpoken) {
    // The log is captured so that the one refusal warning can be counted.
    const LogLines log;
    const auto server = StartServer();
    std::vector<CMessageBusClient> clients;
    // Each client registers a window, which counts as having spoken, so a newcomer cannot take its
    // place.
    for (std::size_t i = 0; i < CMessageBusServer::kMaxClients; ++i) {
        clients.push_back(Connect());
        EXPECT_TRUE(clients.back().RegisterWindow("Tool" + std::to_string(i)));
    }
    ASSERT_TRUE(test::WaitUntil([&] { return server->HasWindow("Tool31"); }));
    // The socket may accept the extra connection before the server closes it, so the send can
    // succeed or fail. Either way no frame is received, the client reports Refused, and the error
    // starts with kBusBusyText.
    CMessageBusClient extra = Connect();
    std::string error;
    if (extra.SendMessage("lost", 0, 0, &error)) {
        EXPECT_FALSE(extra.Receive(5000, &error));
    }
    EXPECT_FALSE(extra.Connected());  // closed by the server
    EXPECT_TRUE(extra.Refused());
    // rfind at position 0 checks that the error starts with the busy text.
    EXPECT_EQ(error.rfind(kBusBusyText, 0), 0U) << error;
    EXPECT_EQ(server->ClientCount(), CMessageBusServer::kMaxClients);
    EXPECT_TRUE(inbox_.Wait(0).empty());  // "lost" was not read
    // Exactly one refusal line is logged for the extra client.
    EXPECT_EQ(log.Containing("the bus is full: refused process").size(), 1U);

    // A place that frees up is taken again.
    clients.pop_back();
    // Destroying the last client closes its connection; once the server sees that, a new client is
    // admitted and heard.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return server->ClientCount() == CMessageBusServer::kMaxClients - 1; }));
    clients.push_back(Connect());
    EXPECT_TRUE(clients.back().SendMessage("heard", 0, 0));
    EXPECT_EQ(inbox_.Wait(1).size(), 1U);
    EXPECT_EQ(server->ClientCount(), CMessageBusServer::kMaxClients);
}

// Clients that connect and say nothing cannot keep others out: a new one
// takes the place of the longest silent, and the silent go after a while.
TEST_F(MessageBus, SilentClientsGiveWayAndAreDroppedAfterAWhile) {
    const LogLines log;
    const auto server = StartServer();
    std::vector<CMessageBusClient> silent;
    for (std::size_t i = 0; i < CMessageBusServer::kMaxClients; ++i) {
        silent.push_back(Connect());
    }
    ASSERT_TRUE(
        test::WaitUntil([&] { return server->ClientCount() == CMessageBusServer::kMaxClients; }));

    // With every place held by silent clients, the new one takes the place of the first to connect
    // instead of being refused.
    CMessageBusClient control = Connect();
    EXPECT_TRUE(control.RegisterWindow("Control"));
    EXPECT_TRUE(control.SendCopyData(9, Bytes{1}, 0));
    ASSERT_EQ(inbox_.Wait(1).size(), 1U);
    EXPECT_TRUE(server->HasWindow("Control"));
    // The count stays at the limit: one silent client left for each one that came in.
    EXPECT_EQ(server->ClientCount(), CMessageBusServer::kMaxClients);
    // The first to connect made room: closed in order, nothing of it unread.
    std::string error;
    // The displaced client reads the end of its connection, not a busy refusal, so Refused stays
    // false.
    EXPECT_FALSE(silent.front().Receive(5000, &error));
    EXPECT_FALSE(silent.front().Connected()) << error;
    EXPECT_FALSE(silent.front().Refused());

    // The rest are dropped after kIdleClientMs; the one that spoke stays.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(CMessageBusServer::kIdleClientMs) +
                          std::chrono::seconds(5);
    // Polls until only Control remains, allowing kIdleClientMs plus 5 s.
    while (server->ClientCount() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server->ClientCount(), 1U);
    EXPECT_TRUE(server->HasWindow("Control"));
    // The last silent client was dropped as idle, not displaced.
    EXPECT_FALSE(silent.back().Receive(1000));
    EXPECT_FALSE(silent.back().Connected());
    // The idle drop is logged.
    EXPECT_FALSE(log.Containing("sent nothing within").empty());
}

// A sender that expects no answer learns whether its frames were read.
TEST_F(MessageBus, WaitDeliveredTellsReadFromRefused) {
    const auto server = StartServer();
    CMessageBusClient client = Connect();
    std::string error;
    EXPECT_TRUE(client.SendMessage("VEXTAR", 0, 1));
    // WaitDelivered is true once the server has read the frame, and afterwards the client is no
    // longer connected.
    EXPECT_TRUE(client.WaitDelivered(5000, &error)) << error;
    EXPECT_EQ(inbox_.Wait(1).size(), 1U);
    EXPECT_FALSE(client.Connected());

    std::vector<CMessageBusClient> spoke;
    for (std::size_t i = 0; i < CMessageBusServer::kMaxClients; ++i) {
        spoke.push_back(Connect());
        EXPECT_TRUE(spoke.back().RegisterWindow("Tool" + std::to_string(i)));
    }
    ASSERT_TRUE(test::WaitUntil([&] { return server->HasWindow("Tool31"); }));
    // Captures the refusal warning so it does not reach stderr.
    const LogLines quiet;
    CMessageBusClient refused = Connect();
    // Either the send or the wait fails on the refused connection, and Refused reports why.
    EXPECT_FALSE(refused.SendMessage("VEXTAR", 0, 1, &error) &&
                 refused.WaitDelivered(5000, &error));
    EXPECT_TRUE(refused.Refused());
    EXPECT_EQ(error.rfind(kBusBusyText, 0), 0U) << error;
}

TEST(LineLimiter, WritesABurstAnIntervalThenHowManyItHeldBack) {
    const LogLines log;
    // The fake clock starts at 1000 ms; the limiter admits 3 lines per interval and counts the
    // rest.
    FakeClock clock(1000);
    log::CLineLimiter limiter("test lines refused", 3, clock);
    int admitted = 0;
    for (int i = 0; i < 10; ++i) {
        admitted += limiter.Admit() ? 1 : 0;
    }
    // 10 attempts admit 3 and hold back 7.
    EXPECT_EQ(admitted, 3);
    // Flush returns the time the summary is due, 1000 + kIntervalMs, and writes nothing before
    // then.
    EXPECT_EQ(limiter.Flush(), std::optional<int64_t>(1000 + log::CLineLimiter::kIntervalMs));
    clock.Advance(log::CLineLimiter::kIntervalMs - 1);
    limiter.Flush();
    EXPECT_TRUE(log.Containing("more test lines").empty());
    clock.Advance(1);
    // At the due time Flush writes the held count, 10 - 3 = 7, and returns nullopt since nothing
    // is pending.
    EXPECT_EQ(limiter.Flush(), std::nullopt);
    EXPECT_EQ(log.Containing("7 more test lines refused, not logged one by one").size(), 1U);
    // A new interval, a new burst; a quiet one writes no summary.
    EXPECT_TRUE(limiter.Admit());
    // The one admitted line held nothing back, so the interval passes without another summary.
    clock.Advance(5 * log::CLineLimiter::kIntervalMs);
    EXPECT_EQ(limiter.Flush(), std::nullopt);
    EXPECT_EQ(log.Containing("more test lines").size(), 1U);
}

// A flood of bad frames gives a few lines and a count, not a line each.
TEST_F(MessageBus, RefusedFramesAreLoggedAFewASecond) {
    const LogLines log;
    const auto server = StartServer();
    CMessageBusClient client = Connect();
    constexpr int kBad = 2000;
    // 2000 frames with bad magic, each refused.
    for (int i = 0; i < kBad; ++i) {
        ASSERT_TRUE(client.SendPacket(With(kMessageHi, 0, 'W')));
    }
    EXPECT_TRUE(client.SendMessage("after", 0, 0));
    ASSERT_EQ(inbox_.Wait(1).size(), 1U);
    // Each frame is a line or counted in one, and the count comes once its
    // second is over, without another frame to bring it.
    std::size_t lines = 0;
    std::size_t summaries = 0;
    // Summary lines start with their held count, which stoull reads. Lines logged one by one plus
    // counted ones must reach 2000, and the wait also covers the summary written when its interval
    // ends.
    EXPECT_TRUE(test::WaitUntil([&] {
        lines = log.Containing("dropped a frame").size();
        uint64_t held = 0;
        const std::vector<std::string> counts = log.Containing("more message bus frames refused");
        for (const std::string& line : counts) {
            held += std::stoull(line);
        }
        summaries = counts.size();
        return lines + held >= static_cast<uint64_t>(kBad);
    }));
    EXPECT_GE(lines, 1U);
    EXPECT_GE(summaries, 1U);
    // At most 20 log lines for 2000 refused frames.
    EXPECT_LE(lines + summaries, 20U);
}

TEST_F(MessageBus, RefusesClientsOfAnotherUser) {
    // Switching to another user needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    const auto server = StartServer();
    // Let another user reach the socket, so that only the server's check is left.
    ASSERT_EQ(::chmod(runtime_.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    // The child connects as uid 65534 and exits 0 only if the server closes the connection within
    // 5 s, seen as recv returning 0; exit 2 means it could not connect, 1 that the connection
    // stayed open.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent has threads.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (::setuid(65534) != 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(2);
        }
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        const bool closed = ::poll(&p, 1, 5000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
        ::_exit(closed ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The refused client was never counted.
    EXPECT_EQ(server->ClientCount(), 0U);
}

TEST_F(MessageBus, StopRemovesTheSocketAndLeaksNothing) {
    // Descriptor and thread counts taken before the server exists must come back once it is
    // destroyed.
    const std::size_t fds = test::OpenDescriptors();
    const std::size_t threads = ThreadCount();
    {
        auto server = StartServer();
        CMessageBusClient client = Connect();
        EXPECT_TRUE(client.RegisterWindow("WorkTool"));
        ASSERT_TRUE(test::WaitUntil([&] { return server->HasWindow("WorkTool"); }));
        server->Stop();
        EXPECT_FALSE(std::filesystem::exists(socket_));
        // The client sees its connection closed by the server's Stop.
        EXPECT_FALSE(client.Receive(5000));  // the server closed the connection
        EXPECT_FALSE(server->HasWindow("WorkTool"));
        // A second Stop is allowed.
        server->Stop();
    }
    // The server, its client and their sockets left no descriptor open.
    EXPECT_EQ(test::OpenDescriptors(), fds);
    // A joined thread may linger in /proc a moment longer. ThreadSanitizer
    // starts threads of its own at any time, and reports a thread that is
    // never joined by itself.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(test::WaitUntil([&] { return ThreadCount() == threads; }));
#else
    (void)threads;
#endif

    CMessageBusClient late;
    // With the socket file removed, Connect reports NotRunning.
    EXPECT_EQ(late.Connect(socket_, nullptr), CMessageBusClient::ConnectStatus::NotRunning);
}

TEST_F(MessageBus, ReplacesAStaleSocketButNoOtherFile) {
    {
        // What a run that crashed leaves: a bound socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_.c_str());
        // Binding creates the socket file, and closing without listening leaves it behind, as a
        // crashed run would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    CMessageBusClient client;
    // A socket with no listener reads as not running.
    EXPECT_EQ(client.Connect(socket_, nullptr), CMessageBusClient::ConnectStatus::NotRunning);
    {
        // Start replaces the stale socket and serves clients on it.
        const auto server = StartServer();
        client = Connect();
        EXPECT_TRUE(client.SendMessage("VEXTAR", 0, 0));
        EXPECT_EQ(inbox_.Wait(1).size(), 1U);
    }

    // A regular file at the socket path makes Start fail with "is not a socket", and the file is
    // left in place.
    std::ofstream(socket_) << "not a socket";
    std::string error;
    EXPECT_FALSE(CMessageBusServer::Start(socket_, {}, &error));
    EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(socket_));
}

}  // namespace
}  // namespace vextar::platform
