#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "base/logging/log_component.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "ui/settings/current_profile_edit.h"
#include "ui/settings/proxy_settings_form.h"
#include "ui/settings/shortcut_rows.h"

class QAction;
class QMenu;
class QStandardItemModel;
class QTableWidget;

namespace Ui {
class GeneralSettingsWindow;
}

namespace vopa {

// The application's settings: General, Network (the proxy), Keyboard &
// Mouse (the input profiles) and Updates. One window for the process, shown
// without modality. General and Updates boxes are stored when clicked, the
// proxy on Apply, and the input profiles when the window closes.
class GeneralSettingsWindow : public QDialog {
    Q_OBJECT

public:
    // The sidebar's rows, one per page.
    enum Page { kGeneralPage, kNetworkPage, kKeyboardAndMousePage, kUpdatesPage };

    // The shortcut texts of a remote display window's menus; the caller makes
    // the window, which this layer cannot.
    using ShortcutTextsSource = std::function<MenuShortcutTexts(const std::shared_ptr<LogComponent>& log)>;

    GeneralSettingsWindow(const std::shared_ptr<LogComponent>& ownerLog, InputProfileHelper& store,
                          Preferences& preferences, ShortcutTextsSource shortcutTexts);
    ~GeneralSettingsWindow() override;

    // Shows a page as the sidebar does.
    void ShowPage(Page page);

Q_SIGNALS:
    // The stored proxy changed; the connections to the service should use it.
    void ProxySettingUpdated();
    // The user asked for an update check now.
    void CheckForUpdatesRequested(bool silent);

private Q_SLOTS:
    void SidebarRowChanged(int row);
    void on_hardwareAcceleration_clicked(bool checked);
    void on_proxyTypeCombo_currentIndexChanged(int index);
    void on_proxyAddressEdit_textEdited(const QString& text);
    void on_proxyUsernameEdit_textEdited(const QString& text);
    void on_proxyPasswordEdit_textEdited(const QString& text);
    void on_proxyApplyButton_clicked();
    void on_proxyResetButton_clicked();
    void on_proxyDefaultsButton_clicked();
    void on_inputProfileComboBox_currentIndexChanged(int index);
    void on_inputProfileTab_currentChanged(int index);
    void on_inputProfileKeyConversionTable_itemSelectionChanged();
    void on_inputProfileKeyConversionTable_cellChanged(int row, int column);
    void on_inputProfileKeyConversionTable_cellDoubleClicked(int row, int column);
    void on_inputProfileShouldEnableKeyConversions_toggled(bool checked);
    void on_inputProfileKeyConversionAdd_clicked();
    void on_inputProfileKeyConversionDelete_clicked();
    void on_inputProfileShortcutTable_cellChanged(int row, int column);
    void on_inputProfileShouldEnableShortcuts_stateChanged(int state);
    void on_inputProfileMouseTable_cellChanged(int row, int column);
    void on_inputProfileMouseTable_cellDoubleClicked(int row, int column);
    void on_inputProfileRestoreDefaults_clicked();
    void on_inputProfileRestore_Mac_defaults_triggered();
    void on_inputProfileRestore_Windows_defaults_triggered();
    void on_betaUpdatesCheckbox_clicked(bool checked);
    void on_checkForUpdatesButton_clicked();
    void on_GeneralSettingsWindow_finished(int result);
    void on_sendOSShortcutsCombo_currentIndexChanged(int index);
    void on_lowLatencyAudioCheckBox_toggled(bool checked);
    void on_inputProfileDeferModifiersCheckBox_toggled(bool checked);

private:
    void InitSidebar();
    ProxyFields ShownProxyFields() const;
    void UpdateProxyFieldsEnabled();
    void ValidateProxyFields();
    void UpdateProxyAddressError();
    void SetUpTables();
    void PopulateProfileCombo();
    // Points the edits at the profile the chooser shows.
    void FollowProfileCombo();
    void FillKeyConversionTable();
    void FillShortcutTable();
    void UpdateShortcutsCheckBox();
    void FillMouseTable();
    void RestoreProfileDefaults(QAction* action);

    std::unique_ptr<Ui::GeneralSettingsWindow> ui_;
    const std::shared_ptr<LogComponent> settingsLog_;
    const std::shared_ptr<LogComponent> profileLog_;
    InputProfileHelper& store_;
    Preferences& preferences_;
    ProxySettingsForm proxy_;
    CurrentProfileEdit profile_;
    ShortcutTextsSource shortcutTexts_;
    QStandardItemModel* profileModel_;
    QMenu* restoreMenu_;
};

}  // namespace vopa
