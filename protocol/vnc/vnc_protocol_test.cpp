// The VNC client as a session drives it: against TigerVNC's Xvnc on
// 127.0.0.1 (pictures, keys and pointer at an X window on the server's
// display, the clipboard, VNC authentication and TLS), and against bytes
// handed over in one pass for what one pass decides.
#include "protocol/vnc/vnc_protocol.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/testing/capture_sink.h"
#include "media/bitmap_storage_factory.h"
#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "protocol/data_buffer.h"
#include "protocol/testing/python_rfb_server.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "protocol/testing/vnc_servers.h"
#include "protocol/testing/x_input_window.h"
#include "protocol/vnc/vnc_buffer_transport.h"
#include "protocol/vnc/vnc_dirty_rects.h"
#include "protocol/vnc/vnc_test_bytes.h"
#include "transport/session_manager.h"
#include "transport/socket/tcp_transport.h"
#include "transport/testing/recording_handlers.h"
#include "transport/testing/test_pki.h"
#include "transport/transport_aggregator.h"

namespace vopa::testing {
namespace {

// Process-memory storages, each one kept so that tests see where frames go.
class KeepingStorageFactory : public BitmapStorageFactory {
public:
    // The storage is made before the lock is taken, so the lock covers nothing but the list. The
    // list and the caller share one object, which lets a test recognise a frame's storage by its
    // pointer.
    std::shared_ptr<BitmapStorageInterface> Create(PixelFormat format, Size size, BitmapAlign align) override {
        auto storage = CPUMemoryBitmapStorageFactory().Create(format, size, align);
        std::lock_guard lock(mutex);
        made.push_back(storage);
        return storage;
    }
    // Guards `made`; a test holds it while reading, since the client may still be creating
    // storages on the pump.
    std::mutex mutex;
    std::vector<std::shared_ptr<BitmapStorageInterface>> made;
};

// A VNCProtocol as a session runs it, on a libevent pump with a session
// manager over a TCP transport to a server on 127.0.0.1, reporting to
// recording callbacks.
class VncProtocolRun {
public:
    // Wires the client completely while the pump is still stopped, so nothing here competes with
    // the pump thread. Nothing connects before Start(), which leaves a test room to set
    // credentials, a host name or a lock first.
    explicit VncProtocolRun(uint16_t port) {
        logger->SetSinks({sink});
        logger->SetLevelRules({Logger::LevelRule("*", "debug")});
        protocol = std::make_unique<VNCProtocol>(log);
        protocol->SetMessagePump(&pump);
        protocol->callbacks = &callbacks;
        protocol->SetBitmapStorageFactory(factory);
        // Keeps a copy of the newest frame for the test thread. The copy still refers to the
        // storage the client decodes into, so its pixels can change with later updates, and a
        // comparison of pictures has to be repeated until it holds.
        protocol->frameDecoded.connect([this](const BitmapBuffer& frame) {
            std::lock_guard lock(frameMutex_);
            lastFrame_ = frame;
            ++frames;
        });
        auto tcp = std::make_unique<TcpTransport>(log, pump.GetEventBase());
        tcp->SetHost("127.0.0.1", port);
        aggregator->AddTransport(std::move(tcp));
    }
    // A test may have called Stop() itself; a second call finds no client and returns.
    ~VncProtocolRun() { Stop(); }

    void Start() {
        // The manager gets plain pointers to the client, the transport chain and the pump, so
        // these have to outlive it; Stop() keeps to that order. Connecting is posted because the
        // session runs on the pump thread.
        manager->Init(protocol.get(), aggregator.get(), &pump, &events);
        pump.Start();
        pump.RunAsync([this] { manager->Connect(); });
    }
    // The session's ordered teardown on the pump: manager, chain, client.
    void Stop() {
        if (!protocol) return;
        (void)pump.TryRunSync([this] {
            // Cleared first, so that the teardown itself adds no lines to the recorded callbacks.
            protocol->callbacks = nullptr;
            manager->Disconnect();
            manager.reset();
            aggregator.reset();
            protocol.reset();
        });
        pump.Quit();
        // Does nothing when the task above ran. If the pump could not run it, the client is still
        // there and is destroyed here, after the pump has quit.
        protocol.reset();
    }
    // Runs `task` on the pump and waits for it.
    bool OnPump(const std::function<void()>& task) { return pump.TryRunSync(task); }
    bool WaitForConnected() {
        // The session state is asked first and the RFB state after it: a connected session does
        // not yet mean that ServerInit has been handled, and a test that sends input needs both.
        return platform::testing::WaitFor(
            [this] { return manager->GetState() == kSessionConnected && serverInitialized(); },
            std::chrono::seconds(15));
    }
    bool serverInitialized() {
        // The context belongs to the pump thread, so the state is read there. If the pump cannot
        // run the task, the answer stays false and the wait goes on.
        bool done = false;
        (void)pump.TryRunSync([&] { done = protocol->context().state >= kVncConnected; });
        return done;
    }
    BitmapBuffer lastFrame() {
        std::lock_guard lock(frameMutex_);
        return lastFrame_;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("rdsess");
    // The order of the members counts. The pump takes `log`, which therefore stands before it, and
    // the client, the chain and the manager stand after the pump, so that whatever Stop() left
    // behind is destroyed before the pump.
    MessagePumpLibevent pump{log};
    std::shared_ptr<KeepingStorageFactory> factory = std::make_shared<KeepingStorageFactory>();
    RecordingRDCallbacks callbacks;
    transport::testing::RecordingSessionHandler events;
    std::unique_ptr<VNCProtocol> protocol;
    std::unique_ptr<TransportAggregator> aggregator = std::make_unique<TransportAggregator>(log);
    std::unique_ptr<SessionManager> manager = std::make_unique<SessionManager>(log);
    // Counted where the client emits its frames and read by the test thread, hence atomic.
    std::atomic<int> frames{0};

private:
    std::mutex frameMutex_;
    BitmapBuffer lastFrame_;
};

}  // namespace
}  // namespace vopa::testing

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::LineProcess;
using platform::testing::RunProgram;
using platform::testing::ScopedTempDir;
using testing::VncProtocolRun;
using testing::XvncServer;

constexpr uint32_t kPress = kRDKeyPress;
constexpr uint32_t kRelease = kRDKeyRelease;
// Both bits in one call make a whole keystroke: the press goes out first, then the release.
constexpr uint32_t kClick = kRDKeyPress | kRDKeyRelease;
// Keys that are not characters carry 0x2000000 on top of their X keysym: 0x200ffe1 reaches the
// server as 0xffe1, the left Shift key.
constexpr uint32_t kShiftL = 0x200ffe1;

// --- Bytes handed over in one pass ---


using testing::U16;
using testing::U32;

// An RFB 3.8 server without security, up to its ServerInit: 64 x 32, 32-bit.
std::string ServerGreeting() {
    // After the version come one security type, 1 for none, and a zero security result. A real
    // server would wait for the client's answers between these parts; here they are handed over
    // together, and the client has to work through them in one pass.
    return "RFB 003.008\n" + testing::Bytes({1, 1}) + U32(0) + testing::ServerInit(64, 32, "test");
}

std::string RawRectangle(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    // A 12-byte head with encoding 0, raw, then four bytes for a pixel. A rectangle of 20 x 1 is
    // 12 + 80 = 92 bytes long.
    return U16(x) + U16(y) + U16(width) + U16(height) + U32(0) + std::string(size_t(width) * height * 4, '\x40');
}

std::string Update(const std::vector<std::string>& rectangles) {
    // The length is given because a literal of zero bytes would otherwise end at its first one and
    // yield an empty string, which would shift the rest of the message by two bytes.
    std::string bytes = std::string("\x00\x00", 2) + U16(uint16_t(rectangles.size()));
    for (const std::string& rectangle : rectangles) bytes += rectangle;
    return bytes;
}

// Drives the client without a socket or a server: a test puts bytes into the transport's input
// buffer, has the client handle them on a real pump, and compares the bytes left in the output
// buffer. This makes it exact what arrives together.
class VncProtocolPassTest : public ::testing::Test {
protected:
    VncProtocolPassTest() {
        protocol_->SetMessagePump(&pump_);
        protocol_->SetBitmapStorageFactory(std::make_shared<CPUMemoryBitmapStorageFactory>());
        protocol_->SetColorDepth(3);
        protocol_->frameDecoded.connect([this](const BitmapBuffer&) { ++frames_; });
        pump_.Start();
    }
    // The client is destroyed on its own thread while the pump still runs. A test that has already
    // dropped it leaves nothing to do here.
    ~VncProtocolPassTest() override {
        (void)pump_.TryRunSync([this] { protocol_.reset(); });
        pump_.Quit();
    }

    // Hands the bytes over as one arrival; the result of the pass.
    int Pass(const std::string& bytes, bool first = false) {
        // The first arrival goes through TransportReady, which also handles bytes that are already
        // waiting; later ones go through Consume. Bytes the client could not use yet stay in the
        // input buffer and are joined by those of the next call.
        int result = 0;
        EXPECT_TRUE(pump_.TryRunSync([&] {
            transport_.Add(bytes);
            result = first ? protocol_->TransportReady(&transport_)
                           : protocol_->Consume(transport_.input, transport_.output);
        }));
        return result;
    }
    void Connect() {
        ASSERT_EQ(Pass(ServerGreeting(), true), 0);
        // The empty task comes after whatever the handshake posted. The output and the frame count
        // are cleared after it, so a test sees just what it caused itself.
        ASSERT_TRUE(pump_.TryRunSync([] {}));
        transport_.TakeOutput();
        frames_ = 0;
    }
    // Runs what is queued on the pump, then returns what the client sent.
    std::string Sent() {
        EXPECT_TRUE(pump_.TryRunSync([] {}));
        std::string bytes;
        EXPECT_TRUE(pump_.TryRunSync([&] { bytes = transport_.TakeOutput(); }));
        return bytes;
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    MessagePumpLibevent pump_{logger_->GetComponent("test")};
    testing::VncBufferTransport transport_;
    std::unique_ptr<VNCProtocol> protocol_ = std::make_unique<VNCProtocol>(logger_->GetComponent("test"));
    std::atomic<int> frames_{0};
};

// The version line has 12 bytes. The first 2 have to stay in the input buffer, since the client
// can tell nothing from them; with the other 10 the line is complete, is taken out whole and is
// answered once.
TEST_F(VncProtocolPassTest, AVersionInTwoArrivalsIsHandledWhenComplete) {
    ASSERT_EQ(Pass("RF", true), 0);
    EXPECT_EQ(evbuffer_get_length(transport_.input), 2u);
    ASSERT_EQ(Pass("B 003.008\n"), 0);
    EXPECT_EQ(evbuffer_get_length(transport_.input), 0u);
    EXPECT_EQ(Sent(), "RFB 003.008\n");
}

// The list of changed rectangles takes 256 entries that cannot be merged, as VncDirtyRectsTest
// shows. 300 entries overrun it once, which gives one frame during the pass and one for the rest
// at its end.
TEST_F(VncProtocolPassTest, ThreeHundredSeparatePixelsInOnePassGiveTwoFrames) {
    Connect();
    std::vector<std::string> pixels;
    // Even coordinates leave a gap of one pixel between neighbours, so no two of them merge. Pixel
    // 33 lies at (2, 2) and pixel 299 at (22, 18), well inside the 64 x 32 picture.
    for (uint16_t i = 0; i < 300; ++i) pixels.push_back(RawRectangle(uint16_t(i % 32 * 2), uint16_t(i / 32 * 2), 1, 1));
    ASSERT_EQ(Pass(Update(pixels)), 0);
    EXPECT_EQ(frames_, 2);
}

// A row of 20 x 1 added to a band above it costs nothing extra: 20 + 20 pixels are exactly the
// union of 20 x 2. The list therefore stays at one entry through the 32 rows, and the pass ends
// with one frame.
TEST_F(VncProtocolPassTest, TheRowsOfOneBandGiveOneFrame) {
    Connect();
    std::vector<std::string> rows;
    for (uint16_t y = 0; y < 32; ++y) rows.push_back(RawRectangle(4, y, 20, 1));
    ASSERT_EQ(Pass(Update(rows)), 0);
    EXPECT_EQ(frames_, 1);
}

// Two rectangles become one when the area of their union is no larger than the sum of their areas.
// Two touching rows give 20 against 20 and merge. The pixels at (0, 0) and (5, 5) give 36 against
// 2 and stay apart, and so do the two rows with a gap between them, with 30 against 20.
TEST(VncDirtyRectsTest, MergesWhileTheUnionCostsNoMoreThanItAdds) {
    struct Case {
        std::vector<Rect> added;
        size_t entries;
    };
    const Case cases[] = {
        {{{0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 1}}, 1},  // the rows of one band
        {{{0, 0, 1, 1}, {5, 5, 1, 1}}, 2},                   // apart: the union would be larger
        {{{0, 0, 10, 10}, {2, 2, 3, 3}}, 1},                 // inside
        {{{0, 0, 10, 1}, {20, 0, 10, 1}}, 2},
    };
    for (const Case& c : cases) {
        VncDirtyRects list;
        for (const Rect& rect : c.added) EXPECT_FALSE(list.Add(rect));
        EXPECT_EQ(list.count(), c.entries);
    }
    VncDirtyRects full;
    // Pixels three columns apart do not merge, since a union of 4 is more than 2, so this fills
    // the list. The next rectangle finds it full: Add answers true, and a single entry remains.
    for (int i = 0; i < 256; ++i) EXPECT_FALSE(full.Add({i * 3, 0, 1, 1}));
    EXPECT_TRUE(full.Add({1000, 0, 1, 1}));
    EXPECT_EQ(full.count(), 1u);
}

// Type 4, the down flag, two bytes of padding and the keysym, 8 bytes in all. The braces matter:
// `{4, char(down)}` is a list of two characters, whereas parentheses would make four copies of
// one.
std::string KeyEvent(bool down, uint32_t keysym) { return std::string{4, char(down)} + std::string(2, '\0') + U32(keysym); }
// Type 5, the mask of the buttons held, then the position, 6 bytes in all. The mask gives the
// state of the buttons and not a change, so a release is a mask without that button's bit.
std::string PointerEvent(uint8_t mask, uint16_t x, uint16_t y) { return std::string{5, char(mask)} + U16(x) + U16(y); }

// A line feed, 10, goes out as Return, 0xff0d. While Shift is held the letter 0x61 is sent as
// 0x41, and after Shift's release it is 0x61 again. The Shift events are sent too, around the
// letter.
TEST_F(VncProtocolPassTest, KeysAreRemappedAndShiftedCharactersSentUpperCase) {
    Connect();
    protocol_->SendKey(10, kClick);
    EXPECT_EQ(Sent(), KeyEvent(true, 0xff0d) + KeyEvent(false, 0xff0d));
    protocol_->SendKey(kShiftL, kPress);
    protocol_->SendKey(0x61, kClick);
    protocol_->SendKey(kShiftL, kRelease);
    protocol_->SendKey(0x61, kPress);
    EXPECT_EQ(Sent(), KeyEvent(true, 0xffe1) + KeyEvent(true, 0x41) + KeyEvent(false, 0x41) + KeyEvent(false, 0xffe1) +
                          KeyEvent(true, 0x61));
}

// The lock state alone changes the letters' case; no key event is sent for Caps Lock. The case is
// chosen at the moment of an event, so a letter pressed as 0x42 is released as 0x62 once the lock
// is off.
TEST_F(VncProtocolPassTest, CapsLockFromTheLockStateSendsCharactersUpperCase) {
    Connect();
    protocol_->SyncKeyLockStates(0x1, 0x1);
    protocol_->SendKey(0x62, kPress);
    protocol_->SyncKeyLockStates(0x1, 0x0);
    protocol_->SendKey(0x62, kRelease);
    EXPECT_EQ(Sent(), KeyEvent(true, 0x42) + KeyEvent(false, 0x62));
}

// The picture is 64 x 32, so the largest position is (63, 31). The wire has 16 bits for a
// coordinate, and 70000 would wrap to 4464 if it were not limited first. Fractions are cut off:
// 10.7 becomes 10.
TEST_F(VncProtocolPassTest, PositionsOutsideThePictureGoToItsNearestEdge) {
    Connect();
    struct Case {
        double x, y;
        uint16_t sentX, sentY;
    };
    for (const Case& c : {Case{-20, 5, 0, 5}, Case{70000, 40, 63, 31}, Case{10.7, -1, 10, 0}}) {
        const double position[2] = {c.x, c.y};
        protocol_->SendMouseEvent(position, 0);
        EXPECT_EQ(Sent(), PointerEvent(0, c.sentX, c.sentY)) << c.x << ", " << c.y;
    }
}

// A wheel step has no release of its own, so the client sends the button's bit, 0x8 or 0x10, and
// at once the mask without it. The left button stays held meanwhile, so its bit 0x1 is in these
// masks as well: 0x9 and then 0x1.
TEST_F(VncProtocolPassTest, TheWheelSendsItsButtonThenReleasesIt) {
    Connect();
    const double position[2] = {3, 4};
    protocol_->SendMouseEvent(position, 0x1 | 0x4);  // left down
    protocol_->SendMouseEvent(position, 0x20);
    protocol_->SendMouseEvent(position, 0x40);
    EXPECT_EQ(Sent(), PointerEvent(0x1, 3, 4) + PointerEvent(0x9, 3, 4) + PointerEvent(0x1, 3, 4) +
                          PointerEvent(0x11, 3, 4) + PointerEvent(0x1, 3, 4));
}

TEST_F(VncProtocolPassTest, ATaskPostedJustBeforeTheClientGoesRunsNothing) {
    Connect();
    std::atomic<bool> release{false};
    // Keeps the pump busy, so that the calls below are queued and cannot start before the client
    // is gone.
    pump_.RunAsync([&] {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    protocol_->SendKey(0x61, kClick);
    protocol_->SetCapturedDisplay("");
    // Destroyed on this thread while its tasks still wait behind the sleeping one. They have to be
    // dropped: if one ran, it would use a destroyed client. The pump is released after this and
    // not before.
    protocol_.reset();
    release = true;
    // Queued behind the dropped tasks, so when it returns their turn has passed and the output can
    // be judged.
    ASSERT_TRUE(pump_.TryRunSync([] {}));
    std::string sent;
    ASSERT_TRUE(pump_.TryRunSync([&] { sent = transport_.TakeOutput(); }));
    EXPECT_EQ(sent, "");
}

TEST_F(VncProtocolPassTest, AServerThatIsNotAppleHasNoDisplaysAndIsAWindowsKind) {
    Connect();
    EXPECT_TRUE(protocol_->GetDisplays().empty());
    const _RDRemoteServerInfo info = protocol_->GetRemoteServerInfo();
    // The first field is 1 here and 2 for the Apple server further down, and the last, the
    // capability bits, is zero where the Apple server has some.
    EXPECT_EQ(info, (_RDRemoteServerInfo{1, 2, 0, 0, 0}));
}

// --- Against Xvnc ---

std::string ClipboardOf(const std::string& display) {
    // A failed xclip gives an empty string, the same as an empty clipboard. Callers poll, so that
    // simply means not yet.
    const auto result = RunProgram({"xclip", "-o", "-selection", "clipboard", "-display", display});
    return result && result->exitCode == 0 ? result->output : "";
}

std::string PasswordFile(const ScopedTempDir& folder, const std::string& password) {
    // With -f the tool works as a filter: the password goes in on standard input and the contents
    // of a password file come out. An empty path tells the caller that this failed. The file lives
    // in `folder`, which has to outlast the server that reads it.
    const auto file = RunProgram({"vncpasswd", "-f"}, password + "\n" + password + "\n");
    if (!file || file->exitCode != 0) return "";
    return folder.WriteFile("passwd", file->output);
}

// The X window on a server's display, with the input it reports.
class InputWindow : public testing::XInputWindow {
public:
    explicit InputWindow(const std::string& display)
        : XInputWindow(display, VOPA_SYSTEM_PYTHON3, VOPA_X_INPUT_WINDOW) {}
};

class VncProtocolXvncTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The client's debug log is printed for a failed test alone. There is no client to ask
        // when the server did not start.
        if (!HasFailure() || !run_) return;
        for (const auto& text : run_->sink->texts()) std::cerr << "log: " << text << "\n";
    }
    void StartServer(std::vector<std::string> options = {}) {
        server_ = std::make_unique<XvncServer>(64, 48, std::move(options));
        ASSERT_TRUE(server_->started()) << "Xvnc (tigervnc-standalone-server) did not start";
        // Created but not started, so that a test can still set credentials and a host name before
        // Connect().
        run_ = std::make_unique<VncProtocolRun>(server_->port());
        run_->protocol->SetColorDepth(3);
    }
    void Connect() {
        run_->Start();
        ASSERT_TRUE(run_->WaitForConnected()) << "no ServerInit";
    }

    // Declared ahead of the client, so the client is torn down first, while its server still runs.
    std::unique_ptr<XvncServer> server_;
    std::unique_ptr<VncProtocolRun> run_;
};

// Red, green, blue of every pixel of the storage, in screenshot order.
std::string RgbOf(const BitmapBuffer& frame) {
    std::string rgb;
    // A frame without storage, or without an ARGB plane, gives an empty string, which matches no
    // screenshot.
    ARGB8Buffer* plane = frame.storage() ? frame.storage()->GetARGB8() : nullptr;
    if (!plane) return rgb;
    for (int32_t y = 0; y < frame.rect.height; ++y) {
        // Rows are found by the stride, since a storage may pad them. The bytes of a pixel lie as
        // blue, green, red, alpha, so they are taken in the order 2, 1, 0.
        const uint8_t* row = plane->Data() + plane->Stride() * y;
        for (int32_t x = 0; x < frame.rect.width; ++x) rgb += {char(row[x * 4 + 2]), char(row[x * 4 + 1]), char(row[x * 4])};
    }
    return rgb;
}

std::string RgbOfScreenshot(const std::string& rgba) {
    std::string rgb;
    // Drops the fourth byte of a pixel. The bound `i + 3` leaves out a pixel that is cut short at
    // the end.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb += rgba.substr(i, 3);
    return rgb;
}

TEST_F(VncProtocolXvncTest, VncAuthenticationThenTheServersPictureInTheFactorysStorage) {
    const ScopedTempDir folder;
    const std::string passwords = PasswordFile(folder, "right-pw");
    ASSERT_FALSE(passwords.empty()) << "vncpasswd (tigervnc-tools) is missing";
    StartServer({"-SecurityTypes", "VncAuth", "-PasswordFile", passwords});
    // Three different channel values, so that a mix-up of red and blue shows. The colour is set
    // before the client connects and is part of the first picture already.
    ASSERT_EQ(testing::RunOnDisplay(server_->display(), {"xsetroot", "-solid", "#3366cc"}), 0);
    ASSERT_TRUE(run_->protocol->SetCredentials("", "right-pw"));
    Connect();
    const std::string screen = RgbOfScreenshot(testing::Screenshot(server_->display()));
    // Without this check an empty screenshot would equal the empty string of a missing frame, and
    // the comparison below would pass with no picture.
    ASSERT_EQ(screen.size(), 64u * 48u * 3u);
    ASSERT_TRUE(platform::testing::WaitFor([&] { return RgbOf(run_->lastFrame()) == screen; }, 10s))
        << "the decoded picture is the server's";
    std::lock_guard lock(run_->factory->mutex);
    ASSERT_FALSE(run_->factory->made.empty());
    // The client decodes straight into the storage the factory made last; a frame in any other
    // memory would fail here.
    EXPECT_EQ(run_->lastFrame().storage(), run_->factory->made.back());
}

TEST_F(VncProtocolXvncTest, AWrongPasswordIsReportedOnce) {
    const ScopedTempDir folder;
    const std::string passwords = PasswordFile(folder, "right-pw");
    ASSERT_FALSE(passwords.empty()) << "vncpasswd (tigervnc-tools) is missing";
    StartServer({"-SecurityTypes", "VncAuth", "-PasswordFile", passwords});
    ASSERT_TRUE(run_->protocol->SetCredentials("", "wrong-pw"));
    run_->Start();
    EXPECT_EQ(run_->callbacks.WaitFor("error"), "error 1.0 ''");
    // The callbacks are counted after the session has ended, because a second report would come
    // with the end of the connection, after the first.
    ASSERT_TRUE(platform::testing::WaitFor([&] { return run_->manager->GetState() == kSessionEnded; }));
    EXPECT_EQ(run_->callbacks.lines().size(), 1u);
}

TEST_F(VncProtocolXvncTest, KeysArriveAsTheirKeysymsAtAWindowOnTheServersDisplay) {
    StartServer();
    // The window has to be there before input is sent, or the server's events would go to nobody.
    InputWindow window(server_->display());
    ASSERT_TRUE(window.Ready()) << "python3-xlib window";
    Connect();
    VNCProtocol& protocol = *run_->protocol;
    protocol.SendKey(0x61, kClick);
    protocol.SendKey(kShiftL, kPress);
    protocol.SendKey(0x62, kClick);
    protocol.SendKey(kShiftL, kRelease);
    protocol.SendKey(10, kClick);
    protocol.SendKey(0x200ff1b, kClick);  // Escape
    // Escape is the last key sent and input arrives in order, so its release means that the others
    // are in `lines`. The window reports other events as well, which the loop below leaves out.
    ASSERT_TRUE(window.WaitFor("release 0xff1b"));
    const std::vector<std::string> expected = {"press 0x61",   "release 0x61",   "press 0xffe1",
                                               "press 0x42",   "release 0x42",   "release 0xffe1",
                                               "press 0xff0d", "release 0xff0d", "press 0xff1b",
                                               "release 0xff1b"};
    std::vector<std::string> keys;
    for (const std::string& line : window.lines)
        if (line.rfind("press", 0) == 0 || line.rfind("release", 0) == 0) keys.push_back(line);
    EXPECT_EQ(keys, expected);
}

TEST_F(VncProtocolXvncTest, PointerMovesButtonsAndTheWheelArriveAtTheWindow) {
    StartServer();
    InputWindow window(server_->display());
    ASSERT_TRUE(window.Ready()) << "python3-xlib window";
    Connect();
    VNCProtocol& protocol = *run_->protocol;
    const double at[2] = {30, 20};
    protocol.SendMouseEvent(at, 0);
    // Seeing the motion first puts the pointer inside the window, so that the buttons that follow
    // are reported by it.
    ASSERT_TRUE(window.WaitFor("motion 30 20"));
    // Bit 0x1 is a press and 0x2 a release, while 0x4 stands for the left button and 0x8 for the
    // right. X numbers them 1 and 3, and the wheel's two directions, 0x20 and 0x40, arrive as
    // buttons 4 and 5.
    protocol.SendMouseEvent(at, 0x1 | 0x4);
    protocol.SendMouseEvent(at, 0x2 | 0x4);
    protocol.SendMouseEvent(at, 0x1 | 0x8);
    protocol.SendMouseEvent(at, 0x2 | 0x8);
    protocol.SendMouseEvent(at, 0x20);
    protocol.SendMouseEvent(at, 0x40);
    // Outside the picture, so it arrives as x 0. Being the last event sent, it also shows that the
    // buttons before it have arrived.
    const double left[2] = {-20, 20};
    protocol.SendMouseEvent(left, 0);
    ASSERT_TRUE(window.WaitFor("motion 0 20"));
    std::vector<std::string> buttons;
    for (const std::string& line : window.lines)
        if (line.rfind("button", 0) == 0) buttons.push_back(line);
    EXPECT_EQ(buttons, (std::vector<std::string>{"button_press 1 30 20", "button_release 1 30 20",
                                                 "button_press 3 30 20", "button_release 3 30 20",
                                                 "button_press 4 30 20", "button_release 4 30 20",
                                                 "button_press 5 30 20", "button_release 5 30 20"}));
}

TEST_F(VncProtocolXvncTest, CutTextGoesBothWays) {
    StartServer();
    Connect();
    const auto set = RunProgram({"xclip", "-selection", "clipboard", "-display", server_->display()}, "from the server");
    ASSERT_TRUE(set && set->exitCode == 0) << "xclip could not set the clipboard";
    // Cut text from the server is announced and kept; its contents are handed over when
    // RequestRemoteData asks for them.
    ASSERT_EQ(run_->callbacks.WaitFor("clipboard available"), "clipboard available 1");
    run_->protocol->RequestRemoteData(1);
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard data"), "clipboard data 1 from the server");

    run_->protocol->NotifyLocalDataAvailable(1);
    // In the other direction the client asks for the text as soon as it hears of it, and sends it
    // to the server once SendLocalData delivers it.
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard requested"), "clipboard requested 1");
    auto data = std::make_shared<DataBuffer>();
    const std::string text = "from the client";
    ASSERT_TRUE(data->Assign(text.data(), text.size()));
    run_->protocol->SendLocalData(data, 1);
    EXPECT_TRUE(platform::testing::WaitFor([&] { return ClipboardOf(server_->display()) == text; }));
}

// A CA of the test's own and a certificate for "localhost" from it, as files.
struct TestCertificates {
    TestCertificates() {
        // Needed no longer than this constructor: the certificate and the key live on in the
        // files, which go away with `folder`.
        const transport::testing::TestIdentity server = pki.Issue("localhost");
        caFile = folder.WriteFile("ca.pem", pki.ca().CertificatePem());
        certificateFile = folder.WriteFile("server.pem", server.CertificatePem());
        keyFile = folder.WriteFile("server.key", server.KeyPem());
    }
    transport::testing::TestPki pki;
    ScopedTempDir folder;
    std::string caFile, certificateFile, keyFile;
};

// `hostName` is what the client expects in the certificate, whatever address it connects to.
// `connects` tells which half of the test applies.
struct TlsCase {
    const char* securityType;
    const char* password;
    const char* hostName;
    bool connects;
};

class VncProtocolXvncTlsTest : public VncProtocolXvncTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(VncProtocolXvncTlsTest, ConnectsThroughTls) {
    const TlsCase& c = GetParam();
    const TestCertificates certificates;
    // Points the default trust file at the test's own CA for the length of the test, so that a
    // certificate from it can be accepted. It is set before the client starts.
    platform::testing::ScopedEnvironment trust{"SSL_CERT_FILE", certificates.caFile};
    const ScopedTempDir folder;
    const std::string passwords = PasswordFile(folder, "right-pw");
    ASSERT_FALSE(passwords.empty()) << "vncpasswd (tigervnc-tools) is missing";
    // With a certificate at hand TigerVNC takes a certificate suite for
    // anonymous TLS too, when the client offers one.
    StartServer({"-SecurityTypes", c.securityType, "-PasswordFile", passwords, "-X509Cert",
                 certificates.certificateFile, "-X509Key", certificates.keyFile});
    ASSERT_TRUE(run_->protocol->SetCredentials("", c.password));
    run_->protocol->SetHostName(c.hostName);
    run_->Start();
    if (c.connects) {
        ASSERT_TRUE(run_->WaitForConnected());
        // A frame needs traffic both ways through TLS: the client's request for an update and the
        // server's answer.
        EXPECT_TRUE(platform::testing::WaitFor([&] { return run_->frames > 0; })) << "a picture through TLS";
        const double at[2] = {1, 1};
        run_->protocol->SendMouseEvent(at, 0);
        // The server's cursor may come through; nothing else may.
        std::vector<std::string> others;
        const auto lines = run_->callbacks.lines();
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(others),
                     [](const std::string& line) { return line.rfind("pointer ", 0) != 0; });
        // The message is evaluated on failure alone, when the list has a first element; front() of
        // an empty list would not be allowed.
        EXPECT_TRUE(others.empty()) << others.front();
        return;
    }
    EXPECT_FALSE(run_->callbacks.WaitFor("error").empty());
    // As the session does on an error.
    run_->manager->Disconnect();
    ASSERT_TRUE(platform::testing::WaitFor([&] { return run_->manager->GetState() == kSessionEnded; }));
    // The TLS layer's end after the refusal reports nothing more.
    EXPECT_EQ(run_->callbacks.lines().size(), 1u) << run_->callbacks.lines().back();
}

// The two refusals come at different depths. A wrong password is refused by VNC authentication
// inside a working TLS connection, while the wrong host name fails on the certificate, which was
// issued for "localhost".
INSTANTIATE_TEST_SUITE_P(
    SecurityTypes, VncProtocolXvncTlsTest,
    ::testing::Values(TlsCase{"TLSVnc", "right-pw", "localhost", true}, TlsCase{"TLSNone", "", "localhost", true},
                      TlsCase{"X509Vnc", "right-pw", "localhost", true},
                      TlsCase{"TLSVnc", "wrong-pw", "localhost", false},
                      TlsCase{"X509None", "", "not-localhost", false}));

}  // namespace
}  // namespace vopa

namespace vopa {
namespace {

using testing::PythonRfbServer;
using testing::VncProtocolRun;

// --- Against our server speaking as an Apple one ---

class VncProtocolAppleTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!HasFailure()) return;
        // Both sides are printed, the client's log and the events the server saw, as either can
        // explain a missing line.
        if (run_) for (const auto& text : run_->sink->texts()) std::cerr << "log: " << text << "\n";
        if (server_) for (const auto& line : server_->lines) std::cerr << "server: " << line << "\n";
    }
    void Connect(std::vector<std::string> options, const std::string& user = "", const std::string& password = "") {
        // The version 3.889 makes the client treat the server as an Apple one. The options of the
        // test follow it.
        options.insert(options.begin(), {"--version", "3.889"});
        server_ = std::make_unique<PythonRfbServer>(options);
        ASSERT_TRUE(server_->Ready());
        run_ = std::make_unique<VncProtocolRun>(server_->port());
        ASSERT_TRUE(run_->protocol->SetCredentials(user, password));
        run_->Start();
        ASSERT_TRUE(run_->WaitForConnected());
    }
    // The server's event lines of `kind` that came before `last` (included).
    std::vector<std::string> Events(const std::string& kind, const std::string& last) {
        const auto& lines = server_->lines;
        // An earlier wait may have read the line already, as in the ARD key test, so the lines at
        // hand are searched before waiting. `last` has to match a whole line, `kind` just a part
        // of one.
        if (std::find(lines.begin(), lines.end(), last) == lines.end())
            EXPECT_TRUE(server_->WaitForLine(last)) << last;
        std::vector<std::string> found;
        for (const std::string& line : server_->lines)
            if (line.find(kind) != std::string::npos) found.push_back(line);
        return found;
    }

    std::unique_ptr<PythonRfbServer> server_;
    std::unique_ptr<VncProtocolRun> run_;
};

std::string Message(int type, const std::string& hex) {
    // Compared as text, so spaces and order have to be exactly the server's. `hex` leaves out the
    // type byte: a pointer event with button 1 at (30, 20) is "01001e0014".
    return "{\"event\": \"message\", \"type\": " + std::to_string(type) + ", \"bytes\": \"" + hex + "\"}";
}

TEST_F(VncProtocolAppleTest, ARightClickIsControlWithTheLeftButton) {
    Connect({"--script", "displays:1=64x32"});
    // Waits until the client knows the displays, so that the click meets a settled picture.
    ASSERT_FALSE(run_->callbacks.WaitFor("displays").empty());
    const double at[2] = {30, 20};
    run_->protocol->SendMouseEvent(at, 0x1 | 0x8);
    run_->protocol->SendMouseEvent(at, 0x2 | 0x8);
    const std::string release = Message(5, "00001e0014");
    const std::vector<std::string> input = Events("\"type\": ", release);
    // The client also sends messages that are not input, so key events, type 4, and pointer
    // events, type 5, are picked out. The order checked is Control down, left button down, Control
    // up, button up: Control is held for the press alone.
    std::vector<std::string> keysAndPointer;
    for (const std::string& line : input)
        if (line.find("\"type\": 4,") != std::string::npos || line.find("\"type\": 5,") != std::string::npos)
            keysAndPointer.push_back(line);
    EXPECT_EQ(keysAndPointer, (std::vector<std::string>{Message(4, "0100000000ffe3"), Message(5, "01001e0014"),
                                                        Message(4, "0000000000ffe3"), release}));
}

TEST_F(VncProtocolAppleTest, AltIsOptionAndALockAskedBeforehandIsSentAtServerInit) {
    server_ = std::make_unique<PythonRfbServer>(
        std::vector<std::string>{"--version", "3.889", "--script", "displays:1=64x32"});
    ASSERT_TRUE(server_->Ready());
    run_ = std::make_unique<VncProtocolRun>(server_->port());
    // Asked before there is a connection, so the client has to remember it until ServerInit. This
    // is why the test does not use Connect(), which would start the session at once.
    run_->protocol->LockScreen(true);
    run_->Start();
    ASSERT_TRUE(run_->WaitForConnected());
    EXPECT_TRUE(server_->WaitForLine("{\"event\": \"lock_screen\", \"lock\": true, \"text\": \"\"}"));
    // The keysyms of the left and right Alt, 0xffe9 and 0xffea, go out as those of Meta, 0xffe7
    // and 0xffe8. The release of the right one is sent although it was never pressed.
    run_->protocol->SendKey(0x200ffe9, kRDKeyPress);
    run_->protocol->SendKey(0x200ffea, kRDKeyRelease);
    EXPECT_TRUE(server_->WaitForLine(Message(4, "0100000000ffe7")));
    EXPECT_TRUE(server_->WaitForLine(Message(4, "0000000000ffe8")));
}

TEST_F(VncProtocolAppleTest, DisplayInformationGivesTheDisplaysAndTheirSelection) {
    Connect({"--script", "displays:1=40x32,a2=24x32"});
    ASSERT_FALSE(run_->callbacks.WaitFor("displays").empty());
    const std::vector<MonitorInfo> displays = run_->protocol->GetDisplays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].ID, "1");
    EXPECT_EQ(displays[0].Size, (Size{40, 32}));
    EXPECT_EQ(displays[1].ID, "a2");
    EXPECT_EQ(displays[1].Size, (Size{24, 32}));
    EXPECT_EQ(run_->protocol->GetRemoteServerInfo(), (_RDRemoteServerInfo{2, 2, 1, 0, 0x1c}));

    run_->protocol->SetCapturedDisplay("a2");
    // A display's id is the hexadecimal text of a number that travels in four bytes, low byte
    // first: "a2" becomes a2 00 00 00.
    ASSERT_TRUE(server_->WaitForLine(Message(13, "000000a2000000")));
    EXPECT_EQ(run_->protocol->GetSelectedDisplayId(), "a2");
    // No display has this id, so the four bytes are sent as ff and the selected id becomes empty.
    run_->protocol->SetCapturedDisplay("77");
    ASSERT_TRUE(server_->WaitForLine(Message(13, "000000ffffffff")));
    EXPECT_EQ(run_->protocol->GetSelectedDisplayId(), "");
}

TEST_F(VncProtocolAppleTest, PasteboardTextAndRtfGoBothWays) {
    Connect({"--script", "displays:1=64x32", "pasteboard:public.utf8-plain-text=hello;public.rtf={\\rtf1 hi}",
             "pasteboard:com.example.other=x;com.example.more=y"});
    // Unlike cut text, a pasteboard is handed over without being asked for, as one datum for a
    // type the client takes: 1 for plain text, 4 for RTF.
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard data 1"), "clipboard data 1 hello");
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard data 4"), "clipboard data 4 {\\rtf1 hi}");
    // Nothing this client takes: one empty datum.
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard data 0"), "clipboard data 0 ");

    auto text = std::make_shared<DataBuffer>();
    ASSERT_TRUE(text->Assign("from the client", 15));
    run_->protocol->SendLocalData(text, 1);
    EXPECT_TRUE(server_->WaitForLine("\"items\": [[\"public.utf8-plain-text\", \"from the client\"]]"));
    auto rtf = std::make_shared<DataBuffer>();
    ASSERT_TRUE(rtf->Assign("{\\rtf1 x}", 9));
    run_->protocol->SendLocalData(rtf, 4);
    // The server prints JSON, which doubles the backslash, and the literal here doubles it again.
    // A part of the line is enough for this wait.
    EXPECT_TRUE(server_->WaitForLine("\"items\": [[\"public.rtf\", \"{\\\\rtf1 x}\"]]"));

    // Three types are offered at once, and the client asks for one of them, 8.
    run_->protocol->NotifyLocalDataAvailable(1 | 4 | 8);
    EXPECT_EQ(run_->callbacks.WaitFor("clipboard requested"), "clipboard requested 8");
    run_->protocol->RequestRemoteData(1);
    EXPECT_TRUE(server_->WaitForLine("\"type\": 11,"));
}

std::string ArdKey(bool down, uint32_t keysym, uint32_t key) {
    // The server prints numbers in decimal: 0xffe1 appears as 65505 and key 0x38 as 56. The flag
    // goes through int and prints as 1 or 0.
    return "{\"event\": \"ard_key\", \"down\": " + std::to_string(int(down)) + ", \"keysym\": " + std::to_string(keysym) +
           ", \"key\": " + std::to_string(key) + "}";
}

TEST_F(VncProtocolAppleTest, ArdKeysOfTheUsLayoutCarryApplesKeyNumbers) {
    Connect({"--security", "ard", "--user", "ann", "--password", "pw", "--script", "displays:1=64x32"}, "ann", "pw");
    // These are the bits 0x1c seen without ARD security, and 0x2 on top.
    EXPECT_EQ(run_->protocol->GetRemoteServerInfo().capabilityBits, 0x1eu);
    run_->protocol->SetKeyboardLayout(0);
    run_->protocol->SendKey(0x41, kRDKeyPress | kRDKeyRelease);  // A: Shift and the A key
    run_->protocol->SendKey(0xC0, kRDKeyPress);                  // À: Option-` then Shift-A
    run_->protocol->SendKey(0x7A, kRDKeyRelease);                // a release alone sends nothing
    run_->protocol->SendKey(0x200ff1b, kRDKeyPress | kRDKeyRelease);  // Escape goes as a keysym
    // Escape is sent last and as an ordinary key event, so once it is here the ARD keys before it
    // have arrived.
    ASSERT_TRUE(server_->WaitForLine(Message(4, "0000000000ff1b")));
    const std::vector<std::string> keys = Events("ard_key", Message(4, "0000000000ff1b"));
    // One press sends the whole chord, down and up, which is why a release has nothing left to
    // send. For 0xC0 Shift goes down before Option comes up, and both strokes, key 0x32 and then
    // key 0x00, carry the keysym of the finished character.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        ArdKey(true, 0xffe1, 0x38), ArdKey(true, 0x41, 0x00), ArdKey(false, 0x41, 0x00),
                        ArdKey(false, 0xffe1, 0x38),
                        ArdKey(true, 0xffe7, 0x3a), ArdKey(true, 0xc0, 0x32), ArdKey(false, 0xc0, 0x32),
                        ArdKey(true, 0xffe1, 0x38), ArdKey(false, 0xffe7, 0x3a), ArdKey(true, 0xc0, 0x00),
                        ArdKey(false, 0xc0, 0x00), ArdKey(false, 0xffe1, 0x38)}));
}

}  // namespace
}  // namespace vopa
