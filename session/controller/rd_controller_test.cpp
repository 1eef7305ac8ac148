// The controller of a direct session against the aiortc test host on
// 127.0.0.1, with its windows faked and its error dialog answered by the test.

#include "session/controller/rd_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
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
#include "platform/testing/wait_for.h"
#include "session/controller/session_window.h"
#include "session/rd_session.h"
#include "session/testing/session_watch.h"
#include "session/testing/test_host_launcher.h"
#include "transport/lan/local_peer_transport_factory.h"

namespace vopa {
namespace {

using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;
using Status = RDSession::SessionControl::Status;
namespace record_keys = contact_keys;

class FakeWindow : public SessionWindow {
public:
    void CloseWindow() override {
        ++closes;
        WindowClosed();
    }
    void DeleteLater() override { deleted = true; }
    void SetStatusBarText(const std::string& text) override { statusBar = text; }
    void HideStatusBar() override { statusBar.clear(); }

    int closes = 0;
    bool deleted = false;
    std::string statusBar;
};

class RDControllerTest : public ::testing::Test {
protected:
    RDControllerTest() {
        logger_->SetSinks({sink_});
        const testing::DerIdentity identity = testing::MakeDerIdentity();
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
        computer->SetInt(record_keys::kAudioPlaybackCode, audio_playback::kNone);
        computer->SetFullUsername("ada");
        computer->SetPassword("right");
        return computer;
    }
    void MakeController(std::shared_ptr<ServerContact> computer) {
        RDSession::Dependencies sessionDependencies;
        sessionDependencies.profiles = &profiles_;
        sessionDependencies.preferences = &preferences_;
        session_ = std::make_shared<RDSession>(logger_->GetComponent("test"), &gui_, std::move(computer), nullptr,
                                               nullptr, std::move(sessionDependencies));
        RDController::Dependencies dependencies;
        dependencies.preferences = &preferences_;
        dependencies.power = &power_;
        dependencies.openWindow = [this](const std::string&) {
            windows_.push_back(std::make_unique<FakeWindow>());
            return windows_.back().get();
        };
        dependencies.runErrorDialog = [this](const DialogTexts& texts) {
            dialogs_.push_back(texts);
            return false;
        };
        controller_ = std::make_unique<RDController>(session_, std::move(dependencies));
        controller_->Closed.connect([this] { ++closed_; });
        watch_.Follow(*session_);
    }

    bool WaitOnGui(const std::function<bool()>& done) { return watch_.WaitOnGui(done); }
    Status status() const { return watch_.status(); }
    bool Streams() { return watch_.Streams(); }
    size_t CountLogged(const std::string& text) const { return vopa::testing::CountLogged(*sink_, text); }
    template <typename T>
    T* DialogChild(const char* name) {
        return controller_->credentialsDialog().findChild<T*>(name);
    }

    ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    ScopedTempDir certificates_;
    ScopedEnvironment trust_{"SSL_CERT_FILE", certificates_.Child("ca.pem")};
    vopa::testing::TempSettingsFolders folders_;
    Preferences preferences_;
    InputProfileHelper profiles_{preferences_};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink_ = std::make_shared<vopa::testing::CaptureSink>();
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner gui_{clock_};
    vopa::testing::SessionWatch watch_{gui_, [] { QCoreApplication::processEvents(); }};
    PowerEvents power_{true};
    vopa::testing::TestHostLauncher hosts_;
    std::vector<std::unique_ptr<FakeWindow>> windows_;
    std::vector<DialogTexts> dialogs_;
    int closed_ = 0;
    std::shared_ptr<RDSession> session_;
    std::unique_ptr<RDController> controller_;
};

TEST_F(RDControllerTest, AWrongPasswordPromptsAndTheRightOneReconnects) {
    std::shared_ptr<ServerContact> computer = Computer();
    computer->SetDisplayName("");
    computer->SetPassword("wrong");
    MakeController(computer);
    session_->StartSession();

    ASSERT_TRUE(WaitOnGui([&] { return controller_->credentialsDialog().isVisible(); })) << "the credentials prompt";
    EXPECT_EQ(controller_->credentialsDialog().windowTitle(), "Computer Credentials");
    EXPECT_EQ(DialogChild<QLabel>("titleLabel")->text(), "<b>Enter computer credentials for </b>");
    EXPECT_FALSE(DialogChild<QPushButton>("screenShareButton")->isVisibleTo(&controller_->credentialsDialog()))
        << "a direct computer";
    QLineEdit* password = DialogChild<QLineEdit>("passwordEdit");
    EXPECT_TRUE(password->hasFocus() || QApplication::focusWidget() == nullptr);
    password->clear();
    QTest::keyClicks(password, "right");
    QTest::mouseClick(DialogChild<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);

    EXPECT_TRUE(Streams()) << "pictures after the right password";
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(computer->GetInt(record_keys::kServerConnectionStatusNonPersisted), 2);
}

TEST_F(RDControllerTest, AskingToShareTheScreenReconnectsWithInteractiveAuthentication) {
    std::shared_ptr<ServerContact> computer =
        Computer({"--command-port", "0", "--peer-info", R"({"supportsInteractiveAuth": true})"});
    std::optional<uint16_t> commandPort;
    for (const std::string& line : hosts_.lines())
        if (line.rfind("command_port ", 0) == 0) commandPort = static_cast<uint16_t>(std::stoi(line.substr(13)));
    ASSERT_TRUE(commandPort) << "the host's command port";
    computer->SetPassword("wrong");
    MakeController(computer);
    session_->StartSession();
    ASSERT_TRUE(WaitOnGui([&] { return controller_->credentialsDialog().isVisible(); }));

    controller_->credentialsDialog().on_screenShareButton_clicked();
    ASSERT_TRUE(WaitOnGui([&] { return status() == Status::kConnecting; }));
    EXPECT_TRUE(computer->GetBool(record_keys::kUseInteractiveAuthNonPersisted));
    EXPECT_TRUE(session_->UsesInteractiveAuth());
    platform::testing::JsonLineClient host(*commandPort);
    const std::optional<nlohmann::json> answer =
        host.Run({{"cmd", "wait"}, {"has", "auth.interactive_auth"}, {"count", 1}, {"timeout", 30}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << "the host sees interactive authentication requested";
}

TEST_F(RDControllerTest, CancellingThePromptClosesTheWindows) {
    std::shared_ptr<ServerContact> computer = Computer();
    computer->SetPassword("wrong");
    MakeController(computer);
    session_->StartSession();
    ASSERT_TRUE(WaitOnGui([&] { return controller_->credentialsDialog().isVisible(); }));

    QTest::keyClick(&controller_->credentialsDialog(), Qt::Key_Escape);
    ASSERT_TRUE(WaitOnGui([&] { return closed_ > 0; }));
    EXPECT_EQ(closed_, 1);
    EXPECT_TRUE(windows_.front()->deleted);
}

TEST_F(RDControllerTest, AHostThatWentAwayIsNotRetriedForEver) {
    MakeController(Computer());
    session_->StartSession();
    ASSERT_TRUE(Streams());

    hosts_.StopAll();
    ASSERT_TRUE(WaitOnGui([&] { return closed_ > 0; })) << "the windows close, after a dialog at most";
    EXPECT_LE(dialogs_.size(), 1u);
    EXPECT_LE(CountLogged("Possible transient network error, reconnecting..."), 1u);
    EXPECT_EQ(closed_, 1);
}

TEST_F(RDControllerTest, AWakeReconnectsAConnectedSessionTwoSecondsLater) {
    MakeController(Computer());
    session_->StartSession();
    ASSERT_TRUE(Streams());

    power_.Resumed();
    gui_.RunFor(clock_, TimeVal(1, 900000));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 0u);
    gui_.RunFor(clock_, TimeVal(0, 200000));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 1u);
    EXPECT_TRUE(Streams()) << "after the wake reconnect";
}

TEST_F(RDControllerTest, AWakeWhileConnectingDoesNothing) {
    MakeController(Computer());
    session_->StartSession();
    ASSERT_EQ(status(), Status::kNotStarted) << "the start's reports are still queued";

    power_.Resumed();
    gui_.RunFor(clock_, TimeVal(3, 0));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 0u);
}

TEST_F(RDControllerTest, TheStatusBarShowsStatisticsOnlyWhileConnectedAndAsked) {
    MakeController(Computer());
    const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
    preferences_.SetStatsDisplayLevel(1);
    control->statistics.Set({"before"});
    EXPECT_EQ(windows_.front()->statusBar, "") << "not connected";

    session_->StartSession();
    ASSERT_TRUE(Streams());
    control->statistics.Set({"rtt 3 ms"});
    EXPECT_EQ(windows_.front()->statusBar, "rtt 3 ms");
    preferences_.SetStatsDisplayLevel(0);
    control->statistics.Set({"rtt 4 ms"});
    EXPECT_EQ(windows_.front()->statusBar, "");
}

TEST_F(RDControllerTest, ClosedOnceAfterTheLastWindow) {
    std::shared_ptr<ServerContact> computer = Computer();
    MakeController(computer);
    computer->SetPasswordNonPersisted("once");
    ASSERT_EQ(windows_.size(), 1u);

    controller_->CloseWindows();
    controller_->CloseWindows();
    windows_.front()->WindowClosed();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(windows_.front()->closes, 1);
    EXPECT_EQ(computer->GetPasswordNonPersisted(), "");
    EXPECT_EQ(computer->GetInt(record_keys::kServerConnectionStatusNonPersisted), 0);
}

}  // namespace
}  // namespace vopa
