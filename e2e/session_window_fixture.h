#pragma once

// Sessions as a person meets them: a computer record opened with RDSession
// and RDController, whose display window shows on an X server under openbox;
// the window's picture is read back from the X server, keys are typed into it
// with xdotool, and the test host (or the VNC server's display) tells what
// reached it.

#include <QMenuBar>
#include <QWindow>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/wrapper/testing/signed_in_viewer.h"
#include "e2e/x_desktop.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "protocol/testing/vnc_servers.h"
#include "protocol/testing/x_input_window.h"
#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/testing/widget_testing.h"

namespace vopa::e2e {

namespace keys = contact_keys;

// A colour of the host's bars as this viewer shows it: the host encodes
// limited-range BT.601, and a frame without a colour space is shown as full range.
inline std::array<int, 3> AsShown(int r, int g, int b) {
    const double y = 16 + 0.256788 * r + 0.504129 * g + 0.097906 * b;
    const double cb = 128 - 0.148223 * r - 0.290993 * g + 0.439216 * b;
    const double cr = 128 + 0.439216 * r - 0.367788 * g - 0.071427 * b;
    const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {channel(y + 1.402 * (cr - 128)), channel(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
            channel(y + 1.772 * (cb - 128))};
}

// The peak signal-to-noise ratio of the screenshot's rectangle at (left,
// top), 80 pixels wide per bar and 240 high, against `count` of the host's
// four bars of 80 pixels (white, red, green, blue) from bar `first` on. 99
// for equal pictures.
inline double BarsPsnr(const Screenshot& picture, int left, int top, int first = 0, int count = 4) {
    const std::array<int, 3> bars[] = {AsShown(255, 255, 255), AsShown(255, 0, 0), AsShown(0, 255, 0),
                                       AsShown(0, 0, 255)};
    const int width = 80 * count;
    if (left < 0 || top < 0 || left + width > picture.width || top + 240 > picture.height) return 0;
    double squared = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < width; ++x) {
            const auto shown = picture.At(left + x, top + y);
            for (int channel = 0; channel < 3; ++channel) {
                const double difference = shown[channel] - bars[first + x / 80][channel];
                squared += difference * difference;
            }
        }
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * width * 240)));
}

// How the computer is reached.
enum class Reach { kCloudRtcV2, kCloudRtcV1, kDirect };

struct ReachCase {
    const char* name;
    Reach reach;
};

inline std::vector<ReachCase> AllReaches() {
    return {{"CloudRtcV2", Reach::kCloudRtcV2}, {"CloudRtcV1", Reach::kCloudRtcV1}, {"Direct", Reach::kDirect}};
}
inline std::string ReachName(const ::testing::TestParamInfo<ReachCase>& info) { return info.param.name; }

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

    // The first window has the X server's focus and knows it.
    bool Focus() {
        return Activate(WindowId()) && WaitOnGui([&] { return Window()->isActiveWindow(); });
    }

    // xclip takes the clipboard of `display` (ours when empty) with `text`.
    static bool CopyWithXclip(const std::string& display, const std::string& text) {
        std::vector<std::string> command{"xclip", "-selection", "clipboard"};
        if (!display.empty()) command.insert(command.end(), {"-display", display});
        const auto result = platform::testing::RunProgram(command, text);
        return result && result->exitCode == 0;
    }
    // What xclip reads from the clipboard of `display` (ours when empty),
    // within 10 s. It reads on a thread of its own while the GUI runs, which
    // answers it when this process holds the clipboard.
    std::optional<std::string> PasteWithXclip(const std::string& display = "") {
        std::vector<std::string> command{"timeout", "10", "xclip", "-o", "-selection", "clipboard"};
        if (!display.empty()) command.insert(command.end(), {"-display", display});
        auto reading = std::async(std::launch::async, [command] { return platform::testing::RunProgram(command); });
        WaitOnGui([&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const auto result = reading.get();
        if (!result || result->exitCode != 0) return std::nullopt;
        return result->output;
    }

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
                                               std::to_string(viewer_.service.port()), "--ca", viewer_.service.caFile(),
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
        MakeController(std::move(computer), true, cloud ? &viewer_.wrapper.connect() : nullptr,
                       cloud ? &viewer_.wrapper.server() : nullptr);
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

    // The clipboard messages of kind `part` ("available", "request",
    // "content") the host received so far, without waiting.
    std::vector<nlohmann::json> ClipboardOnHost(const std::string& part) {
        std::vector<nlohmann::json> found;
        const nlohmann::json answer = HostCommand({{"cmd", "received"}, {"from", 0}});
        for (const auto& message : answer.value("messages", nlohmann::json::array())) {
            const nlohmann::json clipboard =
                message.value("desktop_client", nlohmann::json::object()).value("clipboard", nlohmann::json::object());
            if (clipboard.contains(part)) found.push_back(clipboard[part]);
        }
        return found;
    }

    std::string ServiceCertificates() const {
        return std::filesystem::path(viewer_.service.caFile()).parent_path().string();
    }

    // The service's CA also signs the direct hosts' certificates.
    testing::SignedInViewer viewer_{logger_->GetComponent("connect"), &gui_};
    std::optional<platform::testing::JsonLineClient> host_;
};

// A VNC computer: TigerVNC's Xvnc on 127.0.0.1 with VNC authentication over
// TLS, opened by the session and its controller in a display window.
class VncWindowTest : public DisplayWindowTest {
protected:
    // Starts Xvnc and, under a controller with display windows, the session
    // of its record.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        MakeController(computer_, true);
        session_->StartSession();
        ASSERT_TRUE(Streams()) << "no picture";
    }
    // Xvnc, and the record of it in computer_.
    void StartServer() {
        const auto passwords = platform::testing::RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
        ASSERT_TRUE(passwords && passwords->exitCode == 0) << "vncpasswd (tigervnc-tools) is missing";
        server_ = std::make_unique<testing::XvncServer>(
            320, 240,
            std::vector<std::string>{"-SecurityTypes", "TLSVnc", "-PasswordFile",
                                     folder_.WriteFile("passwd", passwords->output)});
        ASSERT_TRUE(server_->started()) << "Xvnc (tigervnc-standalone-server) did not start";
        computer_ = CreateServerContact(kVncProtocol);
        computer_->SetTcpHostName("127.0.0.1");
        computer_->SetTcpPort(server_->port());
        computer_->SetString(keys::kPasswordNonPersisted, "right-pw");
        computer_->SetInt(keys::kColorDepthCode, 3);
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
    std::shared_ptr<ServerContact> computer_;
};

}  // namespace vopa::e2e
