// The RFB core against servers we did not write (TigerVNC's Xvnc, x11vnc)
// and against our Python server for what they do not speak. Every server
// runs on 127.0.0.1; a missing program fails the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/heap_bytes.h"
#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "protocol/testing/python_rfb_server.h"
#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_security.h"
#include "protocol/vnc/vnc_socket_driver.h"
#include "transport/testing/test_pki.h"

namespace vopa::testing {
namespace {

// The RFB servers these tests run on 127.0.0.1: TigerVNC's Xvnc, x11vnc on
// Xvfb, and our Python server for what neither speaks. Each is stopped when
// its object goes.

using platform::testing::LineProcess;

// A server program with its output dropped. Stopping asks it to end and
// kills it when it has not ended within three seconds (x11vnc may hang in
// its clean-up).
class ServerProcess {
public:
    // Takes the strings by value because posix_spawn wants writable char pointers, and these point
    // into the strings until the call is over. The first one must be the program's path, as
    // posix_spawn does not search PATH.
    explicit ServerProcess(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads end of file at once instead of taking input from the terminal of the
        // test run.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // After a failed spawn the pid has no defined value; -1 is what started() and Stop() take
        // as "no process".
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() { Stop(); }
    // Two copies would hold the same pid, and both would signal it and wait for it.
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Tells that the program was spawned, not that it still runs: the pid is kept until Stop(),
    // even if the program has ended by itself.
    bool started() const { return pid_ > 0; }

    // May be called again: the pid is -1 after the first call, so a pid the system has since given
    // to another process is never signalled.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // With WNOHANG waitpid gives 0 while the child runs. Its pid, once it has ended and been
        // reaped, or -1 on an error, ends the loop.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // SIGKILL cannot be caught, so the blocking wait after it comes back, and it
                // leaves no zombie behind.
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// An X display number that no server on this machine holds now.
inline int FreeDisplayNumber() {
    // Starts between 40 and 439 by process id, so that test programs running side by side mostly
    // look at different numbers: pid 1234 starts at 40 + 34 = 74.
    for (int display = 40 + getpid() % 400;; ++display) {
        const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
        const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(display);
        // Either file marks the number as taken, as a server may have left only one of them
        // behind.
        if (access(lock.c_str(), F_OK) != 0 && access(socketPath.c_str(), F_OK) != 0) return display;
    }
}

// An X server makes this socket when it starts to listen, so the file stands for a display that is
// up; no connection is tried.
inline bool DisplayUp(int display) {
    return access(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), F_OK) == 0;
}

// TigerVNC's X server with its own display, listening on 127.0.0.1.
class XvncServer {
public:
    static constexpr const char* kProgram = "/usr/bin/Xvnc";

    explicit XvncServer(std::vector<std::string> options, int width = 320, int height = 240)
        : display_(FreeDisplayNumber()), port_(FreeLoopbackPort()) {
        // "-nolisten tcp" concerns the X protocol only; the RFB port is still opened, on the
        // loopback address.
        std::vector<std::string> arguments = {kProgram, ":" + std::to_string(display_), "-rfbport",
                                              std::to_string(port_), "-localhost", "-interface", "127.0.0.1",
                                              "-geometry", std::to_string(width) + "x" + std::to_string(height),
                                              "-depth", "24", "-desktop", "vopa test", "-nolisten", "tcp"};
        // The security types and their files differ from test to test, so they come from the
        // caller, after the fixed options.
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Without the program process_ stays null and Ready() gives false, so the test stops at
        // its own message naming the package.
        if (access(kProgram, X_OK) == 0) process_ = std::make_unique<ServerProcess>(arguments);
    }

    // False when the program is missing or did not come up within 10 seconds.
    bool Ready() const {
        // The checks before the wait let a missing program fail at once instead of after the full
        // waiting time.
        return process_ && process_->started() && platform::testing::WaitFor([this] { return DisplayUp(display_); });
    }
    uint16_t port() const { return port_; }
    // In the form X programs take after "-display", such as ":74".
    std::string display() const { return ":" + std::to_string(display_); }

private:
    int display_;
    uint16_t port_;
    std::unique_ptr<ServerProcess> process_;
};

// x11vnc sharing an Xvfb display.
class X11vncServer {
public:
    // Starts the two programs in order, as x11vnc needs the display when it starts. Every early
    // return leaves x11vnc_ null, which is what Ready() looks at.
    X11vncServer(int width = 200, int height = 100) : display_(FreeDisplayNumber()), port_(FreeLoopbackPort()) {
        const std::string display = ":" + std::to_string(display_);
        // Both programs are looked for before either is started, so no Xvfb is started for an
        // x11vnc that is not there.
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/x11vnc", X_OK) != 0) return;
        xvfb_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", display, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp"});
        if (!platform::testing::WaitFor([this] { return DisplayUp(display_); })) return;
        // Without "-forever" x11vnc would end when its first client leaves.
        x11vnc_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "/usr/bin/x11vnc", "-display", display, "-rfbport", std::to_string(port_), "-localhost", "-nopw",
            "-forever", "-shared", "-quiet", "-desktop", "x11vnc test"});
    }
    ~X11vncServer() {
        // x11vnc first, while its display is still there.
        x11vnc_.reset();
        xvfb_.reset();
    }

    // Does not wait: the constructor has already waited for the display, and this only tells
    // whether it got as far as spawning x11vnc.
    bool Ready() const { return x11vnc_ && x11vnc_->started(); }
    uint16_t port() const { return port_; }

private:
    int display_;
    uint16_t port_;
    std::unique_ptr<ServerProcess> xvfb_;
    std::unique_ptr<ServerProcess> x11vnc_;
};



}  // namespace
}  // namespace vopa::testing

namespace vopa {
namespace {

using platform::testing::RunProgram;
using testing::PythonRfbServer;
using testing::VncSocketDriver;
using testing::VncTestConnection;
using testing::X11vncServer;
using testing::XvncServer;

// Tells how far the handshake came, not whether the connection still lives: a failure after
// ServerInit leaves the state at kVncConnected, as the test with the unknown message type shows.
bool Connected(const VncTestConnection& connection) { return connection.context.state == kVncConnected; }

TEST(VncXvncTest, HandshakeAndServerInitGiveTheDesktopsNameAndSize) {
    XvncServer server({"-SecurityTypes", "None"});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntilConnected());
    // The minor version of RFB 3.8, agreed on with Xvnc.
    EXPECT_EQ(connection.context.clientMinorVersion, 8);
    EXPECT_STREQ(connection.context.desktopName, "vopa test");
    EXPECT_EQ(connection.context.width, 320);
    EXPECT_EQ(connection.context.height, 240);
    EXPECT_EQ(connection.callbacks.serverInitDone, 1);
    // Exactly one framebuffer, at the origin and in the size ServerInit named.
    EXPECT_EQ(connection.callbacks.framebufferInits, (std::vector<testing::RecordedRect>{{0, 0, 320, 240}}));
    // The full update asked for at ServerInit comes and is decoded.
    EXPECT_TRUE(driver.RunUntil([&] { return !connection.callbacks.updatedRects.empty(); }));
    EXPECT_FALSE(driver.failed);
}

// Gives an empty string both for an empty clipboard and for a failing xclip, for instance while
// nobody owns the selection. The caller polls, so both mean "not there yet".
std::string ClipboardOf(const std::string& display) {
    const auto result = RunProgram({"xclip", "-o", "-selection", "clipboard", "-display", display});
    return result && result->exitCode == 0 ? result->output : "";
}

TEST(VncXvncTest, CutTextGoesBothWays) {
    XvncServer server({"-SecurityTypes", "None"});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntilConnected());

    // Set only after the handshake, so the text has to arrive as a message on the running
    // connection. The second argument is what xclip reads as its input.
    const auto set = RunProgram({"xclip", "-selection", "clipboard", "-display", server.display()}, "from the server");
    ASSERT_TRUE(set && set->exitCode == 0) << "xclip could not set the clipboard";
    ASSERT_TRUE(driver.RunUntil([&] { return !connection.callbacks.cutTexts.empty(); }));
    EXPECT_EQ(connection.callbacks.cutTexts.back(), "from the server");

    const std::string text = "from the client";
    ASSERT_EQ(vnc_send_client_cut_text(&connection.context, text.data(), text.size()), 1);
    ASSERT_TRUE(driver.Flush());
    // The inner predicate never holds, so RunUntil serves the connection for its full 20 ms
    // between two looks at the clipboard. Without it, anything the server sends in the meantime
    // would go unanswered.
    EXPECT_TRUE(platform::testing::WaitFor([&] {
        driver.RunUntil([] { return false; }, std::chrono::milliseconds(20));
        return ClipboardOf(server.display()) == text;
    }));
}

struct PasswordCase {
    const char* password;
    bool accepted;
};

class VncXvncPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(VncXvncPasswordTest, VncAuthenticationWithItsPassword) {
    // Declared before the server and so destroyed after it: the password file is there for as long
    // as Xvnc runs.
    const platform::testing::ScopedTempDir folder;
    // With "-f" vncpasswd reads the password from its input and writes the file's content to its
    // output, so no terminal is needed.
    const auto file = RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
    ASSERT_TRUE(file && file->exitCode == 0) << "vncpasswd (tigervnc-tools) is missing";
    const std::string passwordFile = folder.WriteFile("passwd", file->output);
    XvncServer server({"-SecurityTypes", "VncAuth", "-PasswordFile", passwordFile});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    // Set before connecting, because the handshake uses it. VNC authentication has no user name,
    // so that stays empty.
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", GetParam().password));
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    // The result is not checked here, since a refusal is the right outcome for one of the cases.
    driver.RunUntilConnected();
    EXPECT_EQ(Connected(connection), GetParam().accepted);
    EXPECT_EQ(connection.callbacks.errors,
              GetParam().accepted ? std::vector<int32_t>{} : std::vector<int32_t>{kVncErrorAuthFailed});
    // Holds for the refused case too: the type is chosen before the password is tried.
    EXPECT_EQ(connection.context.securityType, kVncSecVncAuth);
}

// VNC authentication uses only the first eight characters of a password. "right-pw" has exactly
// eight, so "right-pw and more" gives the same key and is accepted.
INSTANTIATE_TEST_SUITE_P(Passwords, VncXvncPasswordTest,
                         ::testing::Values(PasswordCase{"right-pw", true}, PasswordCase{"wrong-pw", false},
                                           PasswordCase{"right-pw and more", true}));

TEST(VncX11vncTest, HandshakeAndServerInitOnXvfb) {
    X11vncServer server;
    ASSERT_TRUE(server.Ready()) << "Xvfb or x11vnc did not start";
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntilConnected());
    // The default size of X11vncServer, which Xvfb was started with.
    EXPECT_EQ(connection.context.width, 200);
    EXPECT_EQ(connection.context.height, 100);
    EXPECT_STREQ(connection.context.desktopName, "x11vnc test");
}

// The version the server announces, the version line the client must send back, and whether the
// client must take the server for an Apple one.
struct VersionCase {
    const char* version;
    const char* answered;
    bool apple;
};

class VncPythonServerVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VncPythonServerVersionTest, ConnectsWithTheVersionItAnswers) {
    PythonRfbServer server({"--version", GetParam().version, "--security", "none", "--name", "old one"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntilConnected());
    // The Python server prints what it receives, so this checks the client's version line as it
    // arrived and not as the client believes it sent it.
    EXPECT_TRUE(server.WaitForLine(std::string("\"client\": \"") + GetParam().answered + "\""));
    // The shared flag in ClientInit is 1, which asks the server to leave other viewers connected.
    EXPECT_TRUE(server.WaitForLine("\"client_init\", \"shared\": 1"));
    EXPECT_STREQ(connection.context.desktopName, "old one");
    EXPECT_EQ(vnc_is_apple(&connection.context), GetParam().apple);
    // An Apple server gives the framebuffer with its display information.
    EXPECT_EQ(connection.callbacks.framebufferInits.size(), GetParam().apple ? 0u : 1u);
}

// 3.889 marks the server as an Apple one, yet the answer is 3.8: the number is recognised but not
// repeated.
INSTANTIATE_TEST_SUITE_P(Versions, VncPythonServerVersionTest,
                         ::testing::Values(VersionCase{"3.3", "RFB 003.003", false},
                                           VersionCase{"3.7", "RFB 003.007", false},
                                           VersionCase{"3.8", "RFB 003.008", false},
                                           VersionCase{"3.889", "RFB 003.008", true}));

struct OldVersionAuthCase {
    const char* version;
    const char* password;
    bool accepted;
};

class VncPythonServerVncAuthTest : public ::testing::TestWithParam<OldVersionAuthCase> {};

// The Xvnc tests cover 3.8. In 3.3 the server names one security type itself, while in 3.7 the
// client picks from a list, so the two versions come to the challenge by different paths.
TEST_P(VncPythonServerVncAuthTest, VncAuthenticationOnEveryVersion) {
    const OldVersionAuthCase& c = GetParam();
    PythonRfbServer server({"--version", c.version, "--security", "vnc", "--password", "secret"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", c.password));
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    EXPECT_EQ(driver.RunUntilConnected(), c.accepted);
    EXPECT_EQ(connection.callbacks.errors,
              c.accepted ? std::vector<int32_t>{} : std::vector<int32_t>{kVncErrorAuthFailed});
    // The server's own verdict, so a client that misreads the result cannot pass.
    EXPECT_TRUE(server.WaitForLine(std::string("\"auth\", \"ok\": ") + (c.accepted ? "true" : "false")));
}

INSTANTIATE_TEST_SUITE_P(Versions, VncPythonServerVncAuthTest,
                         ::testing::Values(OldVersionAuthCase{"3.3", "secret", true},
                                           OldVersionAuthCase{"3.3", "wrong", false},
                                           OldVersionAuthCase{"3.7", "secret", true},
                                           OldVersionAuthCase{"3.7", "wrong", false}));

struct ArdCase {
    const char* password;
    bool accepted;
};

class VncPythonServerArdTest : public ::testing::TestWithParam<ArdCase> {};

TEST_P(VncPythonServerArdTest, AppleAuthentication) {
    // Plain VNC authentication is offered as well and listed first, so the test also shows that
    // the client prefers Apple's.
    PythonRfbServer server({"--version", "3.889", "--security", "vnc,ard", "--user", "ann", "--password", "pw"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "ann", GetParam().password));
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    driver.RunUntilConnected();
    EXPECT_EQ(Connected(connection), GetParam().accepted);
    // Set in the refused case too, as it follows from the chosen type and not from the outcome.
    EXPECT_EQ(connection.context.ardSession, 1);
    // A refusal here has another error code than one in VNC authentication, which gives
    // kVncErrorAuthFailed.
    EXPECT_EQ(connection.callbacks.errors, GetParam().accepted ? std::vector<int32_t>{}
                                                               : std::vector<int32_t>{kVncErrorCredentialsRejected});
    // The user name comes out readable on the server's side even with a wrong password, so a
    // refusal is due to the password and not to garbled credentials.
    EXPECT_TRUE(server.WaitForLine("\"ard_credentials\", \"user\": \"ann\""));
}

INSTANTIATE_TEST_SUITE_P(Passwords, VncPythonServerArdTest,
                         ::testing::Values(ArdCase{"pw", true}, ArdCase{"not it", false}));

TEST(VncPythonServerTest, ARefusalReportsTheServersReason) {
    // The two versions refuse in different forms: 3.3 sends security type 0 and 3.8 an empty list
    // of types, each followed by the reason.
    for (const char* version : {"3.3", "3.8"}) {
        PythonRfbServer server({"--version", version, "--refuse", "too many viewers"});
        ASSERT_TRUE(server.Ready());
        VncTestConnection connection;
        VncSocketDriver driver(connection);
        ASSERT_TRUE(driver.Connect(server.port()));
        EXPECT_FALSE(driver.RunUntilConnected());
        EXPECT_TRUE(driver.failed);
        EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorServerReason}) << version;
        EXPECT_STREQ(connection.context.errorText, "too many viewers");
    }
}

TEST(VncPythonServerTest, AnUnknownMessageTypeEndsTheConnection) {
    PythonRfbServer server({"--script", "bell", "unknown:77"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    // The predicate never holds, so the loop ends with a failure of the connection or after five
    // seconds; the next check tells which of the two it was.
    EXPECT_FALSE(driver.RunUntil([] { return false; }, std::chrono::seconds(5)) && !driver.failed);
    EXPECT_TRUE(driver.failed);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// No Debian server sends ZlibHex: ours encodes the test picture with tiles
// of each kind (zlib raw, zlib rectangles, raw, rectangles), and the
// decoded framebuffer is that picture.
TEST(VncPythonServerTest, ZlibHexTilesOfEveryKindDecodeToThePicture) {
    // Sizes that are no multiples of the 16-pixel tile: 40 = 16 + 16 + 8 and 20 = 16 + 4, so the
    // right column and the bottom row have smaller tiles.
    PythonRfbServer server({"--width", "40", "--height", "20", "--script", "zlibhex"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    // Set before connecting, so the picture comes with its full colours, which the comparison
    // below needs.
    connection.context.colourMode = kVncColour32;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    const auto picture = [&] {
        const auto& framebuffer = connection.callbacks.framebuffer;
        // The predicate also runs before ServerInit, when there is no framebuffer yet; without
        // this check the loop would read past its end.
        if (framebuffer.size() != 40u * 20u) return false;
        for (uint32_t y = 0; y < 20; ++y) {
            for (uint32_t x = 0; x < 40; ++x) {
                // Red grows with x, green with y and blue with both, so a shifted or swapped tile
                // shows. Pixel (39, 19) is 39 * 4 = 156, 19 * 8 = 152 and 58 * 2 = 116.
                const uint32_t expected = (x * 4 & 255) << 16 | (y * 8 & 255) << 8 | ((x + y) * 2 & 255);
                if ((framebuffer[y * 40 + x] & 0xFFFFFF) != expected) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(driver.RunUntil(picture, std::chrono::seconds(10)));
    EXPECT_FALSE(driver.failed);
    EXPECT_TRUE(server.WaitForLine("\"step\": \"zlibhex\""));
}

// LastRect ends an update of "many" rectangles, an oversized cursor is
// skipped as it arrives, and the connection goes on to the next update.
TEST(VncPythonServerTest, LastRectAndAnOversizedCursorLeaveTheConnectionGoing) {
    // The steps run in this order. The picture comes after the cursor, so it decodes only if
    // exactly the cursor's bytes were skipped.
    PythonRfbServer server(
        {"--width", "40", "--height", "20", "--script", "lastrect", "cursor-oversized", "zlibhex", "bell"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    connection.context.colourMode = kVncColour32;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    // A reference, so the predicate sees the framebuffer as it is at each call and not an early
    // copy.
    const auto& framebuffer = connection.callbacks.framebuffer;
    // The last pixel of the ZlibHex picture after the cursor.
    ASSERT_TRUE(driver.RunUntil(
        [&] {
            // Pixel (39, 19) lies in the last tile, since tiles go left to right and top to
            // bottom; once it is right, the whole picture has been read.
            return framebuffer.size() == 40u * 20u &&
                   (framebuffer[19 * 40 + 39] & 0xFFFFFF) == ((156u << 16) | (152u << 8) | 116u);
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(driver.failed);
    // A skipped cursor must not reach the callback, not even in part.
    EXPECT_TRUE(connection.callbacks.cursors.empty());
    // Pixel (1, 0) of the same picture: red 1 * 4, green 0, blue (1 + 0) * 2.
    EXPECT_EQ(framebuffer[1] & 0xFFFFFF, (4u << 16) | 2u);
    EXPECT_TRUE(server.WaitForLine("\"step\": \"bell\""));
}

struct ApplePictureCase {
    const char* steps;
    // Gives the whole 32-bit value expected at (x, y). As a plain function pointer it takes only
    // lambdas without captures.
    uint32_t (*pixel)(uint32_t x, uint32_t y);
};

class VncPythonServerAppleTest : public ::testing::TestWithParam<ApplePictureCase> {};

// No Debian server speaks as an Apple one: ours sends display information,
// then the picture in Apple's black-and-white or grey encoding.
TEST_P(VncPythonServerAppleTest, AppleEncodingsDecodeToThePicture) {
    // The display information has to come before the picture, because the framebuffer of an Apple
    // server gets its size from it.
    PythonRfbServer server({"--version", "3.889", "--width", "20", "--height", "6", "--script", "displays:3=20x6",
                            "apple-empty", GetParam().steps, "bell"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    const auto& framebuffer = connection.callbacks.framebuffer;
    // Compares all 32 bits, unlike the other pictures, because the fourth byte is part of what
    // these encodings are expected to give.
    const auto picture = [&] {
        if (framebuffer.size() != 20u * 6u) return false;
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 20; ++x)
                if (framebuffer[y * 20 + x] != GetParam().pixel(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(driver.RunUntil(picture, std::chrono::seconds(10)));
    EXPECT_FALSE(driver.failed);
    EXPECT_EQ(connection.callbacks.framebufferInits, (std::vector<testing::RecordedRect>{{0, 0, 20, 6}}))
        << "the display information sizes the framebuffer";
    EXPECT_TRUE(server.WaitForLine("\"step\": \"bell\""));
}

// The factor 0x11111111 repeats the four-bit grey in all eight hex digits: at (3, 2) the grey is 5
// and the pixel 0x55555555. In black and white, (0, 0) is 0 and (1, 0) is white.
INSTANTIATE_TEST_SUITE_P(
    Encodings, VncPythonServerAppleTest,
    ::testing::Values(
        // 1000: one bit a pixel, 1 white with its fourth byte.
        ApplePictureCase{"apple-bw", [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0u; }},
        // 1001: sixteen greys, black to white.
        ApplePictureCase{"apple-grey", [](uint32_t x, uint32_t y) { return (x + y) % 16 * 0x11111111u; }}));

TEST(VncPythonServerTest, BrokenJpegDataEndsTheConnection) {
    PythonRfbServer server({"--width", "40", "--height", "20", "--script", "jpeg-broken"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    connection.context.colourMode = kVncColour32;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    // RunUntil gives false for a failure and for a timeout alike, so only the next check proves
    // that the broken data ended the connection.
    EXPECT_FALSE(driver.RunUntil([] { return false; }, std::chrono::seconds(5)));
    EXPECT_TRUE(driver.failed);
}

TEST(VncPythonServerTest, AFourGigabyteCutTextIsSkippedWithoutBeingKept) {
    // 4294967295 is the largest length the message's 32-bit field can hold, one byte short of 4
    // GiB.
    PythonRfbServer server({"--script", "cut-length:4294967295"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntilConnected());
    // Measured after the handshake, so that the framebuffer and the connection's own buffers are
    // not counted as growth.
    const size_t heapBefore = testing::HeapBytesInUse();
    // 64 MiB are enough to tell skipping from keeping, without waiting for the whole text.
    ASSERT_TRUE(driver.RunUntil([&] { return driver.received > (64u << 20); }, std::chrono::seconds(20)));
    EXPECT_FALSE(driver.failed);
    // At most 4 MiB of growth for more than 64 MiB received: a client that kept the text would be
    // far above it.
    EXPECT_LT(testing::HeapBytesInUse(), heapBefore + (4u << 20));
    // The text is still being skipped, so the two sizes were measured in the middle of it.
    EXPECT_GT(connection.context.skipRemaining, 0u);
    // The bytes are consumed as they come and do not pile up in front of the decoder.
    EXPECT_LT(connection.pending.size(), 16u);
    EXPECT_TRUE(connection.callbacks.cutTexts.empty());
}

TEST(VncPythonServerTest, AFramebufferBeyondTheBoundsFailsBeforeAnyAllocation) {
    // 65535 is the widest framebuffer RFB can name.
    for (const char* width : {"65535", "16385"}) {
        PythonRfbServer server({"--width", width, "--height", "2"});
        ASSERT_TRUE(server.Ready());
        VncTestConnection connection;
        VncSocketDriver driver(connection);
        ASSERT_TRUE(driver.Connect(server.port()));
        EXPECT_FALSE(driver.RunUntilConnected());
        EXPECT_TRUE(driver.failed) << width;
        // The callback that sets up a framebuffer was never called, so nothing was allocated for
        // the refused size.
        EXPECT_TRUE(connection.callbacks.framebufferInits.empty());
    }
}

}  // namespace
}  // namespace vopa

namespace vopa {
namespace {

// A CA of the test's own and a certificate for "localhost" from it, as files.
class TestCertificates {
public:
    // pki_ and folder_ are declared further down, but all members are built before this body runs,
    // so both can be used here.
    TestCertificates() {
        const transport::testing::TestIdentity server = pki_.Issue("localhost");
        caFile = folder_.WriteFile("ca.pem", pki_.ca().CertificatePem());
        certificateFile = folder_.WriteFile("server.pem", server.CertificatePem());
        keyFile = folder_.WriteFile("server.key", server.KeyPem());
    }

    // The client gets this file to check the server with; the other two go to the server. The
    // paths hold only while this object lives, because the folder belongs to it.
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;

private:
    transport::testing::TestPki pki_;
    platform::testing::ScopedTempDir folder_;
};

struct XvncTlsCase {
    const char* securityType;
    const char* password;  // empty: no VNC authentication inside
    const char* hostName;
    bool accepted;
    // The subtype the client must have chosen, checked for the refused cases as well.
    uint32_t subtype;
};

class VncXvncTlsTest : public ::testing::TestWithParam<XvncTlsCase> {};

TEST_P(VncXvncTlsTest, VencryptSubtypes) {
    const XvncTlsCase& c = GetParam();
    const TestCertificates certificates;
    const platform::testing::ScopedTempDir folder;
    const auto file = RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
    ASSERT_TRUE(file && file->exitCode == 0) << "vncpasswd (tigervnc-tools) is missing";
    // The password file and the certificate are passed in every case; the security type decides
    // which of them Xvnc uses.
    XvncServer server({"-SecurityTypes", c.securityType, "-PasswordFile", folder.WriteFile("passwd", file->output),
                       "-X509Cert", certificates.certificateFile, "-X509Key", certificates.keyFile});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", c.password));
    // The CA file and the host name matter for the X509 subtypes only, as the TLS ones show no
    // certificate.
    VncSocketDriver driver(connection, {certificates.caFile, c.hostName});
    ASSERT_TRUE(driver.Connect(server.port()));
    driver.RunUntilConnected();
    EXPECT_EQ(Connected(connection), c.accepted);
    // VeNCrypt is the outer security type whatever happens inside it; what was agreed on within it
    // is the subtype.
    EXPECT_EQ(connection.context.securityType, kVncSecVencrypt);
    EXPECT_EQ(connection.context.vencrypt.selectedSubtype, c.subtype);
    // The name comes with ServerInit, after the security handshake, so a refused connection has
    // none to compare.
    if (c.accepted) EXPECT_STREQ(connection.context.desktopName, "vopa test");
}

// The refusals come from different sides: "wrong-pw" is turned down by the server inside TLS,
// "wrong.example" by the client's check of the certificate.
INSTANTIATE_TEST_SUITE_P(
    SecurityTypes, VncXvncTlsTest,
    ::testing::Values(XvncTlsCase{"TLSNone", "", "localhost", true, kVncTlsNone},
                      XvncTlsCase{"TLSVnc", "right-pw", "localhost", true, kVncTlsVnc},
                      XvncTlsCase{"TLSVnc", "wrong-pw", "localhost", false, kVncTlsVnc},
                      XvncTlsCase{"X509None", "", "localhost", true, kVncX509None},
                      XvncTlsCase{"X509Vnc", "right-pw", "localhost", true, kVncX509Vnc},
                      XvncTlsCase{"X509Vnc", "wrong-pw", "localhost", false, kVncX509Vnc},
                      XvncTlsCase{"X509None", "", "wrong.example", false, kVncX509None},
                      // Both offered: the certificate-checked one is taken.
                      XvncTlsCase{"TLSNone,X509None", "", "localhost", true, kVncX509None}));

TEST(VncXvncTlsFaultTest, AWrongHostNameEndsTheConnectionInItsTlsHandshake) {
    const TestCertificates certificates;
    XvncServer server({"-SecurityTypes", "X509None", "-X509Cert", certificates.certificateFile, "-X509Key",
                       certificates.keyFile});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    // The CA file is the right one, so the name alone makes the check fail.
    VncSocketDriver driver(connection, {certificates.caFile, "not-localhost"});
    ASSERT_TRUE(driver.Connect(server.port()));
    EXPECT_FALSE(driver.RunUntilConnected());
    // Tells a failure in the TLS handshake from a later one, which the refused cases above do not
    // look at.
    EXPECT_TRUE(driver.tlsFailed);
}

}  // namespace
}  // namespace vopa

namespace vopa {
namespace {

struct PlainCase {
    // The VeNCrypt subtypes the server offers, by number and separated by commas.
    const char* subtypes;
    const char* password;
    bool accepted;
    uint32_t selected;
};

class VncPythonServerPlainTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(VncPythonServerPlainTest, VencryptPlainCredentialsInsideTls) {
    const PlainCase& c = GetParam();
    const TestCertificates certificates;
    PythonRfbServer server({"--security", "vencrypt", "--subtypes", c.subtypes, "--user", "ann", "--password", "pw",
                            "--cert", certificates.certificateFile, "--key", certificates.keyFile});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "ann", c.password));
    // The name matches the certificate, so a refusal in these cases can only come from the user
    // name and password.
    VncSocketDriver driver(connection, {certificates.caFile, "localhost"});
    ASSERT_TRUE(driver.Connect(server.port()));
    driver.RunUntilConnected();
    EXPECT_EQ(Connected(connection), c.accepted);
    EXPECT_EQ(connection.context.vencrypt.selectedSubtype, c.selected);
    // The same code as for refused Apple credentials; both methods send a user name along with the
    // password.
    EXPECT_EQ(connection.callbacks.errors, c.accepted ? std::vector<int32_t>{}
                                                      : std::vector<int32_t>{kVncErrorCredentialsRejected});
    // Printed for the wrong password too, which shows that the TLS layer was up and the
    // credentials came through it whole.
    EXPECT_TRUE(server.WaitForLine("\"plain_credentials\", \"user\": \"ann\""));
}

// The last case offers three subtypes and expects the certificate-checked one although it is
// listed last, so the server's order does not decide.
INSTANTIATE_TEST_SUITE_P(Subtypes, VncPythonServerPlainTest,
                         ::testing::Values(PlainCase{"259", "pw", true, kVncTlsPlain},
                                           PlainCase{"259", "not it", false, kVncTlsPlain},
                                           PlainCase{"262", "pw", true, kVncX509Plain},
                                           PlainCase{"258,259,262", "pw", true, kVncX509Plain}));

}  // namespace
}  // namespace vopa
