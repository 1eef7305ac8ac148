// The actions on the selected computers: both context menus, their shortcuts,
// delete, duplicate, shortcut files, editing and the column chooser.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "platform/testing/scoped_temp_dir.h"
#include "store/secure_storage.h"
#include "ui/settings/general_settings_window.h"
#include "ui/settings/server_settings_window.h"
#include "ui/shell/main_window.h"
#include "ui/shell/testing/answer_message_box.h"
#include "ui/shell/testing/popup_watch.h"
#include "ui/shell/testing/main_window_test_fixture.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// The entries as the user reads them: "-" for a separator, "(off)" after a
// disabled entry, "[x]" after a checked one.
std::vector<std::string> Entries(const QMenu& menu) {
    // Reads the entries in the menu's own order, so a comparison of two lists also pins where the
    // separators stand. The marks add up in a fixed order: a disabled, checked entry "Name" would
    // read "Name (off) [x]".
    std::vector<std::string> entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries.push_back("-");
            continue;
        }
        std::string text = action->text().toStdString();
        if (!action->isEnabled()) text += " (off)";
        if (action->isChecked()) text += " [x]";
        entries.push_back(text);
    }
    return entries;
}

// The helpers act on window_, so they need a window opened first, by Open() or
// OpenWithComputers(). Tests address computers by their row in the icon view: with the four of
// OpenWithComputers() row 0 is Alpha, 1 Bravo, 2 Charlie and 3 Delta.
class MainWindowActionsTest : public MainWindowTest {
protected:
    // Alpha and Bravo disconnected (Bravo RDP), Charlie and Delta connected;
    // the views sort them by name.
    MainWindow& OpenWithComputers() {
        AddComputer("Alpha", os_type::kWindows, protocol_type::kCorran);
        AddComputer("Bravo", os_type::kWindows, protocol_type::kRdp);
        AddComputer("Charlie", os_type::kWindows, protocol_type::kCorran);
        AddComputer("Delta", os_type::kMac, protocol_type::kCorran);
        MainWindow& window = Open();
        // The status goes on the window's own records, which Named() looks up in its list, so it
        // can be set only after Open(). With 3 the menu offers Disconnect in place of Connect.
        for (const char* name : {"Charlie", "Delta"}) Named(name)->SetInt(keys::kServerConnectionStatusNonPersisted, 3);
        return window;
    }
    std::shared_ptr<ServerContact> Named(const std::string& name) {
        // The first record of that name, or null when the list has none. The delete tests take
        // null as proof of removal; calls such as Named(name)->SetInt() need the name to exist.
        for (const auto& contact : window_->computers().GetAllServerContacts()) {
            if (contact->GetDisplayName() == name) return contact;
        }
        return nullptr;
    }
    QListView* Icons() { return window_->findChild<QListView*>("serverListIconView"); }
    void Select(const std::vector<int>& rows) {
        // Replaces the selection: it is emptied first, then each row is added with Select, which
        // keeps those before it. {0, 2} ends with Alpha and Charlie selected, an empty list with
        // nothing.
        QItemSelectionModel* selection = Icons()->selectionModel();
        selection->clearSelection();
        for (int row : rows) selection->select(Icons()->model()->index(row, 0), QItemSelectionModel::Select);
    }
    QAction* Action(const QString& text) {
        // Searches the actions attached to the window itself by their exact present text, so an
        // entry whose text follows the selection, as the edit entry's does, is found only under
        // its current name. Null when none matches.
        for (QAction* action : window_->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }
    std::vector<std::string> IconMenu() {
        std::vector<std::string> entries;
        // The callback copies the entries while the menu is up. The list is returned without
        // waiting, so the menu has to come up within the handler's call; otherwise the list stays
        // empty.
        testing::PopupWatch watch([&](QMenu& menu) { entries = Entries(menu); });
        window_->on_serverListIconView_customContextMenuRequested(QPoint(10, 10));
        return entries;
    }
    static ServerSettingsWindow* ShownServerSettings() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* settings = qobject_cast<ServerSettingsWindow*>(widget);
            if (settings && settings->isVisible()) return settings;
        }
        return nullptr;
    }
    static GeneralSettingsWindow* ShownGeneralSettings() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* settings = qobject_cast<GeneralSettingsWindow*>(widget);
            if (settings && settings->isVisible()) return settings;
        }
        return nullptr;
    }
};

TEST_F(MainWindowActionsTest, TheIconViewsMenuFollowsTheSelection) {
    using Entries = std::vector<std::string>;
    const Entries tail = {"Duplicate", "Create Shortcut...", "-", "Delete"};
    const auto with = [&](Entries head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        std::vector<int> rows;
        Entries entries;
    };
    // Connect stands for at least one disconnected computer and Disconnect for at least one
    // connected, so rows 0 and 2 (Alpha and Charlie) give both. Asking to share is left out when
    // the whole selection is connected, and disabled for Bravo, which is RDP, and for the mixed
    // pair. The edit entry is disabled in both cases of two computers.
    const Case cases[] = {
        {"one disconnected Corran", {0}, with({"Connect", "-", "Ask to Share Screen", "-", "Edit"})},
        {"one disconnected RDP", {1}, with({"Connect", "-", "Ask to Share Screen (off)", "-", "Edit"})},
        {"two connected", {2, 3}, with({"Disconnect", "-", "Edit Computers (off)"})},
        {"one of each", {0, 2},
         with({"Connect", "Disconnect", "-", "Ask to Share Screen (off)", "-", "Edit Computers (off)"})},
    };
    OpenWithComputers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.rows);
        EXPECT_EQ(IconMenu(), c.entries);
    }
    // Without a selection no menu may open. The wait of 60 ms runs the event loop, so a menu
    // opened late would be counted too.
    Select({});
    testing::PopupWatch none;
    window_->on_serverListIconView_customContextMenuRequested(QPoint(10, 10));
    QTest::qWait(60);
    EXPECT_EQ(none.seen, 0);
}

TEST_F(MainWindowActionsTest, TheListViewsMenuOpensOnlyOverARow) {
    MainWindow& window = OpenWithComputers();
    window.on_switchView_triggered(3);
    auto* table = window.findChild<QTableView*>("serverListTableView");
    table->selectRow(0);
    testing::PopupWatch watch;
    // Row 0 is selected, but the point is three pixels above the viewport's lower edge, below the
    // four rows: the position decides, not the selection.
    window.on_serverListTableView_customContextMenuRequested(QPoint(5, table->viewport()->height() - 3));
    QTest::qWait(60);
    EXPECT_EQ(watch.seen, 0);
    window.on_serverListTableView_customContextMenuRequested(table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_EQ(watch.seen, 1);
}

TEST_F(MainWindowActionsTest, DeleteAsksWithTheNameAsTypedAndEnterRemoves) {
    AddComputer("<b>Alpha</b>", os_type::kWindows);
    MainWindow& window = Open();
    const auto contact = Named("<b>Alpha</b>");
    ASSERT_TRUE(contact->SetPassword("pw"));
    const std::string secret = ContactSecretValueName(contact->GetUniqueId(), keys::kPassword);
    SecureStorage secrets;
    secrets.Open(kContactSecretsKeyPath);
    // The fallback "<absent>" tells a missing value from an empty one. That the password is there
    // now gives its absence after the removal a meaning.
    ASSERT_EQ(secrets.GetString(secret, "<absent>"), "pw");
    const std::string file = contact->GetFilePath();
    ASSERT_TRUE(std::filesystem::exists(file));
    Select({0});
    // Set up before the trigger, because the box is answered while trigger() runs; the checks
    // after it follow without a wait.
    testing::AnswerNextMessageBox([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "<b>Alpha</b>");
        EXPECT_EQ(box.text(), "Are you sure you want to remove <b>Alpha</b> ?");
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.informativeText(), "This will delete the remote connection and its settings from your computer.");
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.defaultButton()->text(), "Delete");
        QTest::keyClick(&box, Qt::Key_Enter);
    });
    Action("Delete")->trigger();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(secrets.GetString(secret, "<absent>"), "<absent>");
    EXPECT_TRUE(window.computers().GetAllServerContacts().empty());
}

TEST_F(MainWindowActionsTest, AFileThatCannotGoKeepsItsComputerAndTheNextIsRemoved) {
    MainWindow& window = OpenWithComputers();
    Select({0, 1});
    // As root a read-only folder is still writable: a folder in the file's place stands in.
    const std::string alpha = Named("Alpha")->GetFilePath();
    const std::string bravo = Named("Bravo")->GetFilePath();
    std::filesystem::remove(alpha);
    std::filesystem::create_directory(alpha);
    // The file inside matters: std::filesystem::remove takes an empty folder away, but fails on
    // one that holds something.
    std::ofstream(alpha + "/keep") << "x";
    testing::AnswerNextMessageBox([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Multiple Computers");
        EXPECT_EQ(box.text(), "Are you sure you want to remove the selected remote connections?");
        box.defaultButton()->click();
    });
    window.on_deleteMenuItemClicked();
    // Alpha's failure must not end the removal of the others: Bravo still goes, and four computers
    // less one leave three.
    EXPECT_NE(Named("Alpha"), nullptr);
    EXPECT_EQ(Named("Bravo"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(bravo));
    EXPECT_EQ(window.computers().GetAllServerContacts().size(), 3u);
}

TEST_F(MainWindowActionsTest, CancelDeletesNothing) {
    MainWindow& window = OpenWithComputers();
    Select({0});
    testing::AnswerNextMessageBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    window.on_deleteMenuItemClicked();
    EXPECT_EQ(window.computers().GetAllServerContacts().size(), 4u);
}

TEST_F(MainWindowActionsTest, DuplicatesGetTheNextFreeNameAndTheirFiles) {
    AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    Select({0});
    Action("Duplicate")->trigger();
    // The list has changed, so the original is selected afresh. It is row 0 again because "Office"
    // sorts before "Office (Copy)"; duplicating it a second time finds that name taken and goes on
    // to "Office (Copy 1)".
    Select({0});
    Action("Duplicate")->trigger();
    for (const char* name : {"Office (Copy)", "Office (Copy 1)"}) {
        const auto copy = Named(name);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_NE(copy->GetUniqueId(), Named("Office")->GetUniqueId());
        EXPECT_TRUE(std::filesystem::exists(copy->GetFilePath())) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ServersFolder()), {}), 3);
    EXPECT_EQ(window.computers().GetAllServerContacts().size(), 3u);
}

TEST_F(MainWindowActionsTest, ShortcutsOpenEachSelectedComputerFileWithTheClient) {
    // A name with path parts must not lead out of the chosen folder. Each dot and slash becomes an
    // underscore: the seven characters "../../." give the seven leading underscores of the file
    // name expected below, and the two later slashes one each.
    AddComputer("../../.config/autostart/x", os_type::kWindows);
    AddComputer("Office", os_type::kWindows);
    MainWindow& window = Open();
    const platform::testing::ScopedTempDir folder;
    int asked = 0;
    window.SetShortcutFolderChooser([&] {
        ++asked;
        return QString::fromStdString(folder.path());
    });
    Select({0, 1});
    Action("Create Shortcut...")->trigger();
    EXPECT_EQ(asked, 1);
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream in(entry.path());
        files[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
        struct stat status {};
        ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0755u);
    }
    ASSERT_EQ(files.size(), 2u);
    const std::string office = files["Office.desktop"];
    EXPECT_NE(office.find("Name=Office\n"), std::string::npos) << office;
    EXPECT_NE(office.find("Exec=" + QCoreApplication::applicationFilePath().toStdString() + " "), std::string::npos);
    EXPECT_NE(office.find(Named("Office")->GetFilePath()), std::string::npos);
    EXPECT_EQ(files.count("_______config_autostart_x.desktop"), 1u);
    // A cancelled folder choice writes nothing.
    window.SetShortcutFolderChooser([] { return QString(); });
    std::filesystem::remove(folder.Child("Office.desktop"));
    Action("Create Shortcut...")->trigger();
    EXPECT_FALSE(std::filesystem::exists(folder.Child("Office.desktop")));
}

TEST_F(MainWindowActionsTest, TheColumnChooserOffersSevenColumnsAndTheHeaderKeepsItsChoice) {
    MainWindow& window = Open();
    std::vector<std::string> entries;
    std::vector<QAction*> actions;
    testing::PopupWatch watch([&](QMenu& menu) {
        entries = Entries(menu);
        // The pointers are triggered after the popup, so the actions must outlive the menu that
        // shows them.
        for (QAction* action : menu.actions()) actions.push_back(action);
    });
    window.on_serverListTableViewHeader_customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(entries, (std::vector<std::string>{"Name [x]", "Machine ID", "Protocol", "OS [x]", "Status [x]",
                                                  "Username", "Connected Users"}));
    // Every offered column may go, the unique id's is never offered.
    for (QAction* action : actions) {
        // At first three are checked: name, OS and status. Triggering a checked entry hides its
        // column, which leaves all seven hidden.
        if (action->isChecked()) action->trigger();
    }
    QHeaderView* header = window.findChild<QTableView*>("serverListTableView")->horizontalHeader();
    for (int column : {0, 1, 2, 3, 4, 5, 7}) EXPECT_TRUE(header->isSectionHidden(column)) << column;
    window.on_tableViewHeaderMenuItemClicked(4);
    // Exit closes the window for good, where a plain close may only hide it. The columns then have
    // to come back from what was stored, with column 4 as the one shown among those checked.
    window.on_actionExit_triggered();
    Close();
    MainWindow& again = Open();
    QHeaderView* restored = again.findChild<QTableView*>("serverListTableView")->horizontalHeader();
    for (int column : {0, 1, 2, 3, 5, 7}) EXPECT_TRUE(restored->isSectionHidden(column)) << column;
    EXPECT_FALSE(restored->isSectionHidden(4));
}

TEST_F(MainWindowActionsTest, EditOpensTheDisconnectedOfTheSelectionAndEditProfilesHandsOver) {
    MainWindow& window = OpenWithComputers();
    Select({0, 1, 2});
    window.on_editMenuItemClicked();
    ServerSettingsWindow* settings = ShownServerSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isModal());
    EXPECT_EQ(settings->contacts(), (ServerContacts{Named("Alpha"), Named("Bravo")}));
    EXPECT_EQ(settings->windowTitle(), "Multiple Computers - Settings");

    auto* editProfiles = settings->findChild<QPushButton*>("editProfilesButton");
    ASSERT_NE(editProfiles, nullptr);
    editProfiles->click();
    EXPECT_FALSE(settings->isVisible());
    // The settings window goes at once, the general one comes later. This wait runs the event
    // loop, so still finding none after 150 ms shows a real delay and not just a deferred call.
    QTest::qWait(150);
    EXPECT_EQ(ShownGeneralSettings(), nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return ShownGeneralSettings() != nullptr; }));
    EXPECT_EQ(ShownGeneralSettings()->findChild<QListWidget*>("settingTitles")->currentRow(), 2);

    // Only connected computers: nothing opens.
    settings->close();
    Select({2, 3});
    window.on_editMenuItemClicked();
    EXPECT_EQ(ShownServerSettings(), nullptr);
}

}  // namespace
}  // namespace vopa
