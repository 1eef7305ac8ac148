// Sessions as a person meets them: a computer record opened with RDSession
// and RDController, whose display window shows on an X server under openbox;
// the window's picture is read back from the X server, keys are typed into it
// with xdotool, and the test host tells what reached it.

#include <QLineEdit>
#include <QMenuBar>
#include <QWindow>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/testing/fake_connect_service.h"
#include "connect/wrapper/connect_wrapper.h"
#include "contacts/connect_tokens.h"
#include "e2e/x_desktop.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "protocol/testing/vnc_servers.h"
#include "protocol/testing/x_input_window.h"
#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "transport/identity/connect_identity.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/testing/widget_testing.h"

namespace vopa::e2e {
namespace {

namespace keys = contact_keys;

// A colour of the host's bars as this viewer shows it: the host encodes
// limited-range BT.601, and a frame without a colour space is shown as full range.
std::array<int, 3> AsShown(int r, int g, int b) {
    const double y = 16 + 0.256788 * r + 0.504129 * g + 0.097906 * b;
    const double cb = 128 - 0.148223 * r - 0.290993 * g + 0.439216 * b;
    const double cr = 128 + 0.439216 * r - 0.367788 * g - 0.071427 * b;
    const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {channel(y + 1.402 * (cr - 128)), channel(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
            channel(y + 1.772 * (cb - 128))};
}

// The peak signal-to-noise ratio of the screenshot's rectangle at (left,
// top), 320 × 240, against the host's four bars of 80 pixels: white, red,
// green, blue. 99 for equal pictures.
double BarsPsnr(const Screenshot& picture, int left, int top) {
    const std::array<int, 3> bars[] = {AsShown(255, 255, 255), AsShown(255, 0, 0), AsShown(0, 255, 0),
                                       AsShown(0, 0, 255)};
    if (left < 0 || top < 0 || left + 320 > picture.width || top + 240 > picture.height) return 0;
    double squared = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto shown = picture.At(left + x, top + y);
            for (int channel = 0; channel < 3; ++channel) {
                const double difference = shown[channel] - bars[x / 80][channel];
                squared += difference * difference;
            }
        }
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * 320 * 240)));
}

// How the computer is reached.
enum class Reach { kCloudRtcV2, kCloudRtcV1, kDirect };

struct ReachCase {
    const char* name;
    Reach reach;
};

// A controller with its own display windows, whose first window the test
// shows at the remote picture's size of 320 × 240 and reads back.
class DisplayWindowTest : public vopa::testing::ControllerTest {
protected:
    void TearDown() override {
        controller_.reset();
        session_.reset();
        ControllerTest::TearDown();
    }

    RDWindowQt* Window() const {
        return controller_->windows().empty()
                   ? nullptr
                   : static_cast<DisplaySessionWindow*>(controller_->windows().front())->window();
    }
    std::string WindowId() const { return std::to_string(Window()->winId()); }
    // Where the picture starts inside the window.
    QPoint PictureOrigin() const { return Window()->renderer->GetWidget()->mapTo(Window(), QPoint(0, 0)); }

    // The first window, once it has a picture, sized to show it at its own size.
    void ShowAtRemoteSize() {
        ASSERT_TRUE(WaitOnGui([&] { return Window() && Window()->bitmapReady; })) << "no window with a picture";
        ASSERT_TRUE(WaitUntilPlaced()) << "the stored placement applied at the first picture";
        RDWindowQt* window = Window();
        window->setGeometry(40, 40, 320, 240 + window->menuBar()->height());
        ASSERT_TRUE(WaitOnGui([&] {
            return window->windowHandle()->isExposed() && window->renderer->GetWidget()->size() == QSize(320, 240);
        })) << "shown at the remote size";
    }
};

// One computer whose host lets in "ada" with "right", opened through the
// real Connect wrapper (cloud) or directly, with the controller's own
// display windows.
class SessionWindowTest : public DisplayWindowTest, public ::testing::WithParamInterface<ReachCase> {
protected:
    SessionWindowTest() {
        wrapper_.server().identityCertificate = identity_.certificate;
        wrapper_.server().identityKey = identity_.key;
        wrapper_.connect().UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
    }

    // Starts the host of the case and returns its record; `hostOptions` go to the host.
    std::shared_ptr<ServerContact> StartComputer(std::vector<std::string> hostOptions = {}) {
        hostOptions.insert(hostOptions.end(), {"--user", "ada", "--password", "right", "--command-port", "0"});
        std::shared_ptr<ServerContact> computer = CreateServerContact(2);
        if (GetParam().reach == Reach::kDirect) {
            computer->SetTcpHostName("127.0.0.1");
            std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--lan-port", "0",
                                               "--cert-dir", ServiceCertificates()};
            arguments.insert(arguments.end(), hostOptions.begin(), hostOptions.end());
            computer->SetTcpPort(hosts_.Start(arguments, "lan_port "));
        } else {
            std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--service-port",
                                               std::to_string(service_.port()), "--ca", service_.caFile(),
                                               "--token", "token-h"};
            if (GetParam().reach == Reach::kCloudRtcV1) arguments.push_back("--no-rtcv2");
            arguments.insert(arguments.end(), hostOptions.begin(), hostOptions.end());
            hosts_.Start(arguments, "signed_on");
            computer->SetInt(keys::kConnectionTypeCode, 1);
            computer->SetString(keys::kSorvelId, "host");
            computer->SetBool(keys::kIsOnline, true);
            computer->SetBool(keys::kSupportsRtcV2, GetParam().reach == Reach::kCloudRtcV2);
        }
        computer->SetInt(keys::kAudioPlaybackCode, audio_playback::kNone);
        // The host keeps its own display: no layout of the window is asked.
        computer->SetBool(keys::kChangeResolution, false);
        computer->SetFullUsername("ada");
        computer->SetPassword("right");
        if (const auto port = CommandPort()) host_.emplace(*port);
        return computer;
    }

    // Starts the session of `computer` under a controller with display windows.
    void Open(std::shared_ptr<ServerContact> computer) {
        const bool cloud = GetParam().reach != Reach::kDirect;
        MakeController(std::move(computer), true, cloud ? &wrapper_.connect() : nullptr,
                       cloud ? &wrapper_.server() : nullptr);
        session_->StartSession();
    }

    // Streams into its window, shown at the host's size, with pictures drawn since.
    void ExpectStreamingIntoItsWindow() {
        ASSERT_TRUE(Streams()) << "no picture";
        ASSERT_NO_FATAL_FAILURE(ShowAtRemoteSize());
        ASSERT_TRUE(Streams());
        ASSERT_TRUE(Streams());
    }

    // The window's picture as the X server shows it.
    double ShownPsnr() {
        const QPoint picture = PictureOrigin();
        Screenshot shot;
        EXPECT_TRUE(WaitOnGui([&] { return !(shot = TakeScreenshot(WindowId())).empty(); })) << "no screenshot";
        return BarsPsnr(shot, picture.x(), picture.y());
    }

    // Runs one command of the host's port; an answer that is not ok fails the test.
    nlohmann::json HostCommand(const nlohmann::json& request) {
        EXPECT_TRUE(host_) << "the host's command port";
        if (!host_) return nlohmann::json::object();
        // The host answers from its own loop while the GUI here waits.
        const std::optional<nlohmann::json> answer = host_->Run(request);
        EXPECT_TRUE(answer && answer->value("ok", false)) << request.dump() << " -> " << (answer ? answer->dump() : "");
        return answer ? *answer : nlohmann::json::object();
    }
    // The messages of field path `has` the host received, `count` of them waited for.
    std::vector<nlohmann::json> HostReceived(const std::string& has, int count) {
        const nlohmann::json answer =
            HostCommand({{"cmd", "wait"}, {"has", has}, {"count", count}, {"timeout", 20}});
        return answer.contains("messages") ? answer["messages"].get<std::vector<nlohmann::json>>()
                                           : std::vector<nlohmann::json>{};
    }

    // The keys and text the host received so far, in order, as "text a down"
    // or "key 0x700e1 up"; the releases of every modifier that a window sends
    // as it takes the focus are left out.
    std::vector<std::string> TypedOnHost() {
        std::vector<std::string> typed;
        const nlohmann::json answer = HostCommand({{"cmd", "received"}, {"from", 0}});
        for (const auto& message : answer.value("messages", nlohmann::json::array())) {
            if (!message.contains("desktop_client") || !message["desktop_client"].contains("input")) continue;
            const nlohmann::json& input = message["desktop_client"]["input"];
            if (input.contains("text")) {
                typed.push_back("text " + input["text"].value("text", "") +
                                (input["text"].value("pressed", false) ? " down" : " up"));
            } else if (input.contains("key") && input["key"].value("pressed", false)) {
                typed.push_back(fmt::format("key {:#x} down", input["key"].value("usb_usage", 0u)));
            } else if (input.contains("key") && !typed.empty()) {
                typed.push_back(fmt::format("key {:#x} up", input["key"].value("usb_usage", 0u)));
            }
        }
        return typed;
    }

    std::string ServiceCertificates() const {
        return std::filesystem::path(service_.caFile()).parent_path().string();
    }

    struct Identity {
        Identity() { GenerateConnectIdentity(&certificate, &key); }
        std::string certificate;
        std::string key;
    } identity_;
    testing::FakeConnectService service_{{{"viewer", "token-v"}, {"host", "token-h"}}, {}};
    // The service's CA, which also signs the direct hosts' certificates.
    platform::testing::ScopedEnvironment trustServiceCa_{"SSL_CERT_FILE", service_.caFile()};
    ConnectWrapper wrapper_{logger_->GetComponent("connect"), &gui_,
                            [this] { return ServiceEndpoints{service_.address(), "", "", true, false}; },
                            [] { return std::string("viewer"); }};
    std::optional<platform::testing::JsonLineClient> host_;
};

TEST_P(SessionWindowTest, TheWindowShowsTheHostsPictureAndTypedKeysReachTheHost) {
    std::shared_ptr<ServerContact> computer = StartComputer();
    computer->SetInt(keys::kMaxTargetBitrateBPS, 3'000'000);
    Open(computer);
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);

    const auto bitrate = HostReceived("connection_control", 1);
    ASSERT_FALSE(bitrate.empty());
    EXPECT_EQ(bitrate.back()["connection_control"].value("max_target_bitrate_bps", 0u), 3'000'000u)
        << bitrate.back().dump();

    // Typed into the focused window: letters go as text, Shift by its usage;
    // xdotool lets Shift go before the letter.
    ASSERT_TRUE(Activate(WindowId()));
    ASSERT_TRUE(PressKeys({"a", "shift+b"}));
    const std::vector<std::string> expected = {"text a down", "text a up", "key 0x700e1 down", "text B down",
                                               "key 0x700e1 up", "text B up"};
    std::vector<std::string> typed;
    EXPECT_TRUE(WaitOnGui([&] { return (typed = TypedOnHost()).size() >= expected.size(); }));
    EXPECT_EQ(typed, expected);
}

TEST_P(SessionWindowTest, AWrongPasswordAsksAndTheRightOneTypedIntoThePromptStreams) {
    std::shared_ptr<ServerContact> computer = StartComputer();
    computer->SetPassword("wrong");
    Open(computer);
    CredUI& prompt = controller_->credentialsDialog();
    ASSERT_TRUE(WaitOnGui([&] { return prompt.isVisible() && prompt.windowHandle()->isExposed(); }))
        << "the credentials prompt";

    ASSERT_TRUE(Activate(std::to_string(prompt.winId())));
    QLineEdit* password = prompt.findChild<QLineEdit*>("passwordEdit");
    ASSERT_TRUE(password);
    const QPoint field = password->mapTo(&prompt, password->rect().center());
    ASSERT_TRUE(ClickAt(std::to_string(prompt.winId()), field.x(), field.y()));
    ASSERT_TRUE(WaitOnGui([&] { return password->hasFocus(); }));
    ASSERT_TRUE(PressKeys({"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(TypeText("right"));
    ASSERT_TRUE(WaitOnGui([&] { return password->text() == "right"; })) << password->text().toStdString();
    ASSERT_TRUE(PressKeys({"Return"}));

    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);
    EXPECT_TRUE(dialogs_.empty());
}

TEST_P(SessionWindowTest, StoppingWhileFramesFlowAndStartingAgainStreamsIntoTheWindow) {
    Open(StartComputer());
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    for (int round = 0; round < 2; ++round) {
        session_->StopSession();
        EXPECT_EQ(status(), Status::kNotStarted);
        controller_->SetupSession();
        session_->StartSession();
        ASSERT_TRUE(Streams()) << "round " << round;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowTest,
                         ::testing::Values(ReachCase{"CloudRtcV2", Reach::kCloudRtcV2},
                                           ReachCase{"CloudRtcV1", Reach::kCloudRtcV1},
                                           ReachCase{"Direct", Reach::kDirect}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return info.param.name; });

// A VNC computer: TigerVNC's Xvnc on 127.0.0.1 with VNC authentication over
// TLS, opened by the session and its controller in a display window.
class VncWindowTest : public DisplayWindowTest {
protected:
    void Open() {
        const auto passwords = platform::testing::RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
        ASSERT_TRUE(passwords && passwords->exitCode == 0) << "vncpasswd (tigervnc-tools) is missing";
        server_ = std::make_unique<testing::XvncServer>(
            320, 240,
            std::vector<std::string>{"-SecurityTypes", "TLSVnc", "-PasswordFile",
                                     folder_.WriteFile("passwd", passwords->output)});
        ASSERT_TRUE(server_->started()) << "Xvnc (tigervnc-standalone-server) did not start";
        std::shared_ptr<ServerContact> computer = CreateServerContact(kVncProtocol);
        computer->SetTcpHostName("127.0.0.1");
        computer->SetTcpPort(server_->port());
        computer->SetString(keys::kPasswordNonPersisted, "right-pw");
        computer->SetInt(keys::kColorDepthCode, 3);
        MakeController(computer, true);
        session_->StartSession();
        ASSERT_TRUE(Streams()) << "no picture";
    }

    // Red, green, blue of the picture as the window shows it.
    std::string ShownRgb() {
        const Screenshot shot = TakeScreenshot(WindowId());
        const QPoint origin = PictureOrigin();
        if (shot.empty() || origin.x() + 320 > shot.width || origin.y() + 240 > shot.height) return {};
        std::string rgb;
        for (int y = 0; y < 240; ++y)
            rgb += shot.rgb.substr((static_cast<size_t>(origin.y() + y) * shot.width + origin.x()) * 3, 320 * 3);
        return rgb;
    }
    // Red, green, blue of the server's screen.
    std::string ServerRgb() const {
        const std::string rgba = testing::Screenshot(server_->display());
        std::string rgb;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb += rgba.substr(i, 3);
        return rgb;
    }

    static constexpr int32_t kVncProtocol = 1;
    platform::testing::ScopedTempDir folder_;
    std::unique_ptr<testing::XvncServer> server_;
};

TEST_F(VncWindowTest, TheWindowShowsTheServersScreenAndKeysAndThePointerReachAWindowThere) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A grid of two colours: every pixel in its place.
    ASSERT_EQ(testing::RunOnDisplay(server_->display(),
                                    {"xsetroot", "-mod", "5", "7", "-fg", "#ff8000", "-bg", "#3366cc"}),
              0);
    const std::string screen = ServerRgb();
    ASSERT_EQ(screen.size(), 320u * 240u * 3u);
    ASSERT_NE(screen.find("\xff\x80\x00"), std::string::npos) << "the grid's lines";
    ASSERT_NE(screen.find("\x33\x66\xcc"), std::string::npos) << "the grid's ground";
    // The server sends what changed: the new screen comes as the window shows.
    ASSERT_NO_FATAL_FAILURE(ShowAtRemoteSize());
    EXPECT_TRUE(WaitOnGui([&] { return ShownRgb() == screen; })) << "the window shows the server's screen";

    testing::XInputWindow input(server_->display(), "/usr/bin/python3",
                                VOPA_SOURCE_DIR "/protocol/testing/x_input_window.py");
    ASSERT_TRUE(input.Ready()) << "python3-xlib window";
    ASSERT_TRUE(Activate(WindowId()));
    ASSERT_TRUE(PressKeys({"a", "shift+b"}));
    std::vector<std::string> typed;
    // xdotool lets Shift go before the letter, as the window there sees.
    const std::vector<std::string> expected = {"press 0x61", "release 0x61", "press 0xffe1",
                                               "press 0x42", "release 0xffe1", "release 0x62"};
    EXPECT_TRUE(WaitOnGui([&] {
        for (const std::string& line : input.Sync())
            if (line.rfind("press", 0) == 0 || line.rfind("release", 0) == 0) typed.push_back(line);
        return typed.size() >= expected.size();
    }));
    EXPECT_EQ(typed, expected);

    const QPoint origin = PictureOrigin();
    ASSERT_TRUE(ClickAt(WindowId(), origin.x() + 100, origin.y() + 80));
    std::vector<std::string> pointer;
    EXPECT_TRUE(WaitOnGui([&] {
        for (const std::string& line : input.Sync()) pointer.push_back(line);
        return std::find(pointer.begin(), pointer.end(), "button_release 1 100 80") != pointer.end();
    })) << ::testing::PrintToString(pointer);
    EXPECT_NE(std::find(pointer.begin(), pointer.end(), "motion 100 80"), pointer.end()) << ::testing::PrintToString(pointer);
}

}  // namespace
}  // namespace vopa::e2e
