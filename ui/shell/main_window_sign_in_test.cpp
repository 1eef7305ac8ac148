/*
 * Drives a real main window through signing in, switching accounts, signing out and losing the
 * service, then checks the status button, menus, computer rows and stored tokens. Tokens go into
 * the shared Preferences before the window opens, and the window starts from them. Tests that need
 * a live stream first start a FakeConnectService and aim the process-wide endpoints at it, then
 * open the window and sign its client on. Answers arrive asynchronously, so results are polled
 * through ProcessEventsUntil, which keeps the Qt event loop turning. The fixture closes the window
 * before it puts the endpoints back.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "connect/connect_vopa.h"
#include "connect/service_endpoints.h"
#include "connect/signin/oauth_login.h"
#include "connect/testing/fake_connect_service.h"
#include "contacts/connect_tokens.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/signed_in_account.h"
#include "platform/testing/scoped_environment.h"
#include "ui/shell/computer_list_rules.h"
#include "ui/shell/main_window.h"
#include "ui/shell/testing/main_window_test_fixture.h"
#include "ui/shell/testing/silent_port.h"
#include "ui/shell/product_web_site.h"
#include "ui/testing/link_recorder.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using testing::FakeConnectService;
using testing::ProcessEventsUntil;

// A token whose payload names the device's subject, as the sign-in link needs.
const SignedInAccount kDevice("", "h.eyJzdWIiOiJ2aWV3ZXItc3ViamVjdCJ9.s", "", "", "", "", {});
// Unlike kDevice this entry has an email. The tests expect that email as the status button's text,
// while a token list holding kDevice alone counts as signed out.
const SignedInAccount kAlice("alice@example.com", "alice-token", "Alice", "", "", "", {});

// What a second Connect client of the test hears when its stream closes.
class CloseRecorder : public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    // The client must exist first. In the test the recorder is declared after the client, so it is
    // destroyed first, and the has_slots base then drops the connection.
    explicit CloseRecorder(ConnectVopa& client) { client.SignalClose.connect(this, &CloseRecorder::OnClose); }
    void OnClose(int32_t reason, int32_t) { lastReason = reason; }
    // Starts at -1, which means no close heard yet. It is atomic because the test polls it while
    // the signal may be raised on another thread.
    std::atomic<int32_t> lastReason{-1};
};

class MainWindowSignInTest : public MainWindowTest {
protected:
    // The body runs before the members are destroyed. Closing the window here ends its client
    // while revokedMutex_ and revoked_ still exist, which the TokenRevoked handler reaches through
    // `this`, and while the endpoints still name the test's service.
    ~MainWindowSignInTest() override {
        Close();
        ProcessServiceEndpoints() = savedEndpoints_;
    }

    // Replaces the stored token list as a whole. Call it before Open() when the window is to start
    // with these accounts.
    void Store(const std::vector<SignedInAccount>& entries) {
        Preferences::Instance().SetAuthTokens(ConnectTokens(entries));
    }
    static QToolButton* StatusButton(MainWindow& window) { return window.findChild<QToolButton*>("statusButton"); }
    // Gives the first OAuthlogin below the window, or null when there is none. Callers look it up
    // again after each opening instead of keeping the pointer.
    static OAuthlogin* SignInDialog(MainWindow& window) { return window.findChild<OAuthlogin*>(); }
    // Points the process's Connect client at `service` and trusts its certificate.
    void UseService(const FakeConnectService& service) {
        ProcessServiceEndpoints().serviceAddr = service.address();
        // SSL_CERT_FILE names the CA file that OpenSSL loads by default. On a second call emplace
        // destroys the earlier override before it builds the new one, so two overrides do not
        // overlap.
        trust_.emplace("SSL_CERT_FILE", service.caFile());
    }
    // Callers pass the open dialog's nonce as `state`, which ties the answer to that sign-in.
    static connect::ConnectServerMesg AuthCompleted(const std::string& state, const SignedInAccount& account) {
        connect::ConnectServerMesg message;
        connect::ConnectServerMesgAuthCompleted& completed = *message.mutable_auth_completed();
        completed.set_state(state);
        completed.set_token(account.token);
        completed.mutable_user_info()->set_email(account.email);
        completed.mutable_user_info()->set_first_name(account.firstname);
        return message;
    }
    // Opens the browser sign-in and completes it over the stream as the
    // service does once the user signed in as `account`.
    static void SignInThroughTheService(MainWindow& window, FakeConnectService& service, const SignedInAccount& account) {
        window.StartSignIn();
        OAuthlogin* dialog = SignInDialog(window);
        // The nonce is empty until the dialog has its link, so the answer can't be built earlier.
        // A failed ASSERT leaves just this helper, and the calling test goes on to its next
        // expectation.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog->nonce().empty(); })) << "no sign-in link";
        // "viewer" is the service's name for the window's stream, so the window's client has to be
        // signed on under it by now.
        service.Send("viewer", {AuthCompleted(dialog->nonce(), account)});
    }

    // Copied while the fixture is constructed, before a test body can call UseService().
    const ServiceEndpoints savedEndpoints_ = ProcessServiceEndpoints();
    std::optional<platform::testing::ScopedEnvironment> trust_;
    // The tokens the window's Connect client heard revoked; kept past the window.
    std::mutex revokedMutex_;
    // The TokenRevoked handler appends here and the test polls it, both under revokedMutex_.
    std::vector<std::string> revoked_;
};

TEST_F(MainWindowSignInTest, AnyLinkOfTheSignInPageAndTheFileEntryOpenTheBrowserSignIn) {
    MainWindow& window = Open();
    QMenu* file = window.findChild<QMenu*>("menuFile");
    QAction* entry = window.findChild<QAction*>("actionSign_In");
    // Emitted by hand because the menu is not popped up. The entry's text depends on the sign-in
    // state, so it is read after this signal.
    Q_EMIT file->aboutToShow();
    EXPECT_EQ(entry->text(), "Sign In...");

    // The link's address is deliberately a foreign one: activating the label is enough to start
    // the sign-in.
    Q_EMIT window.findChild<QLabel*>("signInLabel")->linkActivated("vopa://somewhere-else");
    EXPECT_TRUE(SignInDialog(window)->isVisible());
    // Without this close, the visibility check after the menu entry would pass on the dialog the
    // label opened.
    SignInDialog(window)->close();
    entry->trigger();
    EXPECT_TRUE(SignInDialog(window)->isVisible());
}

TEST_F(MainWindowSignInTest, TheAccountMenuOpensTheDashboardAndSignsOut) {
    Store({kDevice, kAlice});
    MainWindow& window = Open();
    QMenu* menu = window.findChild<QMenu*>("accountMenu");
    ASSERT_NE(menu, nullptr);
    // Catches both web schemes, so the dashboard address lands in links.opened instead of a
    // browser.
    testing::LinkRecorder links({"https", "http"});
    menu->actions().at(0)->trigger();
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.front(), QUrl(QString(kProductWebSite) + "/redir/dashboard"));
    menu->actions().at(1)->trigger();
    // Signing out removes Alice's entry but keeps the device's own.
    EXPECT_EQ(Preferences::Instance().GetAuthTokens(), ConnectTokens({kDevice}));
    EXPECT_EQ(StatusButton(window)->text(), "Sign In...");
}

TEST_F(MainWindowSignInTest, SigningOutClosesTheSessionsAndShowsEveryComputerOffline) {
    const std::string office = AddComputer("Office", os_type::kWindows);
    const std::string laptop = AddComputer("Laptop", os_type::kWindows);
    const std::string desk = AddComputer("Desk", os_type::kWindows);
    Store({kDevice, kAlice});
    MainWindow& window = Open();
    for (const std::string& id : {office, laptop}) {
        const auto contact = window.computers().GetServerContact(id);
        contact->SetInt(keys::kConnectionTypeCode, connection_type::kCloud);
        // Office and Laptop are put online by hand, so that there is a coloured state to lose.
        // Desk gets a real session instead.
        contact->SetBool(keys::kIsOnline, true);
    }
    const testing::SilentPort host;
    const auto live = window.computers().GetServerContact(desk);
    live->SetTcpHostName("127.0.0.1");
    live->SetTcpPort(host.port());
    Preferences::Instance().SetDword("ShouldUseSoftwareRenderer", 1);
    window.LaunchContact(live);
    ASSERT_EQ(window.controllers().size(), 1u);
    QAbstractItemModel* rows = window.findChild<QListView*>("serverListIconView")->model();
    // Reads one pixel of the tile picture in column 0. The row is searched at each call, so a
    // re-sort between calls does no harm; the id must be in the view, as the result is
    // dereferenced unchecked.
    const auto tint = [&](const std::string& id) {
        const int row = *ComputerListRules::FindRowByUniqueId(*rows, QString::fromStdString(id));
        return rows->index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(150, 148)).toImage().pixelColor(27, 40);
    };
    // Column 1 holds the status dot, sampled at its centre: (64, 64) of a 128 by 128 pixmap.
    const auto dot = [&](const std::string& id) {
        const int row = *ComputerListRules::FindRowByUniqueId(*rows, QString::fromStdString(id));
        return rows->index(row, 1).data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(128, 128)).toImage().pixelColor(64, 64);
    };
    // The colours must differ from the offline greys now, or finding those greys after signing out
    // would prove nothing.
    ASSERT_NE(tint(office), QColor(170, 170, 170));
    ASSERT_NE(dot(office), QColor(Qt::lightGray));

    // The closed service port leaves the wrapper signed off: the entry disconnects.
    Q_EMIT window.findChild<QMenu*>("menuFile")->aboutToShow();
    QAction* entry = window.findChild<QAction*>("actionSign_In");
    ASSERT_EQ(entry->text(), "Disconnect");
    entry->trigger();

    // The session's controller goes away through the event loop, not within trigger().
    EXPECT_TRUE(ProcessEventsUntil([&] { return window.controllers().empty(); }));
    for (const std::string& id : {office, laptop}) {
        EXPECT_EQ(tint(id), QColor(170, 170, 170)) << id;
        EXPECT_EQ(dot(id), QColor(Qt::lightGray)) << id;
    }
    EXPECT_EQ(Preferences::Instance().GetAuthTokens(), ConnectTokens({kDevice}));
    EXPECT_EQ(StatusButton(window)->text(), "Sign In...");
}

TEST_F(MainWindowSignInTest, ASecondAccountReplacesTheFirstWhoseTokenTheServiceRevokes) {
    FakeConnectService service({{"viewer", kDevice.token}, {"phone", kAlice.token}});
    ASSERT_NE(service.port(), 0) << "the fake Connect service did not start";
    UseService(service);
    Store({kDevice});
    MainWindow& window = Open();
    QToolButton* button = StatusButton(window);
    ConnectVopa& client = window.connectWrapper().connect();
    // Connected before SignOn(), so that no revocation can be missed.
    client.TokenRevoked.connect([this](const std::string& token) {
        std::lock_guard lock(revokedMutex_);
        revoked_.push_back(token);
    });
    client.SignOn();
    ASSERT_TRUE(service.WaitForEvent("signed_on viewer"));
    // The service's event shows its own side. The window may learn of the sign-on later, so its
    // state is awaited separately.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.connectWrapper().state() == kConnectWrapperSignedOn; }));
    // Signed on with the device's token alone: still signed out.
    EXPECT_EQ(button->text(), "Sign In...");

    SignInThroughTheService(window, service, kAlice);
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "alice@example.com"; }));
    // Alice's token signs a device on, for now.
    ConnectVopa probe(Logger::Instance()->GetComponent("probe"));
    const CloseRecorder probeCloses(probe);
    // The service lists Alice's token under "phone", so the probe's stream appears by that name
    // beside the window's "viewer".
    probe.UpdateAuthTokens(ConnectTokens({kAlice}));
    probe.SignOn();
    ASSERT_TRUE(service.WaitForEvent("signed_on phone"));

    const SignedInAccount bob("bob@example.com", "bob-token", "Bob", "", "", "", {});
    SignInThroughTheService(window, service, bob);
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "bob@example.com"; }));
    EXPECT_EQ(Preferences::Instance().GetAuthTokens().CollectEmails(), std::vector<std::string>{"bob@example.com"});
    const auto revoke = service.NextReceived("viewer", [](const auto& m) { return m.has_revoke_tokens(); });
    ASSERT_TRUE(revoke);
    // Exactly one token is revoked: Alice's, and not the device's own.
    ASSERT_EQ(revoke->revoke_tokens().tokens_size(), 1);
    EXPECT_EQ(revoke->revoke_tokens().tokens(0), kAlice.token);
    // Compares the whole list, so a second notice for the same token would fail too.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        std::lock_guard lock(revokedMutex_);
        return revoked_ == std::vector<std::string>{kAlice.token};
    }));
    // A new stream with Alice's token is refused as unknown (the service's
    // reason 2, which the client reports as 4).
    probe.SignOn();
    EXPECT_TRUE(ProcessEventsUntil([&] { return probeCloses.lastReason == 4; }, std::chrono::seconds(10)));

    // The stream goes and comes back: connecting, then Bob's account.
    service.Close("viewer");
    // Seeing this text first proves that Bob's address further down is a new label and not the one
    // left from before.
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "Connecting..."; }));
    client.SignOn();
    EXPECT_TRUE(service.WaitForEvent("signed_on viewer"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "bob@example.com"; }));
}

TEST_F(MainWindowSignInTest, WhileTheServiceIsGoneTheButtonShowsConnecting) {
    // Held in an optional so that the test can destroy the service midway and build another in its
    // place.
    std::optional<FakeConnectService> service(std::in_place, std::vector<FakeConnectService::Device>{{"viewer", kAlice.token}});
    ASSERT_NE(service->port(), 0) << "the fake Connect service did not start";
    UseService(*service);
    Store({kDevice, kAlice});
    MainWindow& window = Open();
    QToolButton* button = StatusButton(window);
    // Alice's token is stored but the stream isn't up yet, so the button shows neither her address
    // nor "Sign In...".
    EXPECT_EQ(button->text(), "Connecting...");
    window.connectWrapper().connect().SignOn();
    ASSERT_TRUE(ProcessEventsUntil([&] { return button->text() == "alice@example.com"; }, std::chrono::seconds(10)));

    service.reset();
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "Connecting..."; }, std::chrono::seconds(10)));
    // The account menu hangs on the button while signed on and is taken off while connecting; the
    // end of the test expects it back.
    EXPECT_EQ(button->menu(), nullptr);

    service.emplace(std::vector<FakeConnectService::Device>{{"viewer", kAlice.token}});
    ASSERT_NE(service->port(), 0);
    // The new service may have another port and certificate, so both settings are made again
    // before the client dials.
    UseService(*service);
    // As a wake from sleep does, rather than wait out the retry delay.
    window.connectWrapper().connect().SignOn();
    EXPECT_TRUE(ProcessEventsUntil([&] { return button->text() == "alice@example.com"; }, std::chrono::seconds(10)));
    EXPECT_NE(button->menu(), nullptr);
}

}  // namespace
}  // namespace vopa
