// A whole RDP launch against real programs: xfreerdp on an X server of its
// own reaches freerdp-shadow-cli, which shows another X server's picture,
// through our loopback listener, a tunnel through the fake Connect service
// and the aiortc test host forwarding it to the shadow server.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "base/logging/logger.h"
#include "connect/testing/test_host_process.h"
#include "connect/wrapper/testing/signed_in_viewer.h"
#include "contacts/contact_keys.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"
#include "session/rdp/mstsc_instance.h"
#include "session/rdp/mstsc_wrapper.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::PrivateXServer;
using platform::testing::RunProgram;
using platform::testing::ScopedEnvironment;

// A port nothing listens on now, for a server that takes its port as given.
uint16_t FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

bool RunQtUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The id of the xfreerdp window on `display`, or none.
std::optional<std::string> ClientWindow(const std::string& display) {
    const auto tree = RunProgram({"env", "DISPLAY=" + display, "xwininfo", "-root", "-tree"});
    if (!tree) return std::nullopt;
    std::smatch match;
    static const std::regex window(R"((0x[0-9a-f]+) "FreeRDP: 127\.0\.0\.1:\d+")");
    if (!std::regex_search(tree->output, match, window)) return std::nullopt;
    return match[1].str();
}

// The colour at the centre of `window`, as ImageMagick writes it.
std::string CentreColour(const std::string& display, const std::string& window) {
    const auto pixel = RunProgram(
        {"sh", "-c",
         "DISPLAY=" + display + " xwd -silent -id " + window +
             " | convert xwd:- -gravity center -crop 1x1+0+0 -format '%[pixel:p{0,0}]' info:"});
    return pixel ? pixel->output : std::string();
}

class RdpThroughTunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "session_rdp_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

        ASSERT_TRUE(remoteScreen_.ok() && localScreen_.ok()) << "Xvfb did not start";
        ASSERT_TRUE(RunProgram({"env", "DISPLAY=" + remoteScreen_.display(), "xsetroot", "-solid", "#ff0000"}));
        ASSERT_TRUE(shadow_.started()) << "freerdp-shadow-cli is missing";
        ASSERT_NE(viewer_.service.port(), 0) << "the fake Connect service did not start";
        ASSERT_TRUE(host_.started());
        ASSERT_TRUE(host_.WaitForEvent("signed_on"));

        ASSERT_TRUE(viewer_.SignOn()) << "signed on to the fake Connect service";

        Preferences::Instance().SetString(preference_keys::kRdpClientCommand, "xfreerdp");
        contact_->SetUsername("alice");
        contact_->SetString(contact_keys::kSorvelId, "host");
        contact_->SetInt("ServerStartInWindowType", 0);
    }
    // The shadow server does not end with its input.
    void TearDown() override { shadow_.Terminate(3s); }

    PrivateXServer remoteScreen_{"640x480x24"};
    PrivateXServer localScreen_{"1024x768x24"};
    const uint16_t shadowPort_ = FreeLoopbackPort();
    // Without authentication: the shadow server's own needs a system account (PAM).
    platform::testing::LineProcess shadow_{{"/usr/bin/env", "DISPLAY=" + remoteScreen_.display(),
                                            "/usr/bin/freerdp-shadow-cli", "/port:" + std::to_string(shadowPort_),
                                            "/bind-address:127.0.0.1", "-auth"}};
    ScopedEnvironment clientScreen_{"DISPLAY", localScreen_.display()};
    std::shared_ptr<LogComponent> log_ = Logger::Instance()->GetComponent("test");
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    testing::SignedInViewer viewer_{log_, &gui_};
    testing::TestHostProcess host_{viewer_.service, "token-h", {"--forward-port", std::to_string(shadowPort_)}};
    std::shared_ptr<ServerContact> contact_ = CreateServerContact(0);
};

TEST_F(RdpThroughTunnelTest, TheClientShowsTheRemoteScreenAndOneClientServesTheComputer) {
    MSTSCWrapper registry(log_, viewer_.wrapper.server());
    registry.LaunchContact(contact_);
    std::optional<std::string> window;
    ASSERT_TRUE(RunQtUntil([&] { return (window = ClientWindow(localScreen_.display())).has_value(); }, 60s))
        << "no xfreerdp window";

    // The shadow server sends what changes: repaint until the picture arrives.
    std::string colour;
    ASSERT_TRUE(RunQtUntil(
        [&] {
            RunProgram({"env", "DISPLAY=" + remoteScreen_.display(), "xsetroot", "-solid", "#00ff00"});
            colour = CentreColour(localScreen_.display(), *window);
            return colour == "srgb(0,255,0)";
        },
        30s))
        << colour;
    EXPECT_EQ(contact_->GetInt(contact_keys::kServerConnectionStatusNonPersisted), 3);

    // A second launch starts no second client and raises the first.
    const qint64 processId = registry.GetMSTSCProcessId(contact_);
    registry.LaunchContact(contact_);
    EXPECT_EQ(registry.GetMSTSCProcessId(contact_), processId);
    EXPECT_EQ(registry.findChildren<MSTSCInstance*>().size(), 1);
    const auto focus = RunProgram({"env", "DISPLAY=" + localScreen_.display(), "xdotool", "getwindowfocus"});
    ASSERT_TRUE(focus) << "xdotool is missing";
    EXPECT_EQ(std::stoul(focus->output), std::stoul(*window, nullptr, 16));

    // The client's end removes the computer's entry.
    ASSERT_GT(processId, 0);  // kill(0) would reach the whole test run
    kill(static_cast<pid_t>(processId), SIGKILL);
    ASSERT_TRUE(RunQtUntil([&] { return registry.findChildren<MSTSCInstance*>().empty(); }, 20s));
    EXPECT_EQ(registry.GetMSTSCProcessId(contact_), 0);
    EXPECT_EQ(contact_->GetInt(contact_keys::kServerConnectionStatusNonPersisted), 0);
}

}  // namespace
}  // namespace vopa
