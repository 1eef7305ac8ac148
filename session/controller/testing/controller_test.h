#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPropertyAnimation>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/power/power_events.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "peer/testing/der_identity.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "session/controller/display_session_window.h"
#include "session/controller/rd_controller.h"
#include "session/controller/session_error_dialog.h"
#include "session/controller/testing/fake_session_window.h"
#include "session/rd_session.h"
#include "session/testing/session_watch.h"
#include "session/testing/test_host_launcher.h"
#include "transport/lan/local_peer_transport_factory.h"
#include "ui/display/rd_window_qt.h"

namespace vopa::testing {

// A controller of a direct session against the aiortc test host on
// 127.0.0.1, its GUI runner on the manual clock, its error dialog answered
// by the test, and its windows faked unless the test asks for display windows.
class ControllerTest : public ::testing::Test {
protected:
    using Status = RDSession::SessionControl::Status;

    ControllerTest() {
        logger_->SetSinks({sink_});
        const DerIdentity identity = MakeDerIdentity();
        GetLocalPeerTransportFactory().SetIdentity(identity.certificate, identity.key);
        profiles_.RunStartUpSequence();
    }
    void TearDown() override {
        controller_.reset();
        session_.reset();
        hosts_.StopAll();
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        for (const auto& line : hosts_.lines()) std::cerr << "host: " << line << "\n";
    }

    // A computer at a host that lets in "ada" with "right" only.
    std::shared_ptr<ServerContact> Computer(std::vector<std::string> hostOptions = {}) {
        std::shared_ptr<ServerContact> computer = CreateServerContact(2);
        computer->SetTcpHostName("127.0.0.1");
        hostOptions.insert(hostOptions.end(), {"--user", "ada", "--password", "right"});
        computer->SetTcpPort(hosts_.StartDirect(certificates_, hostOptions));
        computer->SetInt(contact_keys::kAudioPlaybackCode, audio_playback::kNone);
        computer->SetFullUsername("ada");
        computer->SetPassword("right");
        // The host keeps its own displays: no layout of the windows is asked
        // unless a test allows it.
        computer->SetBool(contact_keys::kChangeResolution, false);
        return computer;
    }
    // With `displayWindows` the controller opens its own windows; a cloud
    // computer's session goes through `connect` and `server`.
    void MakeController(std::shared_ptr<ServerContact> computer, bool displayWindows = false,
                        ConnectInterface* connect = nullptr, PeerConnectionsServer* server = nullptr) {
        RDSession::Dependencies sessionDependencies;
        sessionDependencies.profiles = &profiles_;
        sessionDependencies.preferences = &preferences_;
        sessionDependencies.makeProtocol = makeProtocol_;
        session_ = std::make_shared<RDSession>(logger_->GetComponent("test"), &gui_, std::move(computer), connect,
                                               server, std::move(sessionDependencies));
        RDController::Dependencies dependencies;
        dependencies.preferences = &preferences_;
        dependencies.power = &power_;
        dependencies.texturePools = texturePools_;
        dependencies.clock = clock_.AsClock();
        dependencies.localKeyboard = [this] { return localKeyboard_; };
        if (!displayWindows) {
            dependencies.openWindow = [this](const std::string& monitorId) {
                windows_.push_back(std::make_unique<FakeSessionWindow>(monitorId));
                return windows_.back().get();
            };
        }
        dependencies.runErrorDialog = [this](const DialogTexts& texts) {
            dialogs_.push_back(texts);
            return realErrorDialog_ && RunSessionErrorDialog(texts);
        };
        controller_ = std::make_unique<RDController>(session_, std::move(dependencies));
        controller_->Closed.connect([this] { ++closed_; });
        watch_.Follow(*session_);
    }

    // The port that the host started with "--command-port 0" gave.
    std::optional<uint16_t> CommandPort() const {
        for (const std::string& line : hosts_.lines())
            if (line.rfind("command_port ", 0) == 0) return static_cast<uint16_t>(std::stoi(line.substr(13)));
        return std::nullopt;
    }

    // Streams from a host of `displays` (as the host's --display takes them)
    // with a command port, in window-per-monitor mode or not.
    void Connect(const std::vector<std::string>& displays, bool windowPerMonitor) {
        std::vector<std::string> options{"--command-port", "0"};
        for (const std::string& display : displays) options.insert(options.end(), {"--display", display});
        std::shared_ptr<ServerContact> computer = Computer(options);
        computer->SetDisplayName("Lab");
        computer->SetBool(contact_keys::kWindowPerMonitor, windowPerMonitor);
        MakeController(computer);
        control_ = session_->GetSessionControl();
        control_->monitors.changed.connect([this](const RDSessionControl::Monitors&) { ++monitorReports_; });
        const std::optional<uint16_t> port = CommandPort();
        ASSERT_TRUE(port) << "the host's command port";
        host_ = std::make_unique<platform::testing::JsonLineClient>(*port);
        session_->StartSession();
        ASSERT_TRUE(Streams());
        ASSERT_TRUE(WaitOnGui([&] { return control_->monitors.Get().current.size() == displays.size(); }));
    }
    // The host publishes `displays`; true once the session has them.
    bool Publish(const std::vector<std::string>& displays) {
        const int before = monitorReports_;
        const std::optional<nlohmann::json> answer = host_->Run({{"cmd", "displays"}, {"displays", displays}});
        if (!answer || !answer->value("ok", false)) return false;
        return WaitOnGui([&] { return monitorReports_ > before; });
    }
    // The host's messages that have the dotted field `has`, once there are `count`.
    std::vector<nlohmann::json> HostReceived(const std::string& has, int count) {
        const std::optional<nlohmann::json> answer =
            host_->Run({{"cmd", "wait"}, {"has", has}, {"count", count}, {"timeout", 30}});
        if (!answer || !answer->contains("messages")) return {};
        return (*answer)["messages"].get<std::vector<nlohmann::json>>();
    }
    std::vector<std::string> WindowIds() const {
        std::vector<std::string> ids;
        for (const SessionWindow* window : controller_->windows()) ids.push_back(window->MonitorId());
        return ids;
    }
    bool WaitForWindows(const std::vector<std::string>& ids) {
        return WaitOnGui([&] { return WindowIds() == ids; });
    }
    std::shared_ptr<ServerContact> GetContact() const { return session_->contact(); }

    // The first picture placed the display windows, each with an animated
    // move; true once every move has ended and settled.
    bool WaitUntilPlaced() {
        const auto moving = [&] {
            for (SessionWindow* window : controller_->windows()) {
                const RDWindowQt* shown = static_cast<DisplaySessionWindow*>(window)->window();
                for (const QPropertyAnimation* move :
                     shown->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
                    if (move->state() == QAbstractAnimation::Running) return true;
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (moving()) {
            if (waited.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        gui_.RunFor(clock_, TimeVal(1, 0));
        return true;
    }
    bool WaitOnGui(const std::function<bool()>& done) { return watch_.WaitOnGui(done); }
    Status status() const { return watch_.status(); }
    bool Streams() { return watch_.Streams(); }
    size_t CountLogged(const std::string& text) const { return vopa::testing::CountLogged(*sink_, text); }

    platform::testing::ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    platform::testing::ScopedTempDir certificates_;
    platform::testing::ScopedEnvironment trust_{"SSL_CERT_FILE", certificates_.Child("ca.pem")};
    TempSettingsFolders folders_;
    Preferences preferences_;
    InputProfileHelper profiles_{preferences_};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
    ManualClock clock_;
    ManualThreadRunner gui_{clock_};
    SessionWatch watch_{gui_, [] { QCoreApplication::processEvents(); }};
    PowerEvents power_{true};
    TestHostLauncher hosts_;
    LocalKeyboard localKeyboard_;
    // Software drawing unless a test gives texture pools.
    BitmapRendererFactory::TexturePoolMaker texturePools_;
    std::vector<std::unique_ptr<FakeSessionWindow>> windows_;
    std::vector<DialogTexts> dialogs_;
    // Set before MakeController: the error dialog is shown and answered on
    // the screen instead of being dismissed at once.
    bool realErrorDialog_ = false;
    int closed_ = 0;
    // Set before MakeController: the session's Corran client, in place of the plain one.
    RDSession::Dependencies::MakeProtocol makeProtocol_;
    std::shared_ptr<RDSession> session_;
    std::unique_ptr<RDController> controller_;
    std::shared_ptr<RDSessionControl> control_;
    std::unique_ptr<platform::testing::JsonLineClient> host_;
    int monitorReports_ = 0;
};

}  // namespace vopa::testing
