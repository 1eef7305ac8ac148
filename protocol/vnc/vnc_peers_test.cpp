// The RFB core against servers we did not write (TigerVNC's Xvnc, x11vnc)
// and against our Python server for what they do not speak. Every server
// runs on 127.0.0.1; a missing program fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_security.h"
#include "protocol/vnc/vnc_socket_driver.h"
#include "protocol/vnc/vnc_test_servers.h"

namespace vopa {
namespace {

using platform::testing::RunProgram;
using testing::PythonRfbServer;
using testing::VncSocketDriver;
using testing::VncTestConnection;
using testing::X11vncServer;
using testing::XvncServer;

bool Connected(const VncTestConnection& connection) { return connection.context.state == kVncConnected; }

// Until the rectangle decoders are there, the tests ask for no framebuffer
// updates: a suppressed connection keeps its full request for later.
void AskForNoUpdates(VncTestConnection& connection) { connection.context.updatesSuppressed = 1; }

TEST(VncXvncTest, HandshakeAndServerInitGiveTheDesktopsNameAndSize) {
    XvncServer server({"-SecurityTypes", "None"});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntil([&] { return Connected(connection); }));
    EXPECT_EQ(connection.context.clientMinorVersion, 8);
    EXPECT_STREQ(connection.context.desktopName, "vopa test");
    EXPECT_EQ(connection.context.width, 320);
    EXPECT_EQ(connection.context.height, 240);
    EXPECT_EQ(connection.callbacks.serverInitDone, 1);
    EXPECT_EQ(connection.callbacks.framebufferInits, (std::vector<testing::RecordedRect>{{0, 0, 320, 240}}));
}

std::string ClipboardOf(const std::string& display) {
    const auto result = RunProgram({"xclip", "-o", "-selection", "clipboard", "-display", display});
    return result && result->exitCode == 0 ? result->output : "";
}

TEST(VncXvncTest, CutTextGoesBothWays) {
    XvncServer server({"-SecurityTypes", "None"});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntil([&] { return Connected(connection); }));

    const auto set = RunProgram({"xclip", "-selection", "clipboard", "-display", server.display()}, "from the server");
    ASSERT_TRUE(set && set->exitCode == 0) << "xclip could not set the clipboard";
    ASSERT_TRUE(driver.RunUntil([&] { return !connection.callbacks.cutTexts.empty(); }));
    EXPECT_EQ(connection.callbacks.cutTexts.back(), "from the server");

    const std::string text = "from the client";
    ASSERT_EQ(vnc_send_client_cut_text(&connection.context, text.data(), text.size()), 1);
    ASSERT_TRUE(driver.Flush());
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
    const platform::testing::ScopedTempDir folder;
    const auto file = RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
    ASSERT_TRUE(file && file->exitCode == 0) << "vncpasswd (tigervnc-tools) is missing";
    const std::string passwordFile = folder.WriteFile("passwd", file->output);
    XvncServer server({"-SecurityTypes", "VncAuth", "-PasswordFile", passwordFile});
    ASSERT_TRUE(server.Ready()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncTestConnection connection;
    AskForNoUpdates(connection);
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", GetParam().password));
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    driver.RunUntil([&] { return Connected(connection) || driver.failed; });
    EXPECT_EQ(Connected(connection), GetParam().accepted);
    EXPECT_EQ(connection.callbacks.errors,
              GetParam().accepted ? std::vector<int32_t>{} : std::vector<int32_t>{kVncErrorAuthFailed});
    EXPECT_EQ(connection.context.securityType, kVncSecVncAuth);
}

INSTANTIATE_TEST_SUITE_P(Passwords, VncXvncPasswordTest,
                         ::testing::Values(PasswordCase{"right-pw", true}, PasswordCase{"wrong-pw", false},
                                           PasswordCase{"right-pw and more", true}));

TEST(VncX11vncTest, HandshakeAndServerInitOnXvfb) {
    X11vncServer server;
    ASSERT_TRUE(server.Ready()) << "Xvfb or x11vnc did not start";
    VncTestConnection connection;
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntil([&] { return Connected(connection); }));
    EXPECT_EQ(connection.context.width, 200);
    EXPECT_EQ(connection.context.height, 100);
    EXPECT_STREQ(connection.context.desktopName, "x11vnc test");
}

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
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntil([&] { return Connected(connection); }));
    EXPECT_TRUE(server.WaitForLine(std::string("\"client\": \"") + GetParam().answered + "\""));
    EXPECT_TRUE(server.WaitForLine("\"client_init\", \"shared\": 1"));
    EXPECT_STREQ(connection.context.desktopName, "old one");
    EXPECT_EQ(vnc_is_apple(&connection.context), GetParam().apple);
    // An Apple server gives the framebuffer with its display information.
    EXPECT_EQ(connection.callbacks.framebufferInits.size(), GetParam().apple ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, VncPythonServerVersionTest,
                         ::testing::Values(VersionCase{"3.3", "RFB 003.003", false},
                                           VersionCase{"3.7", "RFB 003.007", false},
                                           VersionCase{"3.8", "RFB 003.008", false},
                                           VersionCase{"3.889", "RFB 003.008", true}));

struct ArdCase {
    const char* password;
    bool accepted;
};

class VncPythonServerArdTest : public ::testing::TestWithParam<ArdCase> {};

TEST_P(VncPythonServerArdTest, AppleAuthentication) {
    PythonRfbServer server({"--version", "3.889", "--security", "vnc,ard", "--user", "ann", "--password", "pw"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    AskForNoUpdates(connection);
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "ann", GetParam().password));
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    driver.RunUntil([&] { return Connected(connection) || driver.failed; });
    EXPECT_EQ(Connected(connection), GetParam().accepted);
    EXPECT_EQ(connection.context.ardSession, 1);
    EXPECT_EQ(connection.callbacks.errors, GetParam().accepted ? std::vector<int32_t>{}
                                                               : std::vector<int32_t>{kVncErrorCredentialsRejected});
    EXPECT_TRUE(server.WaitForLine("\"ard_credentials\", \"user\": \"ann\""));
}

INSTANTIATE_TEST_SUITE_P(Passwords, VncPythonServerArdTest,
                         ::testing::Values(ArdCase{"pw", true}, ArdCase{"not it", false}));

TEST(VncPythonServerTest, ARefusalReportsTheServersReason) {
    for (const char* version : {"3.3", "3.8"}) {
        PythonRfbServer server({"--version", version, "--refuse", "too many viewers"});
        ASSERT_TRUE(server.Ready());
        VncTestConnection connection;
        VncSocketDriver driver(connection);
        ASSERT_TRUE(driver.Connect(server.port()));
        EXPECT_FALSE(driver.RunUntil([&] { return Connected(connection); }));
        EXPECT_TRUE(driver.failed);
        EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorServerReason}) << version;
        EXPECT_STREQ(connection.context.errorText, "too many viewers");
    }
}

TEST(VncPythonServerTest, AnUnknownMessageTypeEndsTheConnection) {
    PythonRfbServer server({"--script", "bell", "unknown:77"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    EXPECT_FALSE(driver.RunUntil([] { return false; }, std::chrono::seconds(5)) && !driver.failed);
    EXPECT_TRUE(driver.failed);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST(VncPythonServerTest, AFourGigabyteCutTextIsSkippedWithoutBeingKept) {
    PythonRfbServer server({"--script", "cut-length:4294967295"});
    ASSERT_TRUE(server.Ready());
    VncTestConnection connection;
    AskForNoUpdates(connection);
    VncSocketDriver driver(connection);
    ASSERT_TRUE(driver.Connect(server.port()));
    ASSERT_TRUE(driver.RunUntil([&] { return driver.received > (64u << 20); }, std::chrono::seconds(20)));
    EXPECT_FALSE(driver.failed);
    EXPECT_GT(connection.context.skipRemaining, 0u);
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
        EXPECT_FALSE(driver.RunUntil([&] { return Connected(connection); }));
        EXPECT_TRUE(driver.failed) << width;
        EXPECT_TRUE(connection.callbacks.framebufferInits.empty());
    }
}

}  // namespace
}  // namespace vopa
