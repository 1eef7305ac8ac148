/*
 * Drives the dialog through its widgets, found by object name, and checks both what it shows and
 * what it writes to the contacts. Fixture tests fill the window through Open, act on it with
 * clicks, keys or setters, and then look at the widgets or at the contacts they share with it. The
 * store notifies the window asynchronously, so the checks on profile changes let events run first.
 * The last test uses its own objects, because it needs the contact list destroyed and loaded
 * again.
 */
#include "ui/settings/server_settings_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

std::shared_ptr<ServerContact> Computer(int protocol, int connection, const std::string& name) {
    std::shared_ptr<ServerContact> contact = CreateServerContact(protocol);
    contact->SetInt(keys::kConnectionTypeCode, connection);
    contact->SetDisplayName(name);
    return contact;
}

class ServerSettingsWindowTest : public ::testing::Test {
protected:
    ServerSettingsWindowTest() { store.RunStartUpSequence(); }

    // Waiting for exposure matters: the clicks need a shown window, and a profile change is taken
    // up only while it is visible. The vector is passed by value, but its shared pointers lead to
    // the test's own contacts.
    void Open(ServerContacts contacts) {
        window->SetContacts(std::move(contacts));
        window->LoadFromContacts();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T>
    T* Find(const char* name) {
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::vector<std::string> SidebarRows() {
        std::vector<std::string> rows;
        auto* sidebar = Find<QListWidget>("sidebarList");
        for (int i = 0; i < sidebar->count(); ++i) rows.push_back(sidebar->item(i)->text().toStdString());
        return rows;
    }
    void Save() {
        QTest::mouseClick(Find<QDialogButtonBox>("button")->button(QDialogButtonBox::Save), Qt::LeftButton);
    }
    // A separator has no text, so it comes out as an empty string and counts as an entry.
    std::vector<std::string> ProfileEntries() {
        std::vector<std::string> entries;
        auto* box = Find<QComboBox>("inputProfileComboBox");
        for (int i = 0; i < box->count(); ++i) entries.push_back(box->itemText(i).toStdString());
        return entries;
    }

    // Members are destroyed in reverse order, so the window goes before the store it refers to,
    // and the temporary folders go last.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store{preferences};
    std::unique_ptr<ServerSettingsWindow> window =
        std::make_unique<ServerSettingsWindow>(store, preferences, nullptr);
};

TEST_F(ServerSettingsWindowTest, ADirectRdpComputerGetsItsPagesWithAddressFirst) {
    Open({Computer(protocol_type::kRdp, connection_type::kDirect, "Desk")});
    EXPECT_EQ(SidebarRows(),
              (std::vector<std::string>{"Address", "Auto Logon", "Display", "Quality", "Sharing", "Performance"}));
    EXPECT_EQ(Find<QListWidget>("sidebarList")->currentRow(), 0);
    auto* pages = Find<QStackedWidget>("settingWidget");
    EXPECT_EQ(pages->currentWidget()->objectName(), "pageManualAddress");
    EXPECT_EQ(window->windowTitle(), "Desk - Settings");

    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(Find<QListWidget>("sidebarList")->viewport(), Qt::LeftButton, {},
                      Find<QListWidget>("sidebarList")->visualItemRect(Find<QListWidget>("sidebarList")->item(2)).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), "pageRdpDisplay");
    // isVisible is true only when the parents are visible too, so these checks tell something only
    // once the display page is current.
    EXPECT_FALSE(Find<QWidget>("displaysInGroupBox")->isVisible());
    EXPECT_FALSE(Find<QWidget>("virtualDisplaysCombobox")->isVisible());
    EXPECT_FALSE(Find<QWidget>("resolutionComboBox")->isVisible());
    EXPECT_TRUE(Find<QWidget>("rdpDisplayConnectionBar")->isVisible());

    const QImage picture = window->grab().toImage();
    picture.save(QString::fromStdString(::testing::TempDir()) + "server_settings_rdp_display.png");
    // A blank window would have few colours; more than 10 suggests that the page was painted. The
    // saved picture is for looking at and isn't compared.
    EXPECT_GT(testing::DistinctColours(picture), 10);
}

// One computer of each protocol brings both sharing pages, so the RDP one takes the longer name
// that a lone RDP computer doesn't get.
TEST_F(ServerSettingsWindowTest, RdpWithCorranNamesTheRdpSharingPage) {
    Open({Computer(protocol_type::kCorran, connection_type::kCloud, "a"),
          Computer(protocol_type::kRdp, connection_type::kDirect, "b")});
    EXPECT_EQ(SidebarRows(), (std::vector<std::string>{"Address", "Auto Logon", "Display", "Sharing",
                                                       "Keyboard & Mouse", "Quality", "Sharing (RDP)", "Performance",
                                                       "Privacy", "About"}));
    EXPECT_EQ(window->windowTitle(), "Multiple Computers - Settings");
    EXPECT_EQ(Find<QLineEdit>("name")->placeholderText(), "Multiple Computers");

    // Rows count from 0, so 4 is Keyboard & Mouse in the list above. The stack has to follow a row
    // set in code as well as a clicked one.
    Find<QListWidget>("sidebarList")->setCurrentRow(4);
    EXPECT_EQ(Find<QStackedWidget>("settingWidget")->currentWidget()->objectName(), "pageInputProfile");
    const QImage picture = window->grab().toImage();
    picture.save(QString::fromStdString(::testing::TempDir()) + "server_settings_input_profile.png");
    EXPECT_GT(testing::DistinctColours(picture), 10);
}

TEST_F(ServerSettingsWindowTest, ATypedNameRenamesEveryComputer) {
    const ServerContacts contacts{Computer(protocol_type::kCorran, connection_type::kCloud, "a"),
                                  Computer(protocol_type::kCorran, connection_type::kCloud, "b")};
    Open(contacts);
    // The names differ, so the edit starts empty behind its placeholder and the typed text becomes
    // the whole name.
    QTest::keyClicks(Find<QLineEdit>("name"), "Lab");
    Save();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(contacts[0]->GetDisplayName(), "Lab");
    EXPECT_EQ(contacts[1]->GetDisplayName(), "Lab");
}

TEST_F(ServerSettingsWindowTest, CancelWritesNothing) {
    const auto computer = Computer(protocol_type::kCorran, connection_type::kCloud, "a");
    Open({computer});
    QTest::keyClicks(Find<QLineEdit>("name"), "x");
    QTest::mouseClick(Find<QDialogButtonBox>("button")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(computer->GetDisplayName(), "a");
}

TEST_F(ServerSettingsWindowTest, ChoosingTwoVirtualDisplaysChecksSeparateWindows) {
    const ServerContacts contacts{Computer(protocol_type::kCorran, connection_type::kCloud, "a"),
                                  Computer(protocol_type::kCorran, connection_type::kCloud, "b")};
    // One computer uses virtual displays and the other doesn't, so the list opens on a blank entry
    // at index 0 and not on a number.
    contacts[1]->SetBool(keys::kUseVirtualMonitors, true);
    Open(contacts);
    auto* list = Find<QComboBox>("virtualDisplaysCombobox");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->currentText(), "");
    EXPECT_FALSE(Find<QRadioButton>("displaysInSeparateWindows")->isChecked());
    list->setCurrentIndex(list->findText("2"));
    EXPECT_TRUE(Find<QRadioButton>("displaysInSeparateWindows")->isChecked());
    Save();
    // Both computers get all three values, including the one that had no virtual displays: the
    // choice of 2 gives the use flag and the count, and the button checked by the slot gives one
    // window per monitor.
    for (const auto& c : contacts) {
        EXPECT_TRUE(c->GetBool(keys::kUseVirtualMonitors));
        EXPECT_EQ(c->GetInt(keys::kNumberOfVirtualMonitors), 2);
        EXPECT_TRUE(c->GetBool(keys::kWindowPerMonitor));
    }
}

TEST_F(ServerSettingsWindowTest, APartialBoxIsLeftAlone) {
    const ServerContacts contacts{Computer(protocol_type::kCorran, connection_type::kCloud, "a"),
                                  Computer(protocol_type::kCorran, connection_type::kCloud, "b")};
    // Only the first computer gets the flag, so the two differ and the box opens partial. Saving
    // it untouched must not level them.
    contacts[0]->SetBool(keys::kLockRemoteScreen, true);
    Open(contacts);
    auto* privacy = Find<QCheckBox>("privacyModeCheckbox");
    EXPECT_EQ(privacy->checkState(), Qt::PartiallyChecked);
    Save();
    EXPECT_TRUE(contacts[0]->GetBool(keys::kLockRemoteScreen));
    EXPECT_FALSE(contacts[1]->GetBool(keys::kLockRemoteScreen));

    // The same window is loaded again after closing, so the privacy pointer stays valid and the
    // box has to drop the third state left by the previous load.
    Open({contacts[1]});
    EXPECT_FALSE(privacy->isTristate());
    EXPECT_EQ(privacy->checkState(), Qt::Unchecked);
}

TEST_F(ServerSettingsWindowTest, AStoreChangeRefillsTheProfileListWhileShownAndNothingOnceGone) {
    Open({Computer(protocol_type::kCorran, connection_type::kCloud, "a")});
    // The empty entry is the separator after Auto, so a new profile takes the count from 4 to 5.
    EXPECT_EQ(ProfileEntries(), (std::vector<std::string>{"Auto", "", "Windows", "macOS"}));
    store.NewProfile()->set_name("Travel");
    store.ProfilesChanged();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return ProfileEntries().size() == 5; }));
    EXPECT_EQ(ProfileEntries().back(), "Travel");

    window->hide();
    store.NewProfile()->set_name("Hidden");
    store.ProfilesChanged();
    // No change is expected, so there is no condition to wait for; the pause gives a pending
    // delivery time to run.
    QTest::qWait(50);
    EXPECT_EQ(ProfileEntries().size(), 5u);

    window.reset();
    store.ProfilesChanged();
    QTest::qWait(50);  // a delivery to the destroyed window would be caught here
}

TEST_F(ServerSettingsWindowTest, EditProfilesClosesWithoutSaving) {
    const auto computer = Computer(protocol_type::kCorran, connection_type::kCloud, "a");
    Open({computer});
    QSignalSpy asked(window.get(), &ServerSettingsWindow::EditPorfileButtonClicked);
    QTest::keyClicks(Find<QLineEdit>("name"), "x");
    auto* sidebar = Find<QListWidget>("sidebarList");
    // The button can be clicked only while the stack page it sits on is current; row 3 brings that
    // page up.
    sidebar->setCurrentRow(3);
    QTest::mouseClick(Find<QPushButton>("editProfilesButton"), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(computer->GetDisplayName(), "a");
}

// The inner block destroys the window and the first list, so the second list has to load from the
// folder and the blobs. blobs lives outside the block because both lists use it, and so does id,
// by which the computer is found again.
TEST(ServerSettingsSecretsTest, UserAndPasswordReadBackFromTheSecureStoreAfterReloading) {
    platform::testing::TempConfigFolders folders;
    platform::testing::ScopedTempDir files;
    Preferences preferences;
    InputProfileHelper store(preferences);
    store.RunStartUpSequence();
    testing::FakePreferenceBlobs blobs;
    std::string id;
    {
        ServerContactList list(blobs, [] { return std::string(); });
        list.SetFolder(files.path());
        auto computer = Computer(protocol_type::kRdp, connection_type::kDirect, "Desk");
        id = computer->GetUniqueId();
        // The computer is in the list before it is edited, and nothing below asks the list to
        // write, so the changes have to be stored without a separate call.
        list.AddContact(computer);
        ServerSettingsWindow window(store, preferences, nullptr);
        window.SetContacts({computer});
        window.LoadFromContacts();
        window.show();
        QTest::keyClicks(window.findChild<QLineEdit*>("username"), "corp\\ann");
        QTest::keyClicks(window.findChild<QLineEdit*>("password"), "s3cret");
        QTest::mouseClick(window.findChild<QDialogButtonBox*>("button")->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
    }
    ServerContactList reloaded(blobs, [] { return std::string(); });
    reloaded.SetFolder(files.path());
    reloaded.LoadContacts();
    const auto computer = reloaded.GetServerContact(id);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->GetFullUsername(), "corp\\ann");
    EXPECT_EQ(computer->GetDomain(), "corp");
    EXPECT_EQ(computer->GetPassword(), "s3cret");
    // The password must not appear as plain text in the contact's file, even though it reads back
    // above.
    EXPECT_EQ(platform::testing::ReadWholeFile(files.path() + "/" + computer->FileName()).find("s3cret"),
              std::string::npos);
}

}  // namespace
}  // namespace vopa
