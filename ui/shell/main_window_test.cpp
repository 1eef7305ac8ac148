/*
 * Opens the main window on temporary settings and checks its form, menus, page choice, stored
 * state, dialogs, web links, proxy settings and diagnostic archive. A typical test writes
 * preferences or adds computers, calls Open(), triggers an action and reads the result from the
 * widgets, from Preferences or from files. Page numbers run through many tests: the stacked widget
 * holds icons at 0, sign-in at 1, no computers at 2 and the table at 3, and the stored view modes
 * 0 and 3 use the same numbers. Preferences, endpoints, log sinks and environment variables belong
 * to the whole process, so a test that changes them relies on scoped objects, a fixture or its own
 * last lines to undo it.
 */
#include "ui/shell/main_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QSortFilterProxyModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/logging/daily_file_sink.h"
#include "base/logging/log_directory.h"
#include "base/logging/log_dispatcher.h"
#include "base/logging/logger.h"
#include "base/testing/instance_capture.h"
#include "base/testing/temp_settings_folders.h"
#include "connect/service_endpoints.h"
#include "ui/settings/general_settings_window.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/testing/proxy_programs.h"
#include "contacts/connect_tokens.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/signed_in_account.h"
#include "platform/testing/file_status.h"
#include "platform/single_instance.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "session/control/stats/rtc_stats_collector.h"
#include "ui/shell/client_version.h"
#include "ui/shell/product_web_site.h"
#include "ui/shell/testing/main_window_test_fixture.h"
#include "ui/shell/window_state_store.h"
#include "ui/testing/link_recorder.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = contact_keys;




TEST_F(MainWindowTest, TheFormHasItsObjectsByName) {
    // className() names the object's own class, so a subclass put in place of a listed widget
    // would fail as well. Layouts are found by name like widgets because both are QObjects.
    const std::map<QString, QString> classes = {
        {"centralWidget", "QWidget"},
        {"horizontalLayout", "QHBoxLayout"},
        {"mainStackedWidget", "QStackedWidget"},
        {"serverListIconViewPage", "QWidget"},
        {"verticalLayout_2", "QVBoxLayout"},
        {"serverListIconView", "QListView"},
        {"signInPage", "QWidget"},
        {"verticalLayout_3", "QVBoxLayout"},
        {"signInLabel", "QLabel"},
        {"zeroServersPages", "QWidget"},
        {"verticalLayout", "QVBoxLayout"},
        {"zeroServersLabel", "QLabel"},
        {"serverListTableViewPage", "QWidget"},
        {"verticalLayout1", "QVBoxLayout"},
        {"serverListTableView", "QTableView"},
        {"menuBar", "QMenuBar"},
        {"menuFile", "QMenu"},
        {"menuView", "QMenu"},
        {"menuHelp", "QMenu"},
        {"mainToolBar", "QToolBar"},
        {"statusBar", "QStatusBar"},
        {"searchField", "QLineEdit"},
        {"iconResizeSlider", "QSlider"},
    };
    MainWindow& window = Open();
    for (const auto& [name, className] : classes) {
        QObject* object = window.findChild<QObject*>(name);
        ASSERT_NE(object, nullptr) << name.toStdString();
        EXPECT_EQ(object->metaObject()->className(), className) << name.toStdString();
    }
    auto* stack = window.findChild<QStackedWidget*>("mainStackedWidget");
    // The order matters because the other tests, and the stored view mode, refer to pages by
    // index.
    const QStringList pages = {"serverListIconViewPage", "signInPage", "zeroServersPages", "serverListTableViewPage"};
    for (int page = 0; page < pages.size(); ++page) EXPECT_EQ(stack->widget(page)->objectName(), pages[page]);
    EXPECT_EQ(window.windowTitle(), "Vopa Desktop");
}

// "-" stands for a separator.
TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrder) {
    // A separator is written as {"-"}, which leaves its text and shortcut empty.
    struct Entry {
        QString name;
        QString text;
        QString shortcut;
    };
    // Separators count as entries, two in a row included, so the Help menu must hold thirteen
    // actions.
    const std::map<QString, std::vector<Entry>> menus = {
        {"menuFile",
         {{"actionAdd_NewComputer", "Add New...", "Ctrl+N"},
          {"-"},
          {"actionSign_In", "Sign In...", ""},
          {"-"},
          {"actionSettings", "Settings", "Ctrl+,"},
          {"-"},
          {"actionExit", "Exit", "Ctrl+Q"}}},
        {"menuView",
         {{"actionViewAsIcons", "as Icons", "Ctrl+1"},
          {"actionViewAsList", "as List", "Ctrl+2"},
          {"-"},
          {"actionToggle_Statusbar", "Toggle Statusbar", ""}}},
        {"menuHelp",
         {{"actionVopa_Desktop_Help", "Help Forum...", ""},
          {"actionReport_an_issue", "Report an Issue...", ""},
          {"actionFeature_Requests", "Feature Requests...", ""},
          {"-"},
          {"-"},
          {"actionShowCorranConnectionStats", "Show Corran Connection Stats", ""},
          {"actionDiagnosticLogs", "Diagnostic Logs...", ""},
          {"-"},
          {"actionCheck_For_Updates", "Check for Updates...", ""},
          {"action_vopadesktop_on_Twitter", "@vopadesktop on Twitter", ""},
          {"-"},
          {"actionShow_What_s_New", "What's New...", ""},
          {"actionAbout_Vopa_Desktop", "About Vopa Desktop...", ""}}},
    };
    MainWindow& window = Open();
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({"File", "View", "Help"}));
    for (const auto& [menuName, entries] : menus) {
        const QList<QAction*> actions = window.findChild<QMenu*>(menuName)->actions();
        // Stops the test on a length mismatch, since the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(actions.size(), static_cast<int>(entries.size())) << menuName.toStdString();
        for (int i = 0; i < actions.size(); ++i) {
            const Entry& entry = entries[i];
            if (entry.name == "-") {
                EXPECT_TRUE(actions[i]->isSeparator()) << menuName.toStdString() << " " << i;
                continue;
            }
            EXPECT_EQ(actions[i]->objectName(), entry.name);
            EXPECT_EQ(actions[i]->text(), entry.text);
            // An empty string makes an empty QKeySequence, so entries listed with "" must have no
            // shortcut.
            EXPECT_EQ(actions[i]->shortcut(), QKeySequence(entry.shortcut)) << entry.name.toStdString();
        }
    }
    EXPECT_TRUE(window.findChild<QAction*>("actionViewAsIcons")->isCheckable());
    EXPECT_TRUE(window.findChild<QAction*>("actionShowCorranConnectionStats")->isCheckable());
}

TEST_F(MainWindowTest, TheWindowLevelActionsCarryTheirShortcuts) {
    MainWindow& window = Open();
    // Keyed by the visible text, as these actions are looked up here without object names.
    std::map<QString, QList<QKeySequence>> shortcuts;
    for (QAction* action : window.actions()) shortcuts[action->text()] = action->shortcuts();
    // Qt has two keys for this: Key_Return on the main block and Key_Enter on the keypad. Both
    // have to start a connection.
    EXPECT_EQ(shortcuts["Connect"], QList<QKeySequence>({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}));
    EXPECT_EQ(shortcuts["Edit"], QList<QKeySequence>({QKeySequence("Ctrl+I")}));
    EXPECT_EQ(shortcuts["Delete"], QList<QKeySequence>({QKeySequence(Qt::Key_Backspace)}));
    EXPECT_EQ(shortcuts["Ask to Share Screen"], QList<QKeySequence>({QKeySequence("Ctrl+S")}));
    // Uses count() because operator[] would insert a missing name and so hide its absence.
    for (const char* text : {"Disconnect", "Create Shortcut...", "Duplicate"}) EXPECT_EQ(shortcuts.count(text), 1u);
}

TEST_F(MainWindowTest, TheShownWindowIsNotBlank) {
    AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    const QImage shot = window.grab().toImage();
    // An unpainted window would show one colour or a few. Text, icons and their smoothed edges
    // bring the number above ten.
    EXPECT_GT(testing::DistinctColours(shot), 10);
    EXPECT_EQ(window.windowTitle(), "Vopa Desktop");
}

TEST_F(MainWindowTest, WithoutComputersSignedOutShowsTheSignInPage) {
    // Runs with the icon mode and the table mode, to show that an empty list overrides either of
    // them.
    for (int mode : {0, 3}) {
        Preferences::Instance().SetDword("ServerListViewMode", mode);
        MainWindow& window = Open();
        EXPECT_EQ(Stack(window)->currentIndex(), 1) << mode;
        EXPECT_FALSE(Slider(window)->isVisible());
        // The next pass needs a new window, so that the changed mode is read at start.
        Close();
    }
}

TEST_F(MainWindowTest, WithoutComputersSignedInShowsTheZeroComputersPage) {
    // Being signed in is the one difference from the test before, and it moves the empty list from
    // page 1 to page 2.
    SignIn("me@example.com");
    for (int mode : {0, 3}) {
        Preferences::Instance().SetDword("ServerListViewMode", mode);
        MainWindow& window = Open();
        EXPECT_EQ(Stack(window)->currentIndex(), 2) << mode;
        EXPECT_FALSE(Slider(window)->isVisible());
        Close();
    }
}

TEST_F(MainWindowTest, AComputerShowsTheStoredMode) {
    AddComputer("Office", os_type::kWindows);
    Preferences::Instance().SetDword("ServerListViewMode", 3);
    MainWindow& window = Open();
    EXPECT_EQ(Stack(window)->currentIndex(), 3);
    EXPECT_FALSE(Slider(window)->isVisible());
    // Switching does two things: it shows the page and stores the mode. The slider sizes icons, so
    // it appears with page 0 and is hidden with page 3.
    window.on_switchView_triggered(0);
    EXPECT_EQ(Stack(window)->currentIndex(), 0);
    EXPECT_TRUE(Slider(window)->isVisible());
    EXPECT_EQ(Preferences::Instance().GetServerListViewMode(), 0u);
}

TEST_F(MainWindowTest, RemovingTheLastComputerShowsTheSignInPageAndAddingOneTheStoredMode) {
    MainWindow& window = Open();
    auto contact = std::shared_ptr<ServerContact>(CreateServerContact(protocol_type::kCorran));
    window.computers().AddContact(contact);
    // No event wait is needed: the page follows the list's change within the call. The test stores
    // no mode of its own and expects the icon page.
    EXPECT_EQ(Stack(window)->currentIndex(), 0);
    window.computers().EraseContact(contact->GetUniqueId());
    EXPECT_EQ(Stack(window)->currentIndex(), 1);
}

TEST_F(MainWindowTest, TheSliderSizesTheTiles) {
    AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    auto* view = window.findChild<QListView*>("serverListIconView");
    Slider(window)->setValue(40);
    // The icon's height is two thirds of its width, rounded down: 114 gives 76, and 442 further
    // down gives 294 from 294.67.
    EXPECT_EQ(view->iconSize(), QSize(114, 76));
    // The tile is as wide as the icon and 20 taller, 96 against 76.
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::SizeHintRole).toSize(), QSize(114, 96));
    EXPECT_EQ(Preferences::Instance().GetDword("IconResizeSlider", 0), 40u);
    Slider(window)->setValue(99);
    EXPECT_EQ(view->iconSize(), QSize(442, 294));
}

TEST_F(MainWindowTest, ClosingWithALiveSessionOnlyHides) {
    auto contact = AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    // Status 3 makes the window treat this computer as having a live session, which turns close()
    // into hiding.
    window.computers().GetServerContact(contact)->SetInt(keys::kServerConnectionStatusNonPersisted, 3);
    window.close();
    EXPECT_FALSE(window.isVisible());
    // Nothing is stored yet, which shows that close() did not take the path of a real exit. The
    // exit below must write geometry, state and header.
    EXPECT_FALSE(WindowStateStore().Read(WindowStateStore::kGeometry).has_value());
    window.on_actionExit_triggered();
    for (const char* name : {WindowStateStore::kGeometry, WindowStateStore::kState, WindowStateStore::kHeader}) {
        EXPECT_TRUE(WindowStateStore().Read(name).has_value()) << name;
    }
}

TEST_F(MainWindowTest, ALaterStartBringsBackTheWindowClosedToHidden) {
    const platform::testing::ScopedTempDir runtime;
    // A runtime folder of its own keeps this test apart from another client running in the same
    // login session. The variable is declared after the folder, so it is put back before the
    // folder goes.
    const platform::testing::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime.path());
    auto contact = AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    // False means that no other instance was found, so this window is now the running one that a
    // later start will meet.
    ASSERT_FALSE(window.ForwardToRunningInstance());
    window.computers().GetServerContact(contact)->SetInt(keys::kServerConnectionStatusNonPersisted, 3);
    window.close();
    ASSERT_FALSE(window.isVisible());

    // Plays the second start. The name has to match the one the window's instance runs under, or
    // Check() would not report kOtherRunning.
    platform::SingleInstance later("com_quorix_vopa_client");
    ASSERT_EQ(later.Check(), platform::SingleInstance::Outcome::kOtherRunning);
    EXPECT_TRUE(later.WakeRunningInstance());
    // The wake-up arrives through the event loop, and it must bring the window to the front as
    // well as show it.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return window.isVisible() && window.isActiveWindow(); }));
    // The contact still counts as live, so close() would merely hide the window again. Exit ends
    // it.
    window.on_actionExit_triggered();
}

TEST_F(MainWindowTest, ANewWindowRestoresTheGeometry) {
    {
        MainWindow& window = Open();
        window.setGeometry(40, 50, 640, 420);
        // The window system may apply the size later, and exiting before that would store the old
        // one.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.size() == QSize(640, 420); }));
        window.on_actionExit_triggered();
        Close();
    }
    // Built directly and not shown: the size has to be restored by the constructor itself.
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(640, 420));
}

TEST_F(MainWindowTest, ReplacingARowKeepsTheSelectedProxyPosition) {
    AddComputer("Alpha", os_type::kWindows);
    AddComputer("Bravo", os_type::kWindows);
    AddComputer("Charlie", os_type::kWindows);
    for (int mode : {0, 3}) {
        Preferences::Instance().SetDword("ServerListViewMode", mode);
        MainWindow& window = Open();
        // The cast gives both branches of the conditional the common base type, so the rest of the
        // loop serves either view.
        QAbstractItemView* view = mode == 0 ? static_cast<QAbstractItemView*>(window.findChild<QListView*>())
                                            : window.findChild<QTableView*>();
        // The Rows flag selects the full width of the row. selectedRows() leaves out rows that are
        // selected in part.
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const auto selected = window.SelectedContacts();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front()->GetDisplayName(), "Alpha");
        // The change replaces the contact's row in the model. A selection tied to the old row
        // would be lost here; it has to stay on row 0 and still lead to the same contact.
        selected.front()->SetBool(keys::kIsOnline, true);
        const QModelIndexList now = view->selectionModel()->selectedRows();
        ASSERT_EQ(now.size(), 1) << mode;
        EXPECT_EQ(now.front().row(), 0);
        EXPECT_EQ(window.SelectedContacts().front(), selected.front());
        Close();
    }
}

// The visible settings windows of the process.
std::vector<GeneralSettingsWindow*> ShownSettingsWindows() {
    std::vector<GeneralSettingsWindow*> shown;
    // Searches the top-level widgets of the whole process, so a stray second window is found
    // whoever its parent is. Hidden windows are in that list too, hence the visibility check.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* settings = qobject_cast<GeneralSettingsWindow*>(widget);
        if (settings && settings->isVisible()) shown.push_back(settings);
    }
    return shown;
}

TEST_F(MainWindowTest, SettingsOpensOneWindowWithoutModalityAtItsGeneralPage) {
    MainWindow& window = Open();
    auto* settings = window.findChild<QAction*>("actionSettings");
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ASSERT_EQ(ShownSettingsWindows().size(), 1u);
    GeneralSettingsWindow* shown = ShownSettingsWindows().front();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    EXPECT_FALSE(shown->isModal());
    auto* pages = shown->findChild<QListWidget*>("settingTitles");
    ASSERT_NE(pages, nullptr);
    // Moves off the General page, since otherwise the return to it could not be seen.
    pages->setCurrentRow(GeneralSettingsWindow::kNetworkPage);
    // Opened again: the same window, back at General.
    settings->trigger();
    // Compares pointers, so a new window that replaced the old one would fail too.
    ASSERT_EQ(ShownSettingsWindows(), std::vector<GeneralSettingsWindow*>{shown});
    EXPECT_EQ(pages->currentRow(), GeneralSettingsWindow::kGeneralPage);
    // Still usable while the settings window is open.
    EXPECT_TRUE(window.isEnabled());
    // The settings window must go with the main window and not keep standing alone.
    Close();
    EXPECT_TRUE(ShownSettingsWindows().empty());
}

TEST_F(MainWindowTest, TheWebPagesOpenTheirAddresses) {
    struct Case {
        const char* action;
        std::string url;
    };
    const std::string site = kProductWebSite;
    const Case cases[] = {
        {"actionFeature_Requests", site + "/redir/featurereq/vdwin"},
        {"actionVopa_Desktop_Help", site + "/help?source=vdvwin"},
        {"actionReport_an_issue", site + "/redir/newissue?source=vdvwin"},
        {"actionShow_What_s_New", site + "/redir/new/win?version=" + std::to_string(kClientVersionNumber)},
        {"action_vopadesktop_on_Twitter", kProductTwitterPage},
    };
    MainWindow& window = Open();
    testing::LinkRecorder links({"https", "http"});
    for (const Case& c : cases) {
        // Emptied for each case, so that a size of 1 means this action opened one address.
        links.opened.clear();
        window.findChild<QAction*>(c.action)->trigger();
        ASSERT_EQ(links.opened.size(), 1) << c.action;
        EXPECT_EQ(links.opened.front(), QUrl(QString::fromStdString(c.url))) << c.action;
    }
    links.opened.clear();
    window.on_userViewDashboardRequested();
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.front(), QUrl(QString::fromStdString(site + "/redir/dashboard")));
    // Pins the number itself. The address of the What's New page above is built from the same
    // constant and would follow a wrong value unnoticed.
    EXPECT_EQ(kClientVersionNumber, 90020u);
}

TEST_F(MainWindowTest, TheStatisticsSwitchTurnsZeroToOneAndAnythingElseToZero) {
    struct Case {
        std::optional<uint32_t> stored;
        uint32_t after;
    };
    // A missing value counts as 0 and so turns to 1, while 2 is switched off just as 1 is.
    const Case cases[] = {{std::nullopt, 1}, {0, 1}, {1, 0}, {2, 0}};
    Preferences& preferences = Preferences::Instance();
    MainWindow& window = Open();
    QAction* entry = window.findChild<QAction*>("actionShowCorranConnectionStats");
    for (const Case& c : cases) {
        // The level is changed behind the menu entry's back, so the entry has to work from the
        // stored value at the moment it is triggered.
        if (c.stored) {
            preferences.SetStatsDisplayLevel(*c.stored);
        } else {
            preferences.DeleteValue("StatsDisplayLevel");
        }
        entry->trigger();
        EXPECT_EQ(preferences.GetStatsDisplayLevel(), c.after);
        // The check mark follows the stored level, not the number of clicks. The first two cases
        // both end at 1, so the mark has to be on twice running, which plain toggling would not
        // give.
        EXPECT_EQ(entry->isChecked(), c.after != 0);
    }
}

TEST_F(MainWindowTest, TheSearchFieldFiltersBothViews) {
    AddComputer("Alpha", os_type::kWindows);
    AddComputer("Bravo", os_type::kMac);
    MainWindow& window = Open();
    auto* search = window.findChild<QLineEdit*>("searchField");
    // "win" is in neither name, so the match has to come from the computer's system: Alpha runs
    // Windows and Bravo is a Mac.
    QTest::keyClicks(search, "win");
    EXPECT_EQ(window.findChild<QListView*>()->model()->rowCount(), 1);
    EXPECT_EQ(window.findChild<QTableView*>()->model()->rowCount(), 1);
    search->clear();
    EXPECT_EQ(window.findChild<QListView*>()->model()->rowCount(), 2);
}

TEST_F(MainWindowTest, AComputerAddedByHandGetsItsFileAndItsRow) {
    MainWindow& window = Open();
    // Returns while the dialog is still open, which lets the test go on to fill it in.
    window.on_actionAdd_NewComputer_triggered();
    auto* dialog = window.findChild<QDialog*>("AddNewComputerDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->findChild<QLineEdit*>("host"), "pc1.local:4000");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    auto* view = window.findChild<QListView*>();
    ASSERT_EQ(view->model()->rowCount(), 1);
    // The name shown is the text as typed, port included, while the file further down holds host
    // and port apart.
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "pc1.local:4000");
    EXPECT_EQ(Stack(window)->currentIndex(), 0);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ServersFolder())) files.push_back(entry.path());
    // One computer makes one file. This also guards the files[0] below.
    ASSERT_EQ(files.size(), 1u);
    // jq with -r prints the three values raw, one to a line, so "pc1.local:4000" must come out as
    // host, then port, then the protocol type.
    const auto host = platform::testing::RunProgram({"jq", "-r", ".TcpHostName, .TcpPort, .ProtocolTypeCode", files[0]});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->output, "pc1.local\n4000\n2\n");
}

TEST_F(MainWindowTest, TheConnectIdentityIsMadeOnceAndKept) {
    Preferences& preferences = Preferences::Instance();
    std::string certificate, key;
    // Opening the window is enough to have a certificate and key in the preferences.
    Open();
    ASSERT_TRUE(preferences.GetConnectIdentity(&certificate, &key));
    EXPECT_FALSE(certificate.empty());
    EXPECT_FALSE(key.empty());
    Close();
    Open();
    std::string again, againKey;
    ASSERT_TRUE(preferences.GetConnectIdentity(&again, &againKey));
    // A second window that made a new pair would give other bytes, so equality shows that the
    // first pair was reused.
    EXPECT_EQ(again, certificate);
    EXPECT_EQ(againKey, key);
}

TEST_F(MainWindowTest, NewTokensAreStoredAndTheSignedInPageFollows) {
    MainWindow& window = Open();
    EXPECT_EQ(Stack(window)->currentIndex(), 1);
    ConnectTokens tokens;
    SignedInAccount account;
    account.email = "new@example.com";
    account.token = "fresh";
    tokens.AddOrReplace(account);
    // Raises the client's signal directly, so the test needs no service to deliver new tokens.
    window.connectWrapper().connect().AuthTokensUpdated(tokens);
    // Still without computers, the window goes from page 1 to page 2 once the tokens are taken in.
    // The stored email is read after this wait.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return Stack(window)->currentIndex() == 2; }));
    EXPECT_EQ(Preferences::Instance().GetAccountEmail(), "new@example.com");
}

TEST_F(MainWindowTest, CheckForUpdatesLooksForTheUpdaterBesideTheProgram) {
    MainWindow& window = Open();
    // Must exist before the action is triggered, because the log line is the one result this test
    // looks at.
    const testing::InstanceCapture capture;
    window.findChild<QAction*>("actionCheck_For_Updates")->trigger();
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/VopaDesktopUpdater.exe";
    const std::vector<std::string> texts = capture.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No updater to start at " + beside), texts.end());
}

TEST_F(MainWindowTest, TheProxyTypeGivesTheProxyAndItsDetection) {
    // Holds a stored "ProxyType" number and the proxy kind and detection flag it must give. An
    // unknown number such as 7 gives the same as 0.
    struct Case {
        uint32_t stored;
        rtc::ProxyType type;
        bool autodetect;
    };
    // Type 1 means no proxy; libwebrtc ignores the detection flag either way.
    const Case cases[] = {{0, rtc::PROXY_NONE, true},
                          {1, rtc::PROXY_NONE, true},
                          {2, rtc::PROXY_HTTPS, false},
                          {3, rtc::PROXY_SOCKS5, false},
                          {7, rtc::PROXY_NONE, true}};
    Preferences& preferences = Preferences::Instance();
    preferences.SetProxyAddress("127.0.0.1:3128");
    preferences.SetProxyUsername("alice");
    preferences.SetProxyPassword("s3cret");
    MainWindow& window = Open();
    for (const Case& c : cases) {
        preferences.SetDword("ProxyType", c.stored);
        // The settings are read from the preferences at each call, so one open window serves the
        // whole table.
        const rtc::ProxyInfo proxy = window.BuildProxySettings();
        EXPECT_EQ(proxy.type, c.type) << c.stored;
        EXPECT_EQ(proxy.autodetect, c.autodetect) << c.stored;
        // Address and user name are passed on whatever the type, even where no proxy is used.
        EXPECT_EQ(proxy.address.ToString(), "127.0.0.1:3128");
        EXPECT_EQ(proxy.username, "alice");
    }
    // A missing type must act like a stored 0.
    preferences.DeleteValue("ProxyType");
    EXPECT_EQ(window.BuildProxySettings().type, rtc::PROXY_NONE);
    for (const char* name : {"ProxyAddress", "ProxyUsername", "ProxyPassword"}) preferences.DeleteValue(name);
}

TEST_F(MainWindowTest, AppliedProxySettingsCarryTheSignOnThroughTinyproxy) {
    testing::TinyProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start";
    testing::FakeConnectService service(std::vector<testing::FakeConnectService::Device>{{"viewer", "token"}});
    ASSERT_NE(service.port(), 0) << "the fake Connect service did not start";
    const platform::testing::ScopedEnvironment trustTestCa("SSL_CERT_FILE", service.caFile());
    ServiceEndpoints& endpoints = ProcessServiceEndpoints();
    // A copy, not a reference, because the next line but one of the set-up changes the shared
    // endpoints in place.
    const ServiceEndpoints saved = endpoints;
    endpoints.serviceAddr = service.address();
    SignIn("viewer@example.com");
    Preferences& preferences = Preferences::Instance();
    // Type 2 is the HTTPS proxy, which asks for a tunnel with CONNECT. That word is what the
    // proxy's log is searched for.
    preferences.SetDword("ProxyType", 2);
    preferences.SetProxyAddress("127.0.0.1:" + std::to_string(proxy.port()));

    MainWindow& window = Open();
    window.ApplyProxySetting();
    EXPECT_TRUE(service.WaitForEvent("signed_on viewer"));
    // The sign-on alone could have gone straight to the service. The proxy's log proves the route.
    EXPECT_NE(proxy.Log().find("CONNECT " + service.address()), std::string::npos) << proxy.Log();
    EXPECT_EQ(window.connectWrapper().server().proxy.type, rtc::PROXY_HTTPS);

    // The window goes first, so its client doesn't outlive the endpoints, the proxy or the service
    // it talks to.
    Close();
    endpoints = saved;
    preferences.DeleteValue("ProxyType");
    preferences.DeleteValue("ProxyAddress");
}

// The log folder of the test's data folder, with a log that the process's
// lines reach, a subfolder and a crash dump.
class DiagnosticLogsTest : public MainWindowTest {
protected:
    // The permission sets of the logging's own start-up, for the folder and its files.
    static constexpr int kOwnerOnlyFolder = 7;
    static constexpr int kOwnerOnlyFile = 3;

    // The members below are ready when this body runs, so the folders are made under the test's
    // own paths. The temporary streams close at the end of their statements, which puts the files
    // on disk before a test zips them.
    DiagnosticLogsTest() {
        std::filesystem::create_directories(logs_ + "/crashdumps");
        std::filesystem::create_directories(logs_ + "/old");
        std::ofstream(logs_ + "/old/Viewer_2026_01_01.log") << "old\n";
        std::ofstream(logs_ + "/crashdumps/x.dmp") << "dump";
        std::filesystem::create_directories(tmp_);
        Logger::Instance()->SetSinks(
            {std::make_shared<DailyFileSink>(logs_, "Viewer", "log", 7, kOwnerOnlyFolder, kOwnerOnlyFile)});
        rtcproto::StatsMesg sample;
        sample.mutable_desktop_capture()->set_timestamp(5);
        // Gives the collector one connection to report, whose heading the archive test looks for
        // in the log.
        RtcStatsCollector::Instance().Record("bundled-connection", sample);
    }
    ~DiagnosticLogsTest() override {
        // Flushed before the sinks are dropped, so lines still waiting reach the file. With the
        // sinks gone, later tests do not log into this test's folder.
        LogDispatcher::Flush();
        Logger::Instance()->SetSinks({});
    }

    // A final newline adds no empty last line, and empty text gives an empty list.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const std::string logs_ = LogDirectory().toStdString();
    const std::string tmp_ = data_.Child("tmp");
    // Declared after tmp_ because members are initialised in that order and this one reads it.
    const platform::testing::ScopedEnvironment tmpdir_{"TMPDIR", tmp_};
    testing::LinkRecorder links_{{"file"}};
};

TEST_F(DiagnosticLogsTest, TheLogFolderWithTheStatisticsIsZippedIntoAnOwnerOnlyFolderThatOpens) {
    MainWindow& window = Open();
    window.findChild<QAction*>("actionDiagnosticLogs")->trigger();

    const std::vector<std::string> folders = platform::testing::FileNames(tmp_);
    // One folder and nothing beside it, so the action must leave no working files behind in the
    // temporary folder.
    ASSERT_EQ(folders.size(), 1u);
    const std::string folder = tmp_ + "/" + folders.front();
    ASSERT_EQ(links_.opened.size(), 1);
    EXPECT_EQ(links_.opened.front(), QUrl::fromLocalFile(QString::fromStdString(folder)));
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file-type bits and keeps the permissions: 0700 lets the owner in and no
    // group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const std::string archive = folder + "/VopaDesktopWindowsLogs.zip";
    // With -t, unzip unpacks every entry in memory and compares checksums, so a damaged archive
    // gives a non-zero exit code.
    const auto tested = platform::testing::RunProgram({"unzip", "-t", archive});
    ASSERT_TRUE(tested);
    EXPECT_EQ(tested->exitCode, 0) << tested->output;
    const auto listed = platform::testing::RunProgram({"unzip", "-Z1", archive});
    ASSERT_TRUE(listed);
    std::vector<std::string> entries = Lines(listed->output);
    // Byte order puts the capital V of today's log before the small c and o of the other entries,
    // so the log comes first and the four fixed names follow.
    std::sort(entries.begin(), entries.end());
    // Has to stop the test on a wrong count, as begin() + 1 and front() below need a filled list.
    ASSERT_EQ(entries.size(), 5u) << listed->output;
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string>{"crashdumps/", "crashdumps/x.dmp", "old/", "old/Viewer_2026_01_01.log"}));
    const std::string todaysLog = entries.front();
    EXPECT_TRUE(todaysLog.starts_with("Viewer_")) << todaysLog;

    const auto log = platform::testing::RunProgram({"unzip", "-p", archive, todaysLog});
    ASSERT_TRUE(log);
    // The statistics reach the archive as lines of today's log, so they have to be logged and
    // written out before the folder is zipped.
    EXPECT_NE(log->output.find("-------- Stats for connection: bundled-connection --------"), std::string::npos);
}

TEST_F(DiagnosticLogsTest, WithoutATemporaryFolderNothingIsLeftAndNothingOpens) {
    MainWindow& window = Open();
    // As root a read-only folder is still writable: a plain file stands in.
    std::filesystem::remove(tmp_);
    // TMPDIR now names a file, so no folder can be created beneath it and the action must give up.
    std::ofstream(tmp_) << "not a folder";
    window.findChild<QAction*>("actionDiagnosticLogs")->trigger();
    EXPECT_TRUE(links_.opened.isEmpty());
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp_));
}

}  // namespace
}  // namespace vopa
