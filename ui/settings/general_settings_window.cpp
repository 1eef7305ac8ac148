#include "ui/settings/general_settings_window.h"

#include <QCoreApplication>
#include <QListWidget>

#include "contacts/preference_keys.h"
#include "ui/settings/ui_general_settings_window.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

QString Translate(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("GeneralSettingsWindow", text, disambiguation);
}

}  // namespace

GeneralSettingsWindow::GeneralSettingsWindow(const std::shared_ptr<LogComponent>& ownerLog,
                                             InputProfileHelper& store, Preferences& preferences)
    : QDialog(nullptr),
      ui_(std::make_unique<Ui::GeneralSettingsWindow>()),
      settingsLog_(ownerLog->CreateChild("ui_settings")),
      profileLog_(ownerLog->CreateSubComponent("inputprofile")),
      store_(store),
      preferences_(preferences),
      proxy_(preferences) {
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    InitSidebar();
    connect(ui_->settingTitles, &QListWidget::currentRowChanged, this, &GeneralSettingsWindow::SidebarRowChanged);

    ui_->hardwareAcceleration->setChecked(!preferences_.ShouldUseSoftwareRenderer());
    ui_->lowLatencyAudioCheckBox->setChecked(preferences_.GetLowLatencyAudio());
    on_proxyResetButton_clicked();
    ui_->betaUpdatesCheckbox->setChecked(preferences_.GetDword(keys::kUpdateType, 0) == 1);
}

GeneralSettingsWindow::~GeneralSettingsWindow() = default;

void GeneralSettingsWindow::ShowPage(Page page) { ui_->settingTitles->setCurrentRow(page); }

void GeneralSettingsWindow::InitSidebar() {
    ui_->settingTitles->addItem(Translate("General", "General in Vopa Desktop settings window"));
    ui_->settingTitles->addItem(Translate("Network", "Network in Vopa Desktop settings window"));
    ui_->settingTitles->addItem(
        Translate("Keyboard & Mouse", "Keyboard & Mouse in Vopa Desktop settings window"));
    ui_->settingTitles->addItem(Translate("Updates", "Settings for checking for updates"));
}

void GeneralSettingsWindow::SidebarRowChanged(int row) {
    ui_->settingWidgets->setCurrentIndex(row);
    // Edits left unapplied are dropped: the page always shows what is stored.
    if (row == kNetworkPage) on_proxyResetButton_clicked();
}

void GeneralSettingsWindow::on_hardwareAcceleration_clicked(bool checked) {
    preferences_.SetBool(keys::kShouldUseSoftwareRenderer, !checked);
}

void GeneralSettingsWindow::on_lowLatencyAudioCheckBox_toggled(bool checked) {
    preferences_.SetBool(keys::kLowLatencyAudio, checked);
}

void GeneralSettingsWindow::on_betaUpdatesCheckbox_clicked(bool checked) {
    preferences_.SetDword(keys::kUpdateType, checked ? 1 : 0);
}

void GeneralSettingsWindow::on_checkForUpdatesButton_clicked() { Q_EMIT CheckForUpdatesRequested(false); }

void GeneralSettingsWindow::on_GeneralSettingsWindow_finished(int) { store_.Save(); }

ProxyFields GeneralSettingsWindow::ShownProxyFields() const {
    return {ProxyTypeOfIndex(ui_->proxyTypeCombo->currentIndex()), ui_->proxyAddressEdit->text(),
            ui_->proxyUsernameEdit->text(), ui_->proxyPasswordEdit->text()};
}

void GeneralSettingsWindow::on_proxyTypeCombo_currentIndexChanged(int) {
    UpdateProxyFieldsEnabled();
    ValidateProxyFields();
    UpdateProxyAddressError();
}

void GeneralSettingsWindow::on_proxyAddressEdit_textEdited(const QString&) {
    ValidateProxyFields();
    UpdateProxyAddressError();
}

void GeneralSettingsWindow::on_proxyUsernameEdit_textEdited(const QString&) { ValidateProxyFields(); }

void GeneralSettingsWindow::on_proxyPasswordEdit_textEdited(const QString&) { ValidateProxyFields(); }

void GeneralSettingsWindow::on_proxyApplyButton_clicked() {
    proxy_.Apply(ShownProxyFields());
    on_proxyResetButton_clicked();
    Q_EMIT ProxySettingUpdated();
}

void GeneralSettingsWindow::on_proxyResetButton_clicked() {
    const ProxyFields stored = proxy_.Stored();
    ui_->proxyTypeCombo->setCurrentIndex(IndexOfProxyType(stored.type));
    ui_->proxyAddressEdit->setText(stored.address);
    ui_->proxyPasswordEdit->setText(stored.password);
    ui_->proxyUsernameEdit->setText(stored.username);
    UpdateProxyFieldsEnabled();
    ValidateProxyFields();
    UpdateProxyAddressError();
}

void GeneralSettingsWindow::on_proxyDefaultsButton_clicked() {
    ui_->proxyAddressEdit->clear();
    ui_->proxyUsernameEdit->clear();
    ui_->proxyPasswordEdit->clear();
    ui_->proxyTypeCombo->setCurrentIndex(IndexOfProxyType(ProxyType::kNone));
    on_proxyApplyButton_clicked();
}

void GeneralSettingsWindow::UpdateProxyFieldsEnabled() {
    const bool enabled = ProxySettingsForm::FieldsEnabled(ProxyTypeOfIndex(ui_->proxyTypeCombo->currentIndex()));
    ui_->proxyAddressEdit->setEnabled(enabled);
    ui_->proxyUsernameEdit->setEnabled(enabled);
    ui_->proxyPasswordEdit->setEnabled(enabled);
}

void GeneralSettingsWindow::ValidateProxyFields() {
    const bool enabled = proxy_.CanApplyOrReset(ShownProxyFields());
    ui_->proxyApplyButton->setEnabled(enabled);
    ui_->proxyResetButton->setEnabled(enabled);
}

void GeneralSettingsWindow::UpdateProxyAddressError() {
    ui_->proxyAddressErrorLabel->setVisible(ProxySettingsForm::ShowsAddressError(ShownProxyFields()));
}

}  // namespace vopa
