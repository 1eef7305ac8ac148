// The controller's status handling, dialogs and reconnects, against the
// aiortc test host with the controller's windows faked.

#include "session/controller/rd_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "contacts/contact_keys.h"
#include "platform/testing/json_line_client.h"
#include "session/controller/testing/controller_test.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

// Drives the real credentials dialog and session while the windows are fakes. Delays run on the
// manual clock, and WaitOnGui waits for what depends on the host.
class RDControllerTest : public vopa::testing::ControllerTest {
protected:
    template <typename T>
    T* DialogChild(const char* name) {
        // Looks a widget up by type and object name. It is null when either does not match, and
        // the tests use most results without a check.
        return controller_->credentialsDialog().findChild<T*>(name);
    }
};

TEST_F(RDControllerTest, AWrongPasswordPromptsAndTheRightOneReconnects) {
    std::shared_ptr<ServerContact> computer = Computer();
    // With no name the dialog's title label ends right after "for ", which the text check below
    // relies on.
    computer->SetDisplayName("");
    computer->SetPassword("wrong");
    MakeController(computer);
    session_->StartSession();

    ASSERT_TRUE(WaitOnGui([&] { return controller_->credentialsDialog().isVisible(); })) << "the credentials prompt";
    EXPECT_EQ(controller_->credentialsDialog().windowTitle(), "Computer Credentials");
    EXPECT_EQ(DialogChild<QLabel>("titleLabel")->text(), "<b>Enter computer credentials for </b>");
    // isVisibleTo asks whether the button would show along with its dialog, so it detects a button
    // hidden on purpose.
    EXPECT_FALSE(DialogChild<QPushButton>("screenShareButton")->isVisibleTo(&controller_->credentialsDialog()))
        << "a direct computer";
    QLineEdit* password = DialogChild<QLineEdit>("passwordEdit");
    // Also accepts that no widget has the focus, which happens when the dialog's window is not the
    // active one.
    EXPECT_TRUE(password->hasFocus() || QApplication::focusWidget() == nullptr);
    // keyClicks types into whatever the field already holds, so it is emptied first.
    password->clear();
    QTest::keyClicks(password, "right");
    QTest::mouseClick(DialogChild<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);

    EXPECT_TRUE(Streams()) << "pictures after the right password";
    EXPECT_TRUE(dialogs_.empty());
    // 3 is the connected status that the controller writes into the record at the first picture
    // after a connect.
    EXPECT_EQ(computer->GetInt(record_keys::kServerConnectionStatusNonPersisted), 3) << "connected at the picture";
}

TEST_F(RDControllerTest, AskingToShareTheScreenReconnectsWithInteractiveAuthentication) {
    std::shared_ptr<ServerContact> computer =
        Computer({"--command-port", "0", "--peer-info", R"({"supportsInteractiveAuth": true})"});
    // The host was started with port 0, which lets the system choose one, so the real port has to
    // be asked for.
    const std::optional<uint16_t> commandPort = CommandPort();
    ASSERT_TRUE(commandPort) << "the host's command port";
    computer->SetPassword("wrong");
    MakeController(computer);
    session_->StartSession();
    ASSERT_TRUE(WaitOnGui([&] { return controller_->credentialsDialog().isVisible(); }));

    controller_->credentialsDialog().on_screenShareButton_clicked();
    // The flags are read only once the new attempt has begun.
    ASSERT_TRUE(WaitOnGui([&] { return status() == Status::kConnecting; }));
    EXPECT_TRUE(computer->GetBool(record_keys::kUseInteractiveAuthNonPersisted));
    EXPECT_TRUE(session_->UsesInteractiveAuth());
    platform::testing::JsonLineClient host(*commandPort);
    // The host does the waiting, for one message with an interactive authentication part, and
    // answers when it has one or the time is up.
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

    // Escape rejects a Qt dialog, so this takes the same path as its Cancel button.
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
    // These are limits and not exact counts: the test accepts an end with or without a dialog and
    // with or without one reconnect, but not repeated ones.
    EXPECT_LE(dialogs_.size(), 1u);
    EXPECT_LE(CountLogged("Possible transient network error, reconnecting..."), 1u);
    EXPECT_EQ(closed_, 1);
}

TEST_F(RDControllerTest, AWakeReconnectsAConnectedSessionTwoSecondsLater) {
    MakeController(Computer());
    session_->StartSession();
    ASSERT_TRUE(Streams());

    power_.Resumed();
    // 1.9 s is just before the two-second delay, and the next 0.2 s passes it at 2.1 s.
    gui_.RunFor(clock_, TimeVal(1, 900000));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 0u);
    gui_.RunFor(clock_, TimeVal(0, 200000));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 1u);
    EXPECT_TRUE(Streams()) << "after the wake reconnect";
}

TEST_F(RDControllerTest, AWakeWhileConnectingDoesNothing) {
    MakeController(Computer());
    session_->StartSession();
    // The queue has not run since the start, so the wake arrives before the controller has seen
    // any status.
    ASSERT_EQ(status(), Status::kNotStarted) << "the start's reports are still queued";

    power_.Resumed();
    // Three seconds is more than the two a connected session waits, so a reconnect would have
    // shown up in the log.
    gui_.RunFor(clock_, TimeVal(3, 0));
    EXPECT_EQ(CountLogged("System waking, reconnecting..."), 0u);
}

TEST_F(RDControllerTest, TheStatusBarShowsStatisticsOnlyWhileConnectedAndAsked) {
    MakeController(Computer());
    const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
    // Turned on before connecting, so that only the missing connection can keep the bar empty in
    // the first check.
    preferences_.SetStatsDisplayLevel(1);
    control->statistics.Set({"before"});
    EXPECT_EQ(windows_.front()->statusBar, "") << "not connected";

    session_->StartSession();
    ASSERT_TRUE(Streams());
    control->statistics.Set({"rtt 3 ms"});
    EXPECT_EQ(windows_.front()->statusBar, "rtt 3 ms");
    preferences_.SetStatsDisplayLevel(0);
    // New statistics at level 0 empty the bar, so the earlier "rtt 3 ms" does not stay behind.
    control->statistics.Set({"rtt 4 ms"});
    EXPECT_EQ(windows_.front()->statusBar, "");
}

TEST_F(RDControllerTest, ClosedOnceAfterTheLastWindow) {
    std::shared_ptr<ServerContact> computer = Computer();
    MakeController(computer);
    computer->SetPasswordNonPersisted("once");
    ASSERT_EQ(windows_.size(), 1u);

    // Called twice to show that a repeated close neither closes the window again nor reports the
    // end twice.
    controller_->CloseWindows();
    controller_->CloseWindows();
    // The closing of the fake is reported by hand, after which the controller has no window left.
    windows_.front()->WindowClosed();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(windows_.front()->closes, 1);
    // The password meant for this session alone is dropped with the last window, and the status
    // goes back to 0.
    EXPECT_EQ(computer->GetPasswordNonPersisted(), "");
    EXPECT_EQ(computer->GetInt(record_keys::kServerConnectionStatusNonPersisted), 0);
}

}  // namespace
}  // namespace vopa
