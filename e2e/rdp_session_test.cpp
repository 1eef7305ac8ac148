// An RDP computer opened as the main window opens one: the session launcher
// hands the record to the RDP launcher, whose xfreerdp window on the test's
// display under openbox reaches freerdp-shadow-cli on an X server of its own
// through our loopback listener, a tunnel through the fake Connect service
// and the aiortc test host forwarding it. A person closes xfreerdp with its
// title bar's close button.

#include <QCoreApplication>
#include <QEventLoop>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "base/logging/logger.h"
#include "base/signals/signal.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "connect/testing/test_host_process.h"
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "e2e/x_desktop.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "protocol/testing/vnc_servers.h"
#include "rtc_base/thread.h"
#include "ui/shell/mstsc_client_launcher.h"
#include "ui/shell/session_launcher.h"

namespace vopa::e2e {
namespace {

using namespace std::chrono_literals;
namespace keys = contact_keys;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The remote screen's picture, red, green, blue: bars of white, red, green
// and blue above the same bars reversed, so that a picture shown mirrored or
// shifted does not pass.
std::string KnownPattern() {
    static const char* const bars[] = {"\xff\xff\xff", "\xff\x00\x00", "\x00\xff\x00", "\x00\x00\xff"};
    std::string rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int bar = x / (kWidth / 4);
            rgb.append(bars[y < kHeight / 2 ? bar : 3 - bar], 3);
        }
    return rgb;
}

// Peak signal-to-noise ratio of two pictures of the same bytes; 0 when their sizes differ.
double Psnr(const std::string& shown, const std::string& expected) {
    if (shown.size() != expected.size() || shown.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const double difference = double(static_cast<uint8_t>(shown[i])) - double(static_cast<uint8_t>(expected[i]));
        squares += difference * difference;
    }
    return 10 * std::log10(255.0 * 255.0 * double(shown.size()) / std::max(squares, 1.0));
}

// Red, green, blue of a screenshot's red, green, blue, alpha.
std::string WithoutAlpha(const std::string& rgba) {
    std::string rgb;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.append(rgba, i, 3);
    return rgb;
}

// The window's frame: openbox reparents a client into it.
std::string FrameOf(const std::string& window) {
    const auto tree = platform::testing::RunProgram({"xwininfo", "-tree", "-id", window});
    std::smatch match;
    static const std::regex parent(R"(Parent window id: (0x[0-9a-f]+))");
    if (!tree || !std::regex_search(tree->output, match, parent)) return {};
    return std::to_string(std::stoul(match[1].str(), nullptr, 16));
}

// The .rdp file on the command line of process `pid`.
std::string RdpFileOf(const std::string& pid) {
    std::ifstream commandLine("/proc/" + pid + "/cmdline");
    for (std::string argument; std::getline(commandLine, argument, '\0');)
        if (argument.size() > 4 && argument.compare(argument.size() - 4, 4, ".rdp") == 0) return argument;
    return {};
}

// True while a socket listens on the TCP port, read from the kernel's table
// rather than by connecting, which our listener would take for a client.
bool Listening(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    const std::string local = fmt::format(":{:04X}", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state;
        fields >> slot >> localAddress >> remoteAddress >> state;
        if (state == "0A" && localAddress.size() > 5 && localAddress.substr(localAddress.size() - 5) == local)
            return true;
    }
    return false;
}

class RdpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(remoteScreen_.ok()) << "Xvfb did not start";
        const std::string picture = folder_.WriteFile("pattern.ppm", "P6\n320 240\n255\n" + KnownPattern());
        // display leaves the picture as the root window's background.
        testing::RunOnDisplay(remoteScreen_.display(), {"display", "-window", "root", picture});
        ASSERT_EQ(WithoutAlpha(testing::Screenshot(remoteScreen_.display())), KnownPattern())
            << "the remote screen's picture (imagemagick)";
        ASSERT_TRUE(shadow_.started() && testing::XvncServer::WaitForPort(shadowPort_))
            << "freerdp-shadow-cli (freerdp2-shadow-x11) did not start";

        ASSERT_NE(viewer_.service.port(), 0) << "the fake Connect service did not start";
        ASSERT_TRUE(host_.started());
        ASSERT_TRUE(host_.WaitForEvent("signed_on"));
        ASSERT_TRUE(viewer_.SignOn()) << "signed on to the fake Connect service";

        computer_->SetDisplayName("Desk");
        computer_->SetUsername("alice");
        computer_->SetString(keys::kSorvelId, "host");
        computer_->SetInt(keys::kServerStartInWindowType, 0);
    }
    void TearDown() override {
        // The shadow server does not end with its input.
        shadow_.Terminate(3s);
        if (!HasFailure()) return;
        for (const auto& line : host_.lines()) std::cerr << "host: " << line << "\n";
    }

    // Runs Qt's events, the client process's among them, until `done` holds.
    static bool RunQtUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return platform::testing::WaitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            limit);
    }
    // The visible xfreerdp window of a connection to a loopback port.
    static std::string ClientWindow() {
        return FirstLineOf({"xdotool", "search", "--all", "--onlyvisible", "--name",
                            R"(^FreeRDP: 127\.0\.0\.1:[0-9]+$)"});
    }

    testing::TempSettingsFolders folders_;
    platform::testing::ScopedTempDir folder_;
    platform::testing::PrivateXServer remoteScreen_{"320x240x24"};
    const uint16_t shadowPort_ = testing::FreeTcpPort();
    // Without authentication: the shadow server's own needs a system account (PAM).
    platform::testing::LineProcess shadow_{{"/usr/bin/env", "DISPLAY=" + remoteScreen_.display(),
                                            "/usr/bin/freerdp-shadow-cli", "/port:" + std::to_string(shadowPort_),
                                            "/bind-address:127.0.0.1", "-auth"}};
    std::shared_ptr<LogComponent> log_ = Logger::Instance()->GetComponent("test");
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::SignedInViewer viewer_{log_, &gui_};
    testing::TestHostProcess host_{viewer_.service, "token-h", {"--forward-port", std::to_string(shadowPort_)}};
    MstscClientLauncher rdpClients_{log_, viewer_.wrapper.server()};
    signals::signal<void()> frameArrived_;
    SessionLauncher sessions_{{log_, &gui_, &viewer_.wrapper, &rdpClients_}, frameArrived_};
    std::shared_ptr<ServerContact> computer_ = CreateServerContact(protocol_type::kRdp);
};

TEST_F(RdpSessionTest, XfreerdpShowsTheRemoteScreenThroughTheTunnelAndClosingItEndsTheComputersEntry) {
    sessions_.LaunchContact(computer_);
    EXPECT_TRUE(sessions_.controllers().empty()) << "an RDP computer has no session of ours";
    EXPECT_TRUE(rdpClients_.IsSessionRunning(computer_));
    std::string window;
    // A client that could not start or ended early has no window to wait for.
    RunQtUntil([&] { return !(window = ClientWindow()).empty() || !rdpClients_.IsSessionRunning(computer_); }, 60s);
    ASSERT_FALSE(window.empty()) << "no xfreerdp window (freerdp2-x11)";
    EXPECT_EQ(computer_->GetInt(keys::kServerConnectionStatusNonPersisted), 3);
    // Pointed at our listener, which the host's forwarding reached the shadow server from.
    const std::string title = FirstLineOf({"xdotool", "getwindowname", window});
    const uint16_t listenerPort = static_cast<uint16_t>(std::stoi(title.substr(title.rfind(':') + 1)));
    EXPECT_NE(listenerPort, shadowPort_) << title;
    EXPECT_TRUE(host_.WaitForEvent("forward_open rtc " + std::to_string(shadowPort_), 5s));

    // The first picture comes at the shadow server's pace and codec, lossy in chroma.
    Screenshot shot;
    double psnr = 0;
    EXPECT_TRUE(RunQtUntil(
        [&] {
            shot = TakeScreenshot(window);
            psnr = Psnr(shot.rgb, KnownPattern());
            return shot.width == kWidth && shot.height == kHeight && psnr >= 35;
        },
        20s))
        << shot.width << "x" << shot.height << ", " << psnr << " dB";

    // What the computer's entry holds: the client's .rdp file and our listener.
    const std::string rdpFile = RdpFileOf(FirstLineOf({"xdotool", "getwindowpid", window}));
    ASSERT_TRUE(std::filesystem::exists(rdpFile)) << "the client's .rdp file: " << rdpFile;
    ASSERT_TRUE(Listening(listenerPort));

    const std::string frame = FrameOf(window);
    const std::optional<WindowGeometry> frameSize = GeometryOf(frame);
    ASSERT_TRUE(frameSize) << "the window's frame";
    // openbox's close button ends the title bar, 20 pixels high. The pointer
    // leaves it first: a move that waits for motion to where the pointer
    // already is waits long.
    platform::testing::RunProgram({"xdotool", "mousemove", "0", "0"});
    ASSERT_TRUE(ClickAt(frame, frameSize->width - 11, 10));
    EXPECT_TRUE(RunQtUntil([&] { return ClientWindow().empty(); }, 20s)) << "xfreerdp's window stays";
    // The client ends a little after its window.
    EXPECT_TRUE(RunQtUntil([&] { return !rdpClients_.IsSessionRunning(computer_); }, 20s)) << "xfreerdp runs on";
    EXPECT_TRUE(RunQtUntil([&] { return !std::filesystem::exists(rdpFile) && !Listening(listenerPort); }, 5s))
        << "the computer's entry is kept: .rdp file " << std::filesystem::exists(rdpFile) << ", listener "
        << Listening(listenerPort);
    EXPECT_TRUE(host_.WaitForEvent("forward_closed rtc", 10s)) << "the tunnel ends with the client";
    EXPECT_EQ(computer_->GetInt(keys::kServerConnectionStatusNonPersisted), 0);
}

}  // namespace
}  // namespace vopa::e2e
