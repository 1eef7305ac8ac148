/*
 * Drives the dialog with a fake Connect client whose signedOn flag and completion signal the tests
 * control, while the dialog's own timer runs in the event loop. The fixture keeps a copy of each
 * announced completion and can list the logged errors, so a refused state shows as an error
 * without an announcement. Completions raised on the test's thread are handled before the signal
 * call returns; those from another thread need the event loop to run.
 */
#include "connect/signin/oauth_login.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTranslator>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/testing/instance_capture.h"
#include "connect/service_endpoints.h"
#include "connect/signin/url_handler.h"
#include "connect/testing/fake_connect_interface.h"
#include "ui/widgets/waiting_spinner_widget.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using testing::ProcessEventsUntil;

// Takes the links the dialog opens in the browser.
class BrowserCapture : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by its name, so open has to be a slot. Handlers hold for the whole
    // process, and the destructor therefore removes them before other tests run.
    BrowserCapture() {
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    ~BrowserCapture() override {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    std::vector<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

class OAuthloginTest : public ::testing::Test {
protected:
    OAuthloginTest() {
        dialog.SetConnectInterface(&connect);
        // Reads the member at each call, so a test can change id after the dialog is built.
        dialog.SetIdProvider([this] { return id; });
        // Copies authInfo() while the signal is being raised, the moment at which listeners are
        // meant to read it.
        QObject::connect(&dialog, &OAuthlogin::OAuthTokenAvailable, [this] { announced.push_back(dialog.authInfo()); });
    }

    // Looks the widgets up by their object names in the form, since the dialog keeps its ui_
    // private.
    int Page() const { return dialog.findChild<QStackedWidget*>("contentStackedWidget")->currentIndex(); }
    QString LinkText() const { return dialog.findChild<QLabel*>("signInLink")->text(); }
    // Undoes the HTML escaping of the link: "a=1&amp;b=2" in the label text becomes "a=1&b=2".
    // Without this the query items after the first would have wrong names.
    QUrl LinkTarget() const {
        const QRegularExpressionMatch anchor = QRegularExpression("<a href=\"([^\"]*)\">").match(LinkText());
        QString href = anchor.captured(1);
        return QUrl(href.replace("&amp;", "&"));
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& entry : capture.entries()) {
            if (entry.level == LogLevel::Error) errors.push_back(entry.text);
        }
        return errors;
    }
    static ConnectInterface::AuthCompletedInfo Completion(const std::string& state) {
        ConnectInterface::AuthCompletedInfo info;
        info.state = state;
        info.account.email = "ada@example.test";
        info.account.token = "token-1";
        return info;
    }
    // The poll runs every 1000 ms, so 1500 ms leaves half a second to spare. A failed ASSERT_TRUE
    // returns from this helper alone; the calling test goes on.
    void SignOnAndWaitForTheLink() {
        connect.signedOn = true;
        ASSERT_TRUE(ProcessEventsUntil([&] { return Page() == 0; }, std::chrono::milliseconds(1500)));
    }

    // Members are built in this order and destroyed in reverse: capture is there before the dialog
    // fetches its log component, and connect outlives the dialog that listens to it.
    testing::InstanceCapture capture;
    testing::FakeConnectInterface connect;
    // The space and the slash make the link depend on correct escaping.
    std::string id = "sorvel id/1";
    OAuthlogin dialog;
    std::vector<ConnectInterface::AuthCompletedInfo> announced;
};

TEST_F(OAuthloginTest, ShowsTheLinkWithinASecondOfSignOn) {
    dialog.StartSignIn();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(Page(), 1);
    // No state exists until there is a link to carry it.
    EXPECT_TRUE(dialog.nonce().empty());

    SignOnAndWaitForTheLink();
    EXPECT_EQ(dialog.windowTitle(), "Sign into Vopa Desktop");
    // Twenty random bytes written as lower-case hex give 40 digits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(QString::fromStdString(dialog.nonce())).hasMatch());
    EXPECT_TRUE(LinkText().endsWith(">Click here to sign in via your web browser...</a>"));

    const QUrl expected(QString::fromStdString(BuildSignInUrl(ProcessServiceEndpoints(), true, id, dialog.nonce())));
    EXPECT_EQ(LinkTarget(), expected);
    const QUrlQuery query(LinkTarget());
    // QUrlQuery leaves a plus sign as it is, so a space written as "+" has to be turned back by
    // hand.
    EXPECT_EQ(query.queryItemValue("sorvelid", QUrl::FullyDecoded).replace('+', ' ').toStdString(), id);
    EXPECT_EQ(query.queryItemValue("state").toStdString(), dialog.nonce());
}

// Translates every text of one context, marking it.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string means "no translation here", which leaves texts of other contexts as they
        // are.
        return QString(context) == "oauthlogin" ? QStringLiteral("[%1]").arg(source) : QString();
    }
    // The base class reports itself empty as long as no translation file is loaded; this one makes
    // its texts in code.
    bool isEmpty() const override { return false; }
};

TEST_F(OAuthloginTest, ItsTextsAreTranslatedInTheFormsContext) {
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Title and link text are looked up when the link page is filled, so the translator has to be
    // installed by then.
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(dialog.windowTitle(), "[Sign into Vopa Desktop]");
    EXPECT_TRUE(LinkText().endsWith(">[Click here to sign in via your web browser...]</a>"));
}

TEST_F(OAuthloginTest, WaitsOnTheConnectingPageWithoutAnId) {
    id.clear();
    connect.signedOn = true;
    dialog.StartSignIn();
    // 1200 ms covers the check made by StartSignIn and the first timer tick at 1000 ms; both find
    // the id empty.
    EXPECT_FALSE(ProcessEventsUntil([&] { return Page() == 0; }, std::chrono::milliseconds(1200)));
    EXPECT_TRUE(dialog.nonce().empty());
}

TEST_F(OAuthloginTest, AcceptsTheOpenStateOnce) {
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    // A copy is needed: nonce() returns a reference to the member that acceptance clears.
    const std::string nonce = dialog.nonce();

    connect.SignalAuthCompleted(Completion(nonce));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], Completion(nonce));
    EXPECT_EQ(dialog.authInfo(), Completion(nonce));
    EXPECT_TRUE(dialog.nonce().empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Errors().empty());

    // The same state again now meets an empty nonce_, so it is logged as an error and not
    // announced.
    connect.SignalAuthCompleted(Completion(nonce));
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Bad nonce sent to auth info"});
}

TEST_F(OAuthloginTest, RefusesAStaleEmptyOrForeignState) {
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    const std::string first = dialog.nonce();
    dialog.StartSignIn();  // ready at once: a fresh request replaces the first
    EXPECT_NE(dialog.nonce(), first);
    // The second start reuses the spinner of the first instead of adding another child.
    EXPECT_EQ(dialog.findChildren<WaitingSpinnerWidget*>().size(), 1);

    // In turn: the state of the replaced request, no state, and one of the right length that was
    // never issued. Each logs one error, and the open request survives all three.
    for (const std::string& state : {first, std::string(), std::string(40, 'a')}) {
        connect.SignalAuthCompleted(Completion(state));
    }
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(Errors().size(), 3u);
    EXPECT_FALSE(dialog.nonce().empty());
}

TEST_F(OAuthloginTest, TakesACompletionFromTheSignallingThreadOnItsOwn) {
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    const std::string nonce = dialog.nonce();
    std::thread signalling([&] { connect.SignalAuthCompleted(Completion(nonce)); });
    // Joining proves the signal call has returned. The queued call cannot have run yet, because
    // this thread has not processed events since.
    signalling.join();
    EXPECT_TRUE(announced.empty());  // queued for the dialog's thread
    ASSERT_TRUE(ProcessEventsUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(announced[0], Completion(nonce));
}

TEST_F(OAuthloginTest, CancelLeavesTheRequestOpen) {
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    const std::string nonce = dialog.nonce();
    dialog.findChild<QPushButton*>("cancelButton")->click();
    // Cancelling hides the dialog but keeps the state valid, as the user may already be signing in
    // on the web page.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.nonce(), nonce);

    connect.SignalAuthCompleted(Completion(nonce));  // finished in the browser after all
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(OAuthloginTest, ReplacedConnectInterfaceNoLongerReaches) {
    dialog.StartSignIn();
    SignOnAndWaitForTheLink();
    testing::FakeConnectInterface second;
    dialog.SetConnectInterface(&second);
    // Both interfaces send the same open state, so only the disconnection can explain why the
    // first is not heard. Replacing the interface does not touch the state.
    connect.SignalAuthCompleted(Completion(dialog.nonce()));
    EXPECT_TRUE(announced.empty());
    second.SignalAuthCompleted(Completion(dialog.nonce()));
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(OAuthloginTest, InvitationOpensTheBrowserWithoutWaiting) {
    BrowserCapture browser;
    // An invitation link is built even without an id; the item then stays in the query with an
    // empty value.
    id.clear();
    QFileOpenEvent invitation(QUrl("vdz://join?invite=C0DE"));
    // The dialog has listened to the shared handler since its construction. Event, signal and
    // browser call run in one chain, so no event loop is needed before the checks. The filter does
    // not use the watched object for this event type, which is why null will do.
    EXPECT_TRUE(UrlHandler::Instance().eventFilter(nullptr, &invitation));

    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.nonce().size(), 40u);
    EXPECT_TRUE(browser.opened[0].toString().contains("&sorvelid=&"));
    EXPECT_EQ(browser.opened[0],
              QUrl(QString::fromStdString(
                  BuildInviteSignInUrl(ProcessServiceEndpoints(), true, "", dialog.nonce(), "C0DE"))));
}

TEST_F(OAuthloginTest, PaintsTheConnectingPageWithItsSpinner) {
    dialog.StartSignIn();
    auto* spinner = dialog.findChild<WaitingSpinnerWidget*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->size(), QSize(24, 24));
    EXPECT_EQ(spinner->stepInterval(), 42);
    EXPECT_FALSE(dialog.findChild<QWidget*>("spinnerConnecting")->isEnabled());

    // It turns, and each step repaints it centred on its laid-out parent.
    ASSERT_TRUE(ProcessEventsUntil([&] { return spinner->currentLine() > 0; }));

    const QImage picture = dialog.grab().toImage();
    // Counts colours instead of comparing with a fixed picture, since the spinner's position at
    // the grab depends on timing.
    EXPECT_GT(testing::DistinctColours(picture), 8);
    const QRect spinnerArea(spinner->mapTo(&dialog, QPoint(0, 0)), spinner->size());
    EXPECT_GT(testing::DistinctColours(picture.copy(spinnerArea)), 4);
}

}  // namespace
}  // namespace vopa

#include "oauth_login_test.moc"
