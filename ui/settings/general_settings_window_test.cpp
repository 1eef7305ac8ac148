#include "ui/settings/general_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "contacts/preference_keys.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

class GeneralSettingsWindowTest : public ::testing::Test {
protected:
    GeneralSettingsWindowTest() { store.RunStartUpSequence(); }

    void Open(GeneralSettingsWindow::Page page) {
        window = std::make_unique<GeneralSettingsWindow>(Logger::Instance()->GetComponent("gsw_test"), store,
                                                         preferences);
        proxyUpdates = std::make_unique<QSignalSpy>(window.get(), &GeneralSettingsWindow::ProxySettingUpdated);
        window->show();
        window->ShowPage(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T>
    T* Find(const char* name) {
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Near the left edge, where a stretched check box has its indicator.
    void Click(const char* button) {
        auto* widget = Find<QAbstractButton>(button);
        const QPoint at = qobject_cast<QCheckBox*>(widget) ? QPoint(8, widget->height() / 2) : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
    void Type(const char* edit, const QString& text) {
        auto* line = Find<QLineEdit>(edit);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }
    void ChooseProxyType(int index) {
        auto* box = Find<QComboBox>("proxyTypeCombo");
        box->setFocus();
        // Key presses, as a person would move through the list.
        while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
    }
    bool ApplyEnabled() {
        const bool apply = Find<QPushButton>("proxyApplyButton")->isEnabled();
        EXPECT_EQ(Find<QPushButton>("proxyResetButton")->isEnabled(), apply);
        return apply;
    }
    bool ErrorShown() { return Find<QLabel>("proxyAddressErrorLabel")->isVisible(); }
    void StoreHttpsProxy() {
        ProxySettingsForm(preferences).Apply({ProxyType::kHttps, "proxy:8080", "user", "secret"});
    }

    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    InputProfileHelper store{preferences};
    std::unique_ptr<GeneralSettingsWindow> window;
    std::unique_ptr<QSignalSpy> proxyUpdates;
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

    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(3)).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), "updateSettings");
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(1)).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), "networkSettings");
}

TEST_F(GeneralSettingsWindowTest, HardwareAccelerationIsTheInverseOfTheSoftwareRenderer) {
    preferences.SetBool(keys::kShouldUseSoftwareRenderer, true);
    Open(GeneralSettingsWindow::kGeneralPage);
    auto* box = Find<QCheckBox>("hardwareAcceleration");
    EXPECT_FALSE(box->isChecked());
    Click("hardwareAcceleration");
    EXPECT_EQ(preferences.GetDword(keys::kShouldUseSoftwareRenderer, 7), 0u);
    Click("hardwareAcceleration");
    EXPECT_EQ(preferences.GetDword(keys::kShouldUseSoftwareRenderer, 7), 1u);
}

TEST_F(GeneralSettingsWindowTest, LowLatencyAudioIsStoredAsChecked) {
    Open(GeneralSettingsWindow::kGeneralPage);
    EXPECT_FALSE(Find<QCheckBox>("lowLatencyAudioCheckBox")->isChecked());
    Click("lowLatencyAudioCheckBox");
    EXPECT_EQ(preferences.GetDword(keys::kLowLatencyAudio, 7), 1u);
    Click("lowLatencyAudioCheckBox");
    EXPECT_EQ(preferences.GetDword(keys::kLowLatencyAudio, 7), 0u);
}

TEST_F(GeneralSettingsWindowTest, BetaUpdatesStoreTheUpdateType) {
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
    EXPECT_EQ(checks.at(0).at(0).toBool(), false);
}

TEST_F(GeneralSettingsWindowTest, AFirstStartAppliesNoProxyExplicitly) {
    Open(GeneralSettingsWindow::kNetworkPage);
    EXPECT_EQ(Find<QComboBox>("proxyTypeCombo")->currentText(), "None");
    EXPECT_FALSE(Find<QLineEdit>("proxyAddressEdit")->isEnabled());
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
    EXPECT_FALSE(ErrorShown());
    EXPECT_FALSE(ApplyEnabled());

    Type("proxyAddressEdit", "Proxy");
    EXPECT_TRUE(ErrorShown());
    EXPECT_FALSE(ApplyEnabled());
    QTest::keyClicks(Find<QLineEdit>("proxyAddressEdit"), ":80 ");
    EXPECT_FALSE(ErrorShown());
    EXPECT_TRUE(ApplyEnabled());
    Type("proxyUsernameEdit", "me");
    Type("proxyPasswordEdit", "pw");
    Click("proxyApplyButton");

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

    ChooseProxyType(2);
    window->ShowPage(GeneralSettingsWindow::kGeneralPage);
    window->ShowPage(GeneralSettingsWindow::kNetworkPage);
    EXPECT_EQ(Find<QComboBox>("proxyTypeCombo")->currentText(), "HTTPS");
    EXPECT_EQ(proxyUpdates->count(), 0);
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 2u);
}

TEST_F(GeneralSettingsWindowTest, RestoreDefaultsStoresNoProxyAtOnceEvenWhenStored) {
    StoreHttpsProxy();
    Open(GeneralSettingsWindow::kNetworkPage);
    Click("proxyDefaultsButton");
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(preferences.GetProxyAddress(), "");
    EXPECT_EQ(preferences.GetProxyPassword(), "");
    EXPECT_EQ(proxyUpdates->count(), 1);

    Click("proxyDefaultsButton");
    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(proxyUpdates->count(), 2);
}

}  // namespace
}  // namespace vopa
