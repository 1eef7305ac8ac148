/*
 * Shows the stored settings of the chosen computers in a dialog and hands the edited values back
 * for saving. A load has the form fill loaded_, builds the sidebar and page stack from its page
 * list, then copies its fields into the widgets. Accepting goes the other way: a copy of loaded_
 * is overlaid with the widgets' state and passed to the form. Choice boxes are read back as bare
 * indexes, so the lists in loaded_ and the items on screen have to change together. The computers
 * have to be set before a load.
 */
#include "ui/settings/server_settings_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "base/logging/logger.h"
#include "base/qt/thread_runner_qt.h"
#include "ui/settings/ui_server_settings_window.h"

namespace vopa {
namespace {

QString Translate(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("ServerSettingsWindow", text, disambiguation);
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString MultipleValues() { return Translate("Multiple Values", "Multiple Values in Edit Server window"); }

}  // namespace

// store is kept by reference and has to outlive the window. connections_ is the last member, so it
// is destroyed first, while ui_ and loaded_, which its callback uses, still exist.
ServerSettingsWindow::ServerSettingsWindow(InputProfileHelper& store, Preferences& preferences, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::ServerSettingsWindow>()),
      store_(store),
      form_(preferences, Logger::Instance()->GetComponent("ssw")),
      connections_("ssw", &ThreadRunnerQt::Current()) {
    // setupUi also connects slots such as on_button_accepted by matching widget and signal names,
    // so renaming just the widget or just the slot drops the connection without a compile error.
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connections_.ConnectAsync(store_.ProfilesChanged, [this] { ReloadInputProfilePage(); });
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
ServerSettingsWindow::~ServerSettingsWindow() = default;

// The button ids have to be set before ShowFields, since ShowRadio finds buttons by id. The ids Qt
// hands out by itself are negative, and ReadRadio takes a negative id as no choice.
void ServerSettingsWindow::LoadFromContacts() {
    loaded_ = form_.Load(store_.profiles());
    ShowPages(loaded_);
    ui_->displaysInButtonGroup->setId(ui_->displaysInSameWindow, 0);
    ui_->displaysInButtonGroup->setId(ui_->displaysInSeparateWindows, 1);
    ui_->rdpDisplayStartInGroup->setId(ui_->rdpStartInWindowedMode, 0);
    ui_->rdpDisplayStartInGroup->setId(ui_->rdpStartInFullscreenOnCurrentDisplay, 1);
    ui_->rdpDisplayStartInGroup->setId(ui_->rdpStartInFullscreenOnAllDisplay, 2);
    // These ids are the values carried in colorQuality, not positions, hence the gaps: a loaded 3
    // checks rdpQuality24, and a loaded 1 checks nothing.
    ui_->rdpQualityGroup->setId(ui_->rdpQuality8, 0);
    ui_->rdpQualityGroup->setId(ui_->rdpQuality16, 2);
    ui_->rdpQualityGroup->setId(ui_->rdpQuality24, 3);
    ui_->rdpQualityGroup->setId(ui_->rdpQuality32, 6);
    ui_->rdpAudioGroup->setId(ui_->rdpAudioDisabled, 0);
    ui_->rdpAudioGroup->setId(ui_->rdpAudioOnClient, 2);
    ui_->rdpAudioGroup->setId(ui_->rdpAudioOnServer, 1);
    ShowFields(loaded_);
}

void ServerSettingsWindow::ShowPages(const ServerSettingsFields& fields) {
    ui_->sidebarList->clear();
    // In the order of ServerSettingsPage; the stack holds only the pages offered.
    QWidget* const pages[] = {ui_->pageManualAddress, ui_->pageAutoLogon,   ui_->pageRdpDisplay,
                              ui_->pageRtcSharing,    ui_->pageInputProfile, ui_->pageRdpQuality,
                              ui_->pageSharing,       ui_->pageRdpPerformance, ui_->pagePrivacy,
                              ui_->pageAdditionalInfo};
    // removeWidget takes a page out of the stack without deleting it, so a later load can add it
    // again and ShowFields can still fill the widgets of pages that aren't offered.
    for (QWidget* page : pages) ui_->settingWidget->removeWidget(page);
    for (const ServerSettingsPage page : fields.pages) {
        QString text;
        switch (page) {
            case ServerSettingsPage::Address: text = Translate("Address", "Address in server settings window"); break;
            case ServerSettingsPage::AutoLogon:
                text = Translate("Auto Logon", "Auto Logon in server settings window");
                break;
            case ServerSettingsPage::Display:
                text = Translate("Display", "Select Display in server settings window");
                break;
            case ServerSettingsPage::RtcSharing:
                text = Translate("Sharing", "Select Sharing in server settings window");
                break;
            case ServerSettingsPage::InputProfile:
                text = Translate("Keyboard & Mouse", "Select Input Profile in server settings window");
                break;
            case ServerSettingsPage::RdpQuality:
                text = Translate("Quality", "Select RDP Quality in server settings window");
                break;
            case ServerSettingsPage::RdpSharing:
                text = fields.rdpSharingSharedWithCorran
                           ? Translate("Sharing (RDP)", "Select Sharing in server settings window")
                           : Translate("Sharing", "Select Sharing in server settings window");
                break;
            case ServerSettingsPage::RdpPerformance:
                text = Translate("Performance", "Select RDP Performance in server settings window");
                break;
            case ServerSettingsPage::Privacy: text = Translate("Privacy", "Privacy row title"); break;
            case ServerSettingsPage::About: text = Translate("About", "Select About in server settings window"); break;
        }
        ui_->sidebarList->addItem(text);
        // Row and page are added in the same step, so sidebar row n and stack index n stand for
        // the same page. The enumerator's value is the index, so a new page needs an entry in
        // pages at the matching position as well as a case above.
        ui_->settingWidget->addWidget(pages[static_cast<int>(page)]);
    }
    ui_->sidebarList->setCurrentRow(0);
    ui_->settingWidget->setCurrentIndex(0);
}

void ServerSettingsWindow::ShowFields(const ServerSettingsFields& f) {
    const QString suffix = Translate(" - Settings", " - Settings in Edit Server window");
    const QString multipleComputers = Translate("Multiple Computers", "Multiple Computers in Edit Server window");
    setWindowTitle((f.titleName ? Text(*f.titleName) : multipleComputers) + suffix);
    ShowText(ui_->name, f.name, Translate("Name"), multipleComputers);
    ShowText(ui_->manualHost, f.address, Translate("Hostname or address[:Port]"), MultipleValues());
    ShowText(ui_->username, f.username, Translate("[Domain\\]Username"), MultipleValues());
    ShowText(ui_->password, f.password, Translate("Password"), MultipleValues());

    // Hidden widgets are filled too, because ReadFields reads them whether or not they are
    // visible.
    ui_->displaysInGroupBox->setVisible(f.displaysInVisible);
    ShowRadio(ui_->displaysInButtonGroup, f.displaysIn);
    ShowRadio(ui_->rdpDisplayStartInGroup, f.startIn);
    ui_->rdpStartInFullscreenOnAllDisplay->setVisible(f.fullscreenOnAllDisplaysVisible);
    ShowChoice(ui_->resolutionComboBox, f.resolution, true);
    ui_->resolutionLabel->setVisible(f.resolutionVisible);
    ui_->resolutionComboBox->setVisible(f.resolutionVisible);
    ui_->rdpDisplayConnectionBar->setVisible(f.connectionBarVisible);
    ShowCheck(ui_->rdpDisplayConnectionBar, f.connectionBar);
    ui_->virtualDisplaysLabel->setVisible(f.virtualDisplaysVisible);
    ui_->virtualDisplaysCombobox->setVisible(f.virtualDisplaysVisible);
    {
        // Refilling the box changes its index, which could run the slot that checks
        // displaysInSeparateWindows and override the choice just shown from displaysIn.
        const QSignalBlocker blocker(ui_->virtualDisplaysCombobox);
        ShowChoice(ui_->virtualDisplaysCombobox, f.virtualDisplays, true);
    }

    ShowRadio(ui_->rdpQualityGroup, f.colorQuality);
    ShowRadio(ui_->rdpAudioGroup, f.rdpAudio);
    QCheckBox* const performance[] = {ui_->rdpThemes, ui_->rdpWallpaper, ui_->rdpWindowDrag, ui_->rdpMenuAnimation,
                                      ui_->rdpHighQualityFonts};
    // The boxes are matched to f.performance by position; ReadFields lists them in the same order,
    // and both have to change together.
    for (std::size_t i = 0; i < f.performance.size(); ++i) ShowCheck(performance[i], f.performance[i]);
    ShowCheck(ui_->rdpBitmapCaching, f.bitmapCaching);
    ShowInputProfilePage(f);
    ShowCheck(ui_->privacyModeCheckbox, f.privacyMode);

    ui_->machineId->setText(f.machineId.multiple ? Translate("Multiple Values") : Text(f.machineId.text));
    ui_->machineId->setEnabled(!f.machineId.multiple);
    ui_->os->setText(f.os.multiple ? Translate("Multiple Values") : Text(f.os.text));
    ui_->os->setEnabled(!f.os.multiple);
}

// Separate from ShowFields so that a profile change can refresh this page and leave edits on the
// other pages alone. Unsaved edits to these three widgets are replaced by what loaded_ holds.
void ServerSettingsWindow::ShowInputProfilePage(const ServerSettingsFields& f) {
    // Profile names are the user's own, and "Auto" stays as it is.
    ShowChoice(ui_->inputProfileComboBox, f.inputProfile, false);
    ShowCheck(ui_->cursorUpdatesCheckbox, f.cursorUpdates);
    ShowCheck(ui_->playAudioCheckbox, f.playAudio);
}

void ServerSettingsWindow::ReloadInputProfilePage() {
    // A hidden window can skip this because LoadFromContacts reads the store's profiles again.
    if (!isVisible()) return;
    // loaded_ is updated along with the box: ReadFields pairs the box's index with the entries in
    // loaded_, so an old list would turn that index into another profile.
    form_.LoadInputProfilePage(store_.profiles(), loaded_);
    ShowInputProfilePage(loaded_);
}

ServerSettingsFields ServerSettingsWindow::ReadFields() const {
    // Starting from the loaded copy keeps what isn't read from the widgets, such as the entry
    // lists and the multiple flags. After typing into a field with differing values, the result
    // carries both the flag and the new text.
    ServerSettingsFields f = loaded_;
    f.name.text = ui_->name->text().toStdString();
    f.address.text = ui_->manualHost->text().toStdString();
    f.username.text = ui_->username->text().toStdString();
    f.password.text = ui_->password->text().toStdString();
    f.displaysIn = ReadRadio(ui_->displaysInButtonGroup);
    f.startIn = ReadRadio(ui_->rdpDisplayStartInGroup);
    f.resolution.current = ui_->resolutionComboBox->currentIndex();
    f.connectionBar = ReadCheck(ui_->rdpDisplayConnectionBar);
    f.virtualDisplays.current = ui_->virtualDisplaysCombobox->currentIndex();
    f.colorQuality = ReadRadio(ui_->rdpQualityGroup);
    f.rdpAudio = ReadRadio(ui_->rdpAudioGroup);
    const QCheckBox* const performance[] = {ui_->rdpThemes, ui_->rdpWallpaper, ui_->rdpWindowDrag,
                                            ui_->rdpMenuAnimation, ui_->rdpHighQualityFonts};
    for (std::size_t i = 0; i < f.performance.size(); ++i) f.performance[i] = ReadCheck(performance[i]);
    f.bitmapCaching = ReadCheck(ui_->rdpBitmapCaching);
    f.inputProfile.current = ui_->inputProfileComboBox->currentIndex();
    f.cursorUpdates = ReadCheck(ui_->cursorUpdatesCheckbox);
    f.playAudio = ReadCheck(ui_->playAudioCheckbox);
    f.privacyMode = ReadCheck(ui_->privacyModeCheckbox);
    return f;
}

void ServerSettingsWindow::on_button_accepted() { form_.Save(ReadFields()); }

void ServerSettingsWindow::on_editProfilesButton_clicked() {
    // Closing first drops the edits and hides the window before a directly connected receiver
    // hears the signal.
    reject();
    Q_EMIT EditPorfileButtonClicked();
}

void ServerSettingsWindow::on_virtualDisplaysCombobox_currentIndexChanged(int index) {
    if (index < 0 || index >= static_cast<int>(loaded_.virtualDisplays.entries.size())) return;
    const auto& entry = loaded_.virtualDisplays.entries[index];
    // Picking the entry for 2 displays checks separate windows. Separators and entries with a
    // negative value leave the radio buttons as they are, so going back to such an entry doesn't
    // undo the check.
    if (!entry.separator && entry.value >= 0) ui_->displaysInSeparateWindows->setChecked(true);
}

// A placeholder shows only in an empty edit, so "Multiple Values" can be displayed without being
// read back as text.
void ServerSettingsWindow::ShowText(QLineEdit* edit, const TextField& field, const QString& placeholder,
                                    const QString& multiplePlaceholder) {
    edit->clear();
    edit->setPlaceholderText(field.multiple ? multiplePlaceholder : placeholder);
    edit->setText(Text(field.text));
}

void ServerSettingsWindow::ShowCheck(QCheckBox* box, CheckState state) {
    // Three states only while the computers differ, until the next load.
    box->setTristate(state == CheckState::Partial);
    box->setCheckState(state == CheckState::Partial   ? Qt::PartiallyChecked
                       : state == CheckState::Checked ? Qt::Checked
                                                      : Qt::Unchecked);
}

CheckState ServerSettingsWindow::ReadCheck(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked: return CheckState::Checked;
        case Qt::PartiallyChecked: return CheckState::Partial;
        default: return CheckState::Unchecked;
    }
}

void ServerSettingsWindow::ShowRadio(QButtonGroup* group, const RadioField& field) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // old choice is cleared. Otherwise a field without a value would keep showing the previous
    // load's choice.
    group->setExclusive(false);
    if (QAbstractButton* checked = group->checkedButton()) checked->setChecked(false);
    group->setExclusive(true);
    if (!field.checked) return;
    if (QAbstractButton* button = group->button(*field.checked)) button->setChecked(true);
}

RadioField ServerSettingsWindow::ReadRadio(const QButtonGroup* group) {
    const int id = group->checkedId();
    return id < 0 ? RadioField{} : RadioField{id};
}

// Separators become items as well, so indexes in the box and in entries agree. With A, a separator
// and B, choosing B gives index 2, which is also its place in entries.
template <typename Value>
void ServerSettingsWindow::ShowChoice(QComboBox* box, const ChoiceField<Value>& field, bool translated) {
    box->clear();
    for (const auto& entry : field.entries) {
        if (entry.separator) {
            box->insertSeparator(box->count());
        } else {
            box->addItem(translated ? Translate(entry.text.c_str()) : Text(entry.text));
        }
    }
    // Adding to an empty box selects an item by itself, so the index is set even when it is -1 for
    // no selection.
    box->setCurrentIndex(field.current);
}

}  // namespace vopa
