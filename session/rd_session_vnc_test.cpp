// A VNC computer record opened by the session, against TigerVNC's Xvnc on
// 127.0.0.1 with VNC authentication.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "protocol/testing/vnc_servers.h"
#include "session/rd_session.h"
#include "session/testing/session_watch.h"

namespace vopa {
namespace {

using Status = RDSession::SessionControl::Status;
namespace keys = contact_keys;
constexpr int32_t kVncProtocol = 1;

// Runs a VNC record against a real server that asks for a password. StartServer has to come before
// MakeSession, which takes the port from the running server, and the session is then followed
// through watch_ as gui_ is pumped.
class RDSessionVncTest : public ::testing::Test {
protected:
    RDSessionVncTest() {
        logger_->SetSinks({sink_});
        profiles_.RunStartUpSequence();
        // With -f the tool is a filter: it reads the password from its input and writes the
        // password file's content to its output. A constructor cannot use a fatal assertion, so a
        // failure leaves passwords_ empty and StartServer reports it.
        const auto file = platform::testing::RunProgram({"vncpasswd", "-f"}, "right-pw\nright-pw\n");
        if (file && file->exitCode == 0) passwords_ = folder_.WriteFile("passwd", file->output);
    }
    void TearDown() override {
        // The session goes while its server is still running, so no lost connection is reported
        // during the clean-up.
        session_.reset();
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
    }

    void StartServer() {
        ASSERT_FALSE(passwords_.empty()) << "vncpasswd (tigervnc-tools) is missing";
        // VncAuth is the one security type offered, so the server cannot let a session in without
        // the password.
        server_ = std::make_unique<testing::XvncServer>(
            80, 60, std::vector<std::string>{"-SecurityTypes", "VncAuth", "-PasswordFile", passwords_});
        ASSERT_TRUE(server_->started()) << "Xvnc (tigervnc-standalone-server) did not start";
    }
    void MakeSession(const std::string& password) {
        std::shared_ptr<ServerContact> computer = CreateServerContact(kVncProtocol);
        computer->SetTcpHostName("127.0.0.1");
        computer->SetTcpPort(server_->port());
        computer->SetString(keys::kPasswordNonPersisted, password);
        computer->SetInt(keys::kColorDepthCode, 3);
        // No protocol factory is set, so the session makes its own client for this kind of record.
        RDSession::Dependencies dependencies;
        dependencies.profiles = &profiles_;
        dependencies.preferences = &preferences_;
        session_ = std::make_unique<RDSession>(logger_->GetComponent("test"), &gui_, std::move(computer), nullptr,
                                               nullptr, std::move(dependencies));
        watch_.Follow(*session_);
    }

    // Declared before preferences_, so Preferences is constructed with the temporary folders in
    // place.
    testing::TempSettingsFolders folders_;
    Preferences preferences_;
    InputProfileHelper profiles_{preferences_};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink_ = std::make_shared<vopa::testing::CaptureSink>();
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner gui_{clock_};
    vopa::testing::SessionWatch watch_{gui_};
    platform::testing::ScopedTempDir folder_;
    std::string passwords_;
    std::unique_ptr<testing::XvncServer> server_;
    std::unique_ptr<RDSession> session_;
};

TEST_F(RDSessionVncTest, AVncComputerConnectsShowsItsPictureAndConnectsAgainAfterAStop) {
    StartServer();
    MakeSession("right-pw");
    session_->StartSession();
    ASSERT_TRUE(watch_.Streams()) << "the server's pictures";
    ASSERT_NE(session_->protocol(), nullptr);
    EXPECT_EQ(session_->protocol()->GetRemoteServerInfo().osKind, 1u);
    EXPECT_NE(session_->menuModel(), nullptr);

    session_->StopSession();
    EXPECT_EQ(watch_.status(), Status::kNotStarted);
    // The client belongs to one run: the stop drops it, and the next start has to make another.
    EXPECT_EQ(session_->protocol(), nullptr);
    session_->StartSession();
    EXPECT_TRUE(watch_.Streams()) << "the server's pictures after a restart";
}

TEST_F(RDSessionVncTest, AWrongPasswordEndsTheSessionWithTheServersRefusal) {
    StartServer();
    MakeSession("wrong-pw");
    session_->StartSession();
    // The refusal arrives from the server some time after the start, so the end is waited for
    // while gui_ is pumped.
    ASSERT_TRUE(watch_.WaitOnGui([&] { return watch_.status() == Status::kEnded; }));
    // The reason stays readable after the session has ended.
    EXPECT_EQ(session_->GetFailure().errorCode, 1);
}

}  // namespace
}  // namespace vopa
