#include "ui/shell/sign_in_ui.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connect/testing/fake_connect_interface.h"
#include "contacts/connect_tokens.h"
#include "contacts/preferences.h"
#include "contacts/server_contact_list.h"
#include "contacts/signed_in_account.h"
#include "platform/testing/run_program.h"
#include "ui/shell/account_sign_in.h"
#include "ui/shell/testing/main_window_test_fixture.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

const SignedInAccount kDevice("", "device-token", "", "", "", "", {});
const SignedInAccount kAlice("alice@example.com", "alice-token", "Alice", "", "", "", {});
const SignedInAccount kBob("bob@example.com", "bob-token", "Bob", "", "", "", {});

// The status button on a tool bar of its own window and a File entry, over
// the stored tokens of the process's preferences and a fake Connect client.
class SignInUiTest : public MainWindowTest {
protected:
    SignInUiTest() {
        window_.addToolBar(&toolBar_);
        toolBar_.addWidget(ui_->statusButton());
        window_.setGeometry(100, 100, 400, 200);
    }

    void Store(const std::vector<SignedInAccount>& entries) {
        Preferences::Instance().SetAuthTokens(ConnectTokens(entries));
    }
    void ShowWindow() {
        ui_->Update();
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // A real click of the pointer at the button's centre.
    static void Click(QWidget* widget) {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        const auto clicked = platform::testing::RunProgram(
            {"xdotool", "mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "sleep", "0.1", "click",
             "1"});
        ASSERT_TRUE(clicked && clicked->exitCode == 0) << "xdotool did not run";
    }

    testing::FakeConnectInterface connect_;
    ServerContactList computers_;
    ConnectWrapperState wrapperState_ = kConnectWrapperSignedOff;
    AccountSignIn account_{Preferences::Instance(), connect_, computers_, [this] { return wrapperState_; },
                           [](const std::shared_ptr<ServerContact>&) {}};
    int signInsStarted_ = 0;
    int dashboardsOpened_ = 0;
    QMainWindow window_;
    QToolBar toolBar_;
    QAction fileEntry_{"Sign In..."};
    SignInUi* ui_ = new SignInUi(account_, &fileEntry_,
                                 SignInUi::Actions{[this] { ++signInsStarted_; },
                                                   [this] {
                                                       account_.SignOut();
                                                       ui_->Update();
                                                   },
                                                   [this] { ++dashboardsOpened_; }},
                                 &window_);
};

TEST_F(SignInUiTest, TheStoredAccountsAndTheWrapperGiveTheStateAndItsTexts) {
    struct Case {
        std::vector<SignedInAccount> entries;
        ConnectWrapperState wrapper;
        int state;
        QString button;
        bool menu;
        QString fileEntry;
    };
    const Case cases[] = {
        {{}, kConnectWrapperSignedOff, 1, "Sign In...", false, "Sign In..."},
        {{}, kConnectWrapperSigningIn, 1, "Sign In...", false, "Sign In..."},
        {{}, kConnectWrapperSignedOn, 1, "Sign In...", false, "Sign In..."},
        {{kDevice}, kConnectWrapperSignedOff, 1, "Sign In...", false, "Sign In..."},
        {{kDevice}, kConnectWrapperSigningIn, 1, "Sign In...", false, "Sign In..."},
        {{kDevice}, kConnectWrapperSignedOn, 1, "Sign In...", false, "Sign In..."},
        {{kDevice, kAlice}, kConnectWrapperSignedOff, 2, "Connecting...", false, "Disconnect"},
        {{kDevice, kAlice}, kConnectWrapperSigningIn, 2, "Connecting...", false, "Disconnect"},
        {{kDevice, kAlice}, kConnectWrapperSignedOn, 0, "alice@example.com", true, "Sign Out"},
        {{kBob, kAlice}, kConnectWrapperSignedOff, 2, "Connecting...", false, "Disconnect"},
        {{kBob, kAlice}, kConnectWrapperSigningIn, 2, "Connecting...", false, "Disconnect"},
        {{kBob, kAlice}, kConnectWrapperSignedOn, 0, "bob@example.com", true, "Sign Out"},
    };
    EXPECT_EQ(ui_->statusButton()->text(), "Sign In...");
    EXPECT_EQ(ui_->statusButton()->font().pointSize(), 9);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.entries.size()) + " entries, wrapper " + std::to_string(c.wrapper);
        Store(c.entries);
        wrapperState_ = c.wrapper;
        ui_->Update();
        ui_->OnFileMenuAboutToShow();
        EXPECT_EQ(account_.State(), c.state) << name;
        EXPECT_EQ(ui_->statusButton()->text(), c.button) << name;
        EXPECT_EQ(ui_->statusButton()->menu() != nullptr, c.menu) << name;
        EXPECT_EQ(fileEntry_.text(), c.fileEntry) << name;
    }
}

TEST_F(SignInUiTest, AClickSignedOutStartsTheBrowserSignIn) {
    Store({kDevice});
    wrapperState_ = kConnectWrapperSignedOn;
    ShowWindow();
    Click(ui_->statusButton());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return signInsStarted_ == 1; }));
    EXPECT_TRUE(connect_.revokedTokens.empty());
}

TEST_F(SignInUiTest, AClickWhileConnectingSignsOut) {
    Store({kDevice, kAlice});
    wrapperState_ = kConnectWrapperSigningIn;
    ShowWindow();
    ASSERT_EQ(ui_->statusButton()->text(), "Connecting...");
    Click(ui_->statusButton());
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return ui_->statusButton()->text() == "Sign In..."; }));
    EXPECT_EQ(Preferences::Instance().GetAuthTokens(), ConnectTokens({kDevice}));
    EXPECT_EQ(connect_.authTokens, ConnectTokens({kDevice}));
    ASSERT_EQ(connect_.revokedTokens.size(), 1u);
    EXPECT_EQ(connect_.revokedTokens[0], ConnectTokens({kAlice}));
    EXPECT_EQ(signInsStarted_, 0);
}

TEST_F(SignInUiTest, AClickSignedInOpensTheAccountMenuUnderTheButton) {
    Store({kDevice, kAlice});
    wrapperState_ = kConnectWrapperSignedOn;
    ShowWindow();
    QToolButton* button = ui_->statusButton();
    ASSERT_EQ(button->text(), "alice@example.com");
    Click(button);
    QMenu* menu = ui_->accountMenu();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Dashboard...");
    EXPECT_EQ(menu->actions()[1]->text(), "Sign Out");
    // The menu is drawn: its entries' texts on its background.
    const QRect shown(menu->pos(), menu->size());
    const QImage picture = QGuiApplication::primaryScreen()
                               ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                               .toImage();
    EXPECT_GT(testing::DistinctColours(picture), 2);

    // The dashboard entry, chosen by the pointer, opens the page.
    const QPoint entry = menu->mapToGlobal(menu->actionGeometry(menu->actions()[0]).center());
    const auto chosen = platform::testing::RunProgram(
        {"xdotool", "mousemove", std::to_string(entry.x()), std::to_string(entry.y()), "sleep", "0.1", "click", "1"});
    ASSERT_TRUE(chosen && chosen->exitCode == 0);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return dashboardsOpened_ == 1; }));
    EXPECT_TRUE(connect_.revokedTokens.empty());
}

TEST_F(SignInUiTest, TheFileEntrySignsOutUnlessSignedOut) {
    Store({kDevice});
    ui_->OnSignInActionTriggered();
    EXPECT_EQ(signInsStarted_, 1);

    for (const ConnectWrapperState wrapper : {kConnectWrapperSignedOn, kConnectWrapperSigningIn}) {
        Store({kDevice, kAlice});
        wrapperState_ = wrapper;
        connect_.revokedTokens.clear();
        ui_->OnSignInActionTriggered();
        EXPECT_EQ(Preferences::Instance().GetAuthTokens(), ConnectTokens({kDevice})) << wrapper;
        EXPECT_EQ(connect_.revokedTokens, std::vector<ConnectTokens>{ConnectTokens({kAlice})}) << wrapper;
    }
    EXPECT_EQ(signInsStarted_, 1);
}

}  // namespace
}  // namespace vopa
