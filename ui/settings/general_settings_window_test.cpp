/*
 * Drives the settings window through its real widgets with synthetic mouse and key events, then
 * reads the outcome back from the preferences, the profile store or the widgets. The window works
 * on the fixture's own preferences and store objects, so what it writes is directly visible to the
 * assertions. A test puts its starting values in place first, opens a page with Open or
 * OpenProfile, and only then looks widgets up by object name. Answers to dialogs and menus are
 * queued with WhenOpened before the step that opens them.
 */
#include "ui/settings/general_settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/input_profile_texts.h"
#include "contacts/preference_keys.h"
#include "platform/testing/temp_config_folders.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

class GeneralSettingsWindowTest : public ::testing::Test {
protected:
    // Runs before the test body, so tests can look up the built-in profiles without loading the
    // store themselves.
    GeneralSettingsWindowTest() { store.RunStartUpSequence(); }

    // A failed ASSERT here ends only this helper; the calling test carries on with the window as
    // it stands.
    void Open(GeneralSettingsWindow::Page page) {
        // The callback answers with menuShortcuts and counts the requests, so a test can check
        // that the texts were asked for.
        window = std::make_unique<GeneralSettingsWindow>(Logger::Instance()->GetComponent("gsw_test"), store,
                                                         preferences, [this](const std::shared_ptr<LogComponent>&) {
                                                             ++shortcutWindows;
                                                             return menuShortcuts;
                                                         });
        // Attached before the window is shown, so a proxy update sent merely by opening a page
        // would be counted too.
        proxyUpdates = std::make_unique<QSignalSpy>(window.get(), &GeneralSettingsWindow::ProxySettingUpdated);
        window->show();
        window->ShowPage(page);
        // The helpers below depend on real geometry and visibility, which the widgets have only
        // once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Searches all descendants by type and object name. A miss is a non-fatal failure that prints
    // the name, and the null pointer goes back to the caller.
    template <typename T>
    T* Find(const char* name) {
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Near the left edge, where a stretched check box has its indicator.
    void Click(const char* button) {
        auto* widget = Find<QAbstractButton>(button);
        // Other buttons take the click in their centre, which in a wide check box can lie beyond
        // the area that reacts.
        const QPoint at = qobject_cast<QCheckBox*>(widget) ? QPoint(8, widget->height() / 2) : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
    // Replaces the whole text by key events rather than setText, so QLineEdit also emits
    // textEdited, as it does for real typing.
    void Type(const char* edit, const QString& text) {
        auto* line = Find<QLineEdit>(edit);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }
    // At most one of the two loops presses keys: from row 0 to row 2 it is Down twice. The index
    // must be an existing row, because a key press at the end of the list no longer moves the
    // selection and the loop would not finish.
    void ChooseProxyType(int index) {
        auto* box = Find<QComboBox>("proxyTypeCombo");
        box->setFocus();
        // Key presses, as a person would move through the list.
        while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
    }
    // Also checks that Reset has the same state as Apply, so each test that asks about one covers
    // the pair.
    bool ApplyEnabled() {
        const bool apply = Find<QPushButton>("proxyApplyButton")->isEnabled();
        EXPECT_EQ(Find<QPushButton>("proxyResetButton")->isEnabled(), apply);
        return apply;
    }
    // isVisible is true only when all the parents are visible too, so the Network page must be the
    // current one.
    bool ErrorShown() { return Find<QLabel>("proxyAddressErrorLabel")->isVisible(); }
    // Call it before Open, so that the page loads these values as the stored state its edits are
    // compared with.
    void StoreHttpsProxy() {
        ProxySettingsForm(preferences).Apply({ProxyType::kHttps, "proxy:8080", "user", "secret"});
    }

    // Runs `answer` on the next dialog (or menu, with `menus`) that opens
    // over the window, while the window's handler waits in it.
    void WhenOpened(std::function<void(QWidget*)> answer, bool menus = true) {
        // The window owns the timer, so a poll that never finds a dialog ends with the window.
        // Timer events are also delivered inside a dialog's own event loop, which is what lets the
        // answer run while the opener waits.
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answer, menus] {
            // A popup wins over a modal widget. With `menus` false popups are ignored, which a
            // poll needs when it is started while a menu is still open.
            QWidget* open = menus ? QApplication::activePopupWidget() : nullptr;
            if (open == nullptr) open = QApplication::activeModalWidget();
            // Keeps polling while nothing is open or the settings window itself is the active
            // modal widget.
            if (open == nullptr || open == window.get()) return;
            // Stopped before the answer runs, because the answer may process events and a second
            // timeout would answer twice. The deletion is deferred since this code runs inside the
            // timer's own signal.
            poll->deleteLater();
            poll->stop();
            answer(open);
        });
        poll->start(10);
    }
    // Finds the button by its standard role, not its label. The dialog's button box must contain
    // `which`, as button() returns null for a role it lacks.
    static void Press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(which), Qt::LeftButton);
    }

    // The Keyboard & Mouse page on `profileId`, on one of its tabs.
    void OpenProfile(const char* profileId, int tab) {
        Open(GeneralSettingsWindow::kKeyboardAndMousePage);
        // Connected after Open, so changes announced while the window is built are not counted.
        store.ProfilesChanged.connect([this] { ++profileChanges; });
        auto* chooser = Find<QComboBox>("inputProfileComboBox");
        // Looks for the id kept in the item data, not the visible name. An unknown id gives -1 and
        // fails the assertion.
        const int index = chooser->findData(QString(profileId), Qt::UserRole + 1);
        ASSERT_GE(index, 0) << profileId;
        chooser->setCurrentIndex(index);
        Find<QTabWidget>("inputProfileTab")->setCurrentIndex(tab);
        // Reset last, so a test counts only the changes its own steps cause.
        profileChanges = 0;
    }
    // Returns a reference into the live store, not a snapshot, so tests comparing before and after
    // copy or serialize the message first. The id must exist, as an unknown one gives a negative
    // index.
    const client::InputProfile& Profile(const char* id) { return store.profiles().profiles(store.FindProfileIndex(id)); }
    QTableWidget* Table(const char* name) { return Find<QTableWidget>(name); }
    // Space on the row's check cell, as a person toggles it.
    void ToggleRow(const char* table, int row) {
        QTableWidget* t = Table(table);
        // The table sends Space to its current cell, so it needs the focus and a current cell in
        // column 0, where the check mark is.
        t->setFocus();
        t->setCurrentCell(row, 0);
        QTest::keyClick(t, Qt::Key_Space);
    }
    void DoubleClickRow(const char* table, int row) {
        QTableWidget* t = Table(table);
        // Column 1 keeps the click away from the check mark in column 0. The rectangle is in
        // viewport coordinates, so the events go to the viewport and not to the table.
        const QPoint centre = t->visualItemRect(t->item(row, 1)).center();
        // The view takes a double click that follows a press on the same row.
        QTest::mousePress(t->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, centre);
    }
    // Reads one column from top to bottom as std::string, which gtest prints readably on a
    // mismatch. Each row must have an item in that column.
    std::vector<std::string> Column(const char* table, int column) {
        std::vector<std::string> texts;
        QTableWidget* t = Table(table);
        for (int row = 0; row < t->rowCount(); ++row) texts.push_back(t->item(row, column)->text().toStdString());
        return texts;
    }
    // Adds a user profile straight to the store without announcing it here, so call it before the
    // window is opened and fills its chooser. Only the id is returned, which stays valid however
    // the list changes.
    std::string HomeId() {
        client::InputProfile* home = store.NewProfile();
        home->set_name("Home");
        return home->id();
    }

    // The order of these members matters: the store is built from the preferences and the window
    // from both, and destruction runs the other way round.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store{preferences};
    std::unique_ptr<GeneralSettingsWindow> window;
    // Stays 0 in tests that use Open alone, since OpenProfile makes the connection.
    int profileChanges = 0;
    // Declared after the window, so the spy is destroyed before the object it watches.
    std::unique_ptr<QSignalSpy> proxyUpdates;
    // What a display window's menus carry at construction.
    MenuShortcutTexts menuShortcuts = {{3, "Ctrl+Alt+F11"}, {11, "Ctrl+Alt+Left"}};
    // Checked as a minimum only; how often the window asks is not fixed by the tests.
    int shortcutWindows = 0;
};

TEST_F(GeneralSettingsWindowTest, TheSidebarChoosesThePages) {
    Open(GeneralSettingsWindow::kGeneralPage);
    EXPECT_EQ(window->windowTitle(), "Vopa Desktop - Settings");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* sidebar = Find<QListWidget>("settingTitles");
    ASSERT_EQ(sidebar->count(), 4);
    EXPECT_EQ(sidebar->item(0)->text(), "General");
    EXPECT_EQ(sidebar->item(1)->text(), "Network");
    EXPECT_EQ(sidebar->item(2)->text(), "Keyboard & Mouse");
    EXPECT_EQ(sidebar->item(3)->text(), "Updates");
    auto* pages = Find<QStackedWidget>("settingWidgets");
    EXPECT_EQ(pages->currentWidget()->objectName(), "generalSettings");

    // Row 3 and then row 1, so the page has to follow the clicked row in both directions.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(3)).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), "updateSettings");
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(1)).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), "networkSettings");
}

TEST_F(GeneralSettingsWindowTest, HardwareAccelerationIsTheInverseOfTheSoftwareRenderer) {
    // Stored before Open because the page reads its starting state from the preferences.
    preferences.SetBool(keys::kShouldUseSoftwareRenderer, true);
    Open(GeneralSettingsWindow::kGeneralPage);
    auto* box = Find<QCheckBox>("hardwareAcceleration");
    EXPECT_FALSE(box->isChecked());
    Click("hardwareAcceleration");
    // The fallback 7 is neither 0 nor 1, so a value that was never written cannot pass for an
    // expected one.
    EXPECT_EQ(preferences.GetDword(keys::kShouldUseSoftwareRenderer, 7), 0u);
    Click("hardwareAcceleration");
    EXPECT_EQ(preferences.GetDword(keys::kShouldUseSoftwareRenderer, 7), 1u);
}

// Stored without inversion, unlike the renderer setting: checking the box gives 1 and clearing it
// gives 0.
TEST_F(GeneralSettingsWindowTest, LowLatencyAudioIsStoredAsChecked) {
    Open(GeneralSettingsWindow::kGeneralPage);
    EXPECT_FALSE(Find<QCheckBox>("lowLatencyAudioCheckBox")->isChecked());
    Click("lowLatencyAudioCheckBox");
    EXPECT_EQ(preferences.GetDword(keys::kLowLatencyAudio, 7), 1u);
    Click("lowLatencyAudioCheckBox");
    EXPECT_EQ(preferences.GetDword(keys::kLowLatencyAudio, 7), 0u);
}

TEST_F(GeneralSettingsWindowTest, BetaUpdatesStoreTheUpdateType) {
    // Starting from 1 shows that the box reads the stored type; the clicks then go through 0 and
    // back to 1.
    preferences.SetDword(keys::kUpdateType, 1);
    Open(GeneralSettingsWindow::kUpdatesPage);
    EXPECT_TRUE(Find<QCheckBox>("betaUpdatesCheckbox")->isChecked());
    Click("betaUpdatesCheckbox");
    EXPECT_EQ(preferences.GetDword(keys::kUpdateType, 7), 0u);
    Click("betaUpdatesCheckbox");
    EXPECT_EQ(preferences.GetDword(keys::kUpdateType, 7), 1u);
}

TEST_F(GeneralSettingsWindowTest, CheckForUpdatesAsksForANonSilentCheck) {
    Open(GeneralSettingsWindow::kUpdatesPage);
    QSignalSpy checks(window.get(), &GeneralSettingsWindow::CheckForUpdatesRequested);
    Click("checkForUpdatesButton");
    ASSERT_EQ(checks.count(), 1);
    // The first argument of the first emission is the silent flag.
    EXPECT_EQ(checks.at(0).at(0).toBool(), false);
}

TEST_F(GeneralSettingsWindowTest, AFirstStartAppliesNoProxyExplicitly) {
    Open(GeneralSettingsWindow::kNetworkPage);
    EXPECT_EQ(Find<QComboBox>("proxyTypeCombo")->currentText(), "None");
    EXPECT_FALSE(Find<QLineEdit>("proxyAddressEdit")->isEnabled());
    // The combo already shows None, yet Apply is enabled because no choice has been stored.
    // Applying turns the unset type into an explicit 1, after which form and preferences agree and
    // Apply goes off.
    EXPECT_TRUE(ApplyEnabled());

    Click("proxyApplyButton");

    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(preferences.GetProxyAddress(), "");
    EXPECT_EQ(preferences.GetProxyUsername(), "");
    EXPECT_EQ(preferences.GetProxyPassword(), "");
    EXPECT_EQ(proxyUpdates->count(), 1);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(GeneralSettingsWindowTest, AnHttpsProxyIsStoredOnlyOnceItsAddressIsValid) {
    Open(GeneralSettingsWindow::kNetworkPage);
    ChooseProxyType(1);
    EXPECT_TRUE(Find<QLineEdit>("proxyAddressEdit")->isEnabled());
    // An empty address keeps Apply off but is not reported as an error; the message appears only
    // once there is invalid text.
    EXPECT_FALSE(ErrorShown());
    EXPECT_FALSE(ApplyEnabled());

    Type("proxyAddressEdit", "Proxy");
    EXPECT_TRUE(ErrorShown());
    EXPECT_FALSE(ApplyEnabled());
    // Appends to the text already typed, giving "Proxy:80 ". The trailing blank does not make the
    // address invalid, and the checks below expect it to be gone from both the preferences and the
    // edit, with the capital P kept.
    QTest::keyClicks(Find<QLineEdit>("proxyAddressEdit"), ":80 ");
    EXPECT_FALSE(ErrorShown());
    EXPECT_TRUE(ApplyEnabled());
    Type("proxyUsernameEdit", "me");
    Type("proxyPasswordEdit", "pw");
    Click("proxyApplyButton");

    // Stored types are one higher than the combo rows: None is row 0 and stored as 1, HTTPS is row
    // 1 and stored as 2.
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 2u);
    EXPECT_EQ(preferences.GetProxyAddress(), "Proxy:80");
    EXPECT_EQ(preferences.GetProxyUsername(), "me");
    EXPECT_EQ(preferences.GetProxyPassword(), "pw");
    EXPECT_EQ(proxyUpdates->count(), 1);
    EXPECT_EQ(Find<QLineEdit>("proxyAddressEdit")->text(), "Proxy:80");
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(GeneralSettingsWindowTest, APasswordChangeEnablesApplyAndItsUndoDisablesIt) {
    StoreHttpsProxy();
    Open(GeneralSettingsWindow::kNetworkPage);
    EXPECT_FALSE(ApplyEnabled());
    // "secret" becomes "secretx" and then "secret" again. Apply must go off at the end, so it
    // depends on comparing the form with the stored values and not on whether a key was pressed.
    QTest::keyClicks(Find<QLineEdit>("proxyPasswordEdit"), "x");
    EXPECT_TRUE(ApplyEnabled());
    QTest::keyClick(Find<QLineEdit>("proxyPasswordEdit"), Qt::Key_Backspace);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(GeneralSettingsWindowTest, ResetAndLeavingThePageDropUnappliedEdits) {
    StoreHttpsProxy();
    Open(GeneralSettingsWindow::kNetworkPage);
    Type("proxyAddressEdit", "other:1");
    Click("proxyResetButton");
    EXPECT_EQ(Find<QLineEdit>("proxyAddressEdit")->text(), "proxy:8080");

    // Picks another type without applying it. Leaving the page and coming back must show the
    // stored type again, which is 2 and so appears as "HTTPS".
    ChooseProxyType(2);
    window->ShowPage(GeneralSettingsWindow::kGeneralPage);
    window->ShowPage(GeneralSettingsWindow::kNetworkPage);
    EXPECT_EQ(Find<QComboBox>("proxyTypeCombo")->currentText(), "HTTPS");
    // Zero updates covers both ways of dropping edits, Reset as well as the page change.
    EXPECT_EQ(proxyUpdates->count(), 0);
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 2u);
}

TEST_F(GeneralSettingsWindowTest, RestoreDefaultsStoresNoProxyAtOnceEvenWhenStored) {
    StoreHttpsProxy();
    Open(GeneralSettingsWindow::kNetworkPage);
    // No click on Apply follows: the defaults button writes and announces by itself.
    Click("proxyDefaultsButton");
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(preferences.GetProxyAddress(), "");
    EXPECT_EQ(preferences.GetProxyPassword(), "");
    EXPECT_EQ(proxyUpdates->count(), 1);

    // No proxy is stored by now, so the values stay the same, but the click still announces an
    // update and the count goes from 1 to 2.
    Click("proxyDefaultsButton");
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(proxyUpdates->count(), 2);
}

TEST_F(GeneralSettingsWindowTest, ShortcutsOfABuiltInProfileComeFromTheDisplayWindowsMenus) {
    OpenProfile(kWindowsProfileId, 1);
    // The expected rows are in alphabetical order, not in the order of their action numbers, which
    // are 13, 3 and 11.
    EXPECT_EQ(Column("inputProfileShortcutTable", 0),
              (std::vector<std::string>{"Cycle Remote Displays", "Toggle Fullscreen", "Toggle Windows Shortcuts"}));
    // Rows 1 and 2 carry the texts menuShortcuts gives for actions 3 and 11. Row 0 has no entry
    // there and shows its own key combination, compared in Qt's native spelling for the platform.
    EXPECT_EQ(Column("inputProfileShortcutTable", 1),
              (std::vector<std::string>{QKeySequence("Ctrl+Shift+Right").toString(QKeySequence::NativeText).toStdString(),
                                        "Ctrl+Alt+F11", "Ctrl+Alt+Left"}));
    EXPECT_GE(shortcutWindows, 1);
    EXPECT_EQ(Find<QCheckBox>("inputProfileShouldEnableShortcuts")->checkState(), Qt::Checked);
    EXPECT_FALSE(Find<QPushButton>("inputProfileKeyConversionAdd")->isVisible());
}

TEST_F(GeneralSettingsWindowTest, TheEnableBoxFollowsAndSetsEveryShortcutRow) {
    OpenProfile(kWindowsProfileId, 1);
    auto* box = Find<QCheckBox>("inputProfileShouldEnableShortcuts");
    // Row 1 is Toggle Fullscreen, action 3. In the default order an action sits at its number
    // minus one, hence index 2 in the checks.
    ToggleRow("inputProfileShortcutTable", 1);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(Profile(kWindowsProfileId).key_shortcuts().shortcuts(2).enabled());
    EXPECT_EQ(profileChanges, 1);

    Click("inputProfileShouldEnableShortcuts");  // partial, then Checked
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_TRUE(Profile(kWindowsProfileId).key_shortcuts().shortcuts(2).enabled());

    Click("inputProfileShouldEnableShortcuts");
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    // The three actions shown in the table, at indexes 2, 10 and 12.
    for (int action : {3, 11, 13}) {
        EXPECT_FALSE(Profile(kWindowsProfileId).key_shortcuts().shortcuts(action - 1).enabled()) << action;
    }
    // Index 0 belongs to an action without a row in the table, so clearing the box must leave it
    // enabled.
    EXPECT_TRUE(Profile(kWindowsProfileId).key_shortcuts().shortcuts(0).enabled());

    Click("inputProfileShouldEnableShortcuts");  // Unchecked, through partial, to Checked
    EXPECT_EQ(box->checkState(), Qt::Checked);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Table("inputProfileShortcutTable")->item(row, 0)->checkState(), Qt::Checked);
    }
}

TEST_F(GeneralSettingsWindowTest, AShortcutRowSwitchesItsOwnActionInAReorderedList) {
    auto* shortcuts = store.profiles().mutable_profiles(store.FindProfileIndex(kWindowsProfileId))
                          ->mutable_key_shortcuts()
                          ->mutable_shortcuts();
    // Reversed before the window opens, so an entry's index no longer follows from its action
    // number and the window has to find it by action.
    std::reverse(shortcuts->begin(), shortcuts->end());
    OpenProfile(kWindowsProfileId, 1);
    ASSERT_EQ(Column("inputProfileShortcutTable", 0)[1], "Toggle Fullscreen");

    ToggleRow("inputProfileShortcutTable", 1);

    // Looks at the whole list, not just the fullscreen entry, so a switch that landed on a
    // neighbour would show up.
    for (const auto& entry : Profile(kWindowsProfileId).key_shortcuts().shortcuts()) {
        EXPECT_EQ(entry.enabled(), entry.action() != client::SHORTCUT_TOGGLE_FULLSCREEN) << entry.action();
    }
}

TEST_F(GeneralSettingsWindowTest, SendWindowsShortcutsIsStoredInTheProfile) {
    OpenProfile(kWindowsProfileId, 1);
    auto* combo = Find<QComboBox>("sendOSShortcutsCombo");
    EXPECT_EQ(combo->currentIndex(), 2);
    // QComboBox emits its change signal for a programmatic index change too, so no key or mouse
    // event is needed here.
    combo->setCurrentIndex(1);
    EXPECT_EQ(Profile(kWindowsProfileId).key_shortcuts().send_system_shortcuts(), client::SEND_SHORTCUTS_ON_CONNECT);
    EXPECT_EQ(profileChanges, 1);
}

TEST_F(GeneralSettingsWindowTest, ConversionRowsAndBoxesEditTheProfile) {
    OpenProfile(kMacProfileId, 0);
    const client::InputProfile& mac = Profile(kMacProfileId);
    // Table rows follow the order of the profile's mappings, so row 0 can be compared with mapping
    // 0.
    ASSERT_EQ(Table("inputProfileKeyConversionTable")->rowCount(), mac.keyboard_mappings().mappings_size());
    EXPECT_EQ(Column("inputProfileKeyConversionTable", 0)[0], FromCombinationText(mac.keyboard_mappings().mappings(0)));

    // Copied before the toggle, because `mac` refers to the live profile and would already show
    // the new value afterwards.
    const bool wasEnabled = mac.keyboard_mappings().mappings(0).enabled();
    ToggleRow("inputProfileKeyConversionTable", 0);
    EXPECT_EQ(Profile(kMacProfileId).keyboard_mappings().mappings(0).enabled(), !wasEnabled);
    EXPECT_EQ(profileChanges, 1);

    auto* defer = Find<QCheckBox>("inputProfileDeferModifiersCheckBox");
    const bool deferred = defer->isChecked();
    Click("inputProfileDeferModifiersCheckBox");
    // The field is the inverse of the box. If the box was checked, the click clears it and
    // no_modifier_defer becomes true, which equals the old state of the box.
    EXPECT_EQ(Profile(kMacProfileId).keyboard_mappings().no_modifier_defer(), deferred);

    Click("inputProfileShouldEnableKeyConversions");
    EXPECT_FALSE(Profile(kMacProfileId).keyboard_mappings().conversions_enabled());
    // Switching conversions off disables the dependent box but must not touch the value stored for
    // it.
    EXPECT_FALSE(defer->isEnabled());
    EXPECT_EQ(Profile(kMacProfileId).keyboard_mappings().no_modifier_defer(), deferred);
}

TEST_F(GeneralSettingsWindowTest, ADoubleClickedConversionIsStoredWhenAccepted) {
    OpenProfile(kMacProfileId, 0);
    // A copy, not a reference, so the edit made below cannot change it.
    const client::InputProfileKeyboardMapping before = Profile(kMacProfileId).keyboard_mappings().mappings(0);
    QString title;
    WhenOpened([&](QWidget* dialog) {
        title = dialog->windowTitle();
        auto* to = dialog->findChild<QComboBox*>("toMapComboBox");
        // The combo is editable; its old text is cleared first so that the typed "q" is the entire
        // entry.
        to->lineEdit()->clear();
        QTest::keyClicks(to->lineEdit(), "q");
        Press(dialog, QDialogButtonBox::Ok);
    });
    DoubleClickRow("inputProfileKeyConversionTable", 0);

    EXPECT_EQ(title, "Change key mapping");
    const client::InputProfileKeyboardMapping after = Profile(kMacProfileId).keyboard_mappings().mappings(0);
    EXPECT_EQ(after.to_key(), static_cast<uint32_t>('q'));
    // Only the target was edited, so the source key has to come through unchanged.
    EXPECT_EQ(after.from_key(), before.from_key());
    EXPECT_EQ(Column("inputProfileKeyConversionTable", 1)[0], ToCombinationText(after));
    EXPECT_EQ(profileChanges, 1);
}

TEST_F(GeneralSettingsWindowTest, AddThenCancelAndDeleteWithoutARowChangeNothing) {
    OpenProfile(kMacProfileId, 0);
    // The serialized profile catches a change in any field, not only in the mappings.
    const std::string before = Profile(kMacProfileId).SerializeAsString();
    const int rows = Table("inputProfileKeyConversionTable")->rowCount();
    QString title;
    WhenOpened([&](QWidget* dialog) {
        title = dialog->windowTitle();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    Click("inputProfileKeyConversionAdd");
    EXPECT_EQ(title, "Add new key mapping");

    auto* remove = Find<QPushButton>("inputProfileKeyConversionDelete");
    EXPECT_FALSE(remove->isEnabled());
    // QAbstractButton::click does nothing on a disabled button, so without a selected row this
    // must have no effect.
    remove->click();

    EXPECT_EQ(Profile(kMacProfileId).SerializeAsString(), before);
    EXPECT_EQ(Table("inputProfileKeyConversionTable")->rowCount(), rows);
    EXPECT_EQ(profileChanges, 0);
}

TEST_F(GeneralSettingsWindowTest, DeleteRemovesTheSelectedConversion) {
    OpenProfile(kMacProfileId, 0);
    const int rows = Table("inputProfileKeyConversionTable")->rowCount();
    // Removing mapping 0 moves mapping 1 to its place, so this is what index 0 must hold
    // afterwards.
    const std::string second = Profile(kMacProfileId).keyboard_mappings().mappings(1).SerializeAsString();
    QTableWidget* table = Table("inputProfileKeyConversionTable");
    // Column 1 selects the row without toggling the check mark in column 0.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
    ASSERT_TRUE(Find<QPushButton>("inputProfileKeyConversionDelete")->isEnabled());
    Click("inputProfileKeyConversionDelete");
    EXPECT_EQ(table->rowCount(), rows - 1);
    EXPECT_EQ(Profile(kMacProfileId).keyboard_mappings().mappings(0).SerializeAsString(), second);
    EXPECT_EQ(profileChanges, 1);
}

TEST_F(GeneralSettingsWindowTest, TheMouseTableTakesInputAndOpensTheMouseEditor) {
    OpenProfile(kWindowsProfileId, 2);
    EXPECT_EQ(Column("inputProfileMouseTable", 0),
              (std::vector<std::string>{"Right Click", "Middle Click", "Screen Scrolling", "Pinch gesture"}));
    EXPECT_EQ(Column("inputProfileMouseTable", 1)[3], "Zoom");
    EXPECT_TRUE(Table("inputProfileMouseTable")->isEnabled());

    QString title;
    QString prompt;
    // Queued first, because the double click below opens the dialog that this answers.
    WhenOpened([&](QWidget* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->findChild<QLabel*>("label")->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>("altButton"), Qt::LeftButton);
        Press(dialog, QDialogButtonBox::Ok);
    });
    DoubleClickRow("inputProfileMouseTable", 0);

    EXPECT_EQ(title, "Edit shortcut for right click");
    EXPECT_EQ(prompt, "Send a right click when I press:");
    const client::InputProfileMouseMapping& edited = Profile(kWindowsProfileId).mouse().right_click();
    // Masked, since the mapping may hold other modifiers as well. 0x10 is the bit that
    // EditableModifiers lists for the left Alt key.
    EXPECT_EQ(edited.modifiers() & 0x10, 0x10u);
    EXPECT_EQ(Column("inputProfileMouseTable", 1)[0], MouseActionNames(edited));

    const bool scrolls = Profile(kWindowsProfileId).mouse().scroll().enabled();
    ToggleRow("inputProfileMouseTable", 2);
    EXPECT_EQ(Profile(kWindowsProfileId).mouse().scroll().enabled(), !scrolls);
    // One change from the accepted dialog and one from the toggled row.
    EXPECT_EQ(profileChanges, 2);
}

TEST_F(GeneralSettingsWindowTest, RestoringABuiltInProfileAsksAtOnce) {
    OpenProfile(kWindowsProfileId, 0);
    // Moves the profile away from its defaults, so the restore has something to undo; the counter
    // is then cleared to count the restore alone.
    Click("inputProfileShouldEnableKeyConversions");
    profileChanges = 0;
    QString text;
    WhenOpened([&](QWidget* box) {
        text = qobject_cast<QMessageBox*>(box)->text();
        // Return presses the default button of the message box, which here confirms the
        // replacement.
        QTest::keyClick(box, Qt::Key_Return);
    });
    Click("inputProfileRestoreDefaults");

    EXPECT_EQ(text, "This will replace the current profile. Are you sure?");
    client::InputProfile expected;
    WindowsProfileDefaults(expected);
    EXPECT_EQ(Profile(kWindowsProfileId).keyboard_mappings().conversions_enabled(),
              expected.keyboard_mappings().conversions_enabled());
    EXPECT_TRUE(Find<QCheckBox>("inputProfileShouldEnableKeyConversions")->isChecked());
    EXPECT_EQ(profileChanges, 1);
}

TEST_F(GeneralSettingsWindowTest, RestoringAUserProfileOffersThePlatformsFirst) {
    const std::string id = HomeId();
    OpenProfile(id.c_str(), 0);
    const std::string before = Profile(id.c_str()).SerializeAsString();

    // Cancel in the question changes nothing.
    WhenOpened([&](QWidget* menu) {
        // Queued from inside the menu's answer, while the menu is still open. Passing false makes
        // this poll wait for the question instead of taking the menu for it.
        WhenOpened([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }, false);
        // Down twice reaches the second entry, the Mac defaults, and Return triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Click("inputProfileRestoreDefaults");
    // Waits until menu and question are both gone, so that the checks do not run in the middle of
    // the exchange.
    ASSERT_TRUE(testing::ProcessEventsUntil([] { return QApplication::activePopupWidget() == nullptr &&
                                                       QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(Profile(id.c_str()).SerializeAsString(), before);
    EXPECT_EQ(profileChanges, 0);

    std::vector<std::string> entries;
    WhenOpened([&](QWidget* menu) {
        for (QAction* action : menu->actions()) entries.push_back(action->text().toStdString());
        WhenOpened([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, false);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Click("inputProfileRestoreDefaults");
    // Here the restore itself is awaited, through the one change it announces.
    ASSERT_TRUE(testing::ProcessEventsUntil([this] { return profileChanges == 1; }));

    EXPECT_EQ(entries, (std::vector<std::string>{"Restore Windows defaults", "Restore Mac defaults"}));
    client::InputProfile expected;
    MacProfileDefaults(expected);
    // A restore replaces the settings but keeps the profile's identity, so id and name are put on
    // the Mac defaults before the comparison.
    expected.set_id(id);
    expected.set_name("Home");
    EXPECT_EQ(Profile(id.c_str()).SerializeAsString(), expected.SerializeAsString());
}

TEST_F(GeneralSettingsWindowTest, EditProfilesOpensTheListEditorAndThenShowsTheFirstProfile) {
    OpenProfile(kMacProfileId, 0);
    auto* chooser = Find<QComboBox>("inputProfileComboBox");
    EXPECT_EQ(chooser->itemText(chooser->count() - 1), "Edit Profiles...");
    QString title;
    WhenOpened([&](QWidget* dialog) {
        title = dialog->objectName();
        // Escape closes the editor without an edit; the chooser must then show the first profile
        // and not stay on the "Edit Profiles..." entry.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    chooser->setCurrentIndex(chooser->count() - 1);

    EXPECT_EQ(title, "EditInputProfile");
    EXPECT_EQ(chooser->currentIndex(), 0);
    EXPECT_EQ(chooser->currentText().toStdString(), store.profiles().profiles(0).name());
    // The table has to be reloaded along with the chooser.
    EXPECT_EQ(Table("inputProfileKeyConversionTable")->rowCount(),
              store.profiles().profiles(0).keyboard_mappings().mappings_size());
}

TEST_F(GeneralSettingsWindowTest, ClosingSavesTheEditedProfiles) {
    OpenProfile(kWindowsProfileId, 0);
    Click("inputProfileShouldEnableKeyConversions");
    window->close();

    // A second helper on the same preferences sees only what was saved, so this tests the stored
    // state and not the window's copy in memory.
    InputProfileHelper reloaded(preferences);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_FALSE(reloaded.profiles().profiles(reloaded.FindProfileIndex(kWindowsProfileId))
                     .keyboard_mappings()
                     .conversions_enabled());
}

}  // namespace
}  // namespace vopa
