/*
 * Runs the settings dialog: a sidebar row selects a page, and widget signals carry changes to the
 * preferences, the proxy form or the selected input profile. The on_ slots are wired by object
 * name in setupUi, so setting a widget from code can call the same slot as a user's click. Code
 * that loads stored values therefore blocks signals wherever a slot would write to the profile.
 * Profile edits go through profile_, which must first be pointed at the profile the combo box
 * shows. A row number in the conversion and mouse tables doubles as the index of the mapping it
 * shows.
 */
#include "ui/settings/general_settings_window.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "base/logging/log.h"
#include "contacts/input_profile_texts.h"
#include "contacts/preference_keys.h"
#include "ui/settings/edit_input_profile.h"
#include "ui/settings/edit_input_profile_key_mapping.h"
#include "ui/settings/edit_input_profile_mouse_mapping.h"
#include "ui/settings/ui_general_settings_window.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

// The chooser's item data role holding a profile's id.
constexpr int kProfileIdRole = Qt::UserRole + 1;

// These values are compared with inputProfileTab's index, so their order must match the order of
// the tabs in the form.
enum ProfileTab { kKeyConversionTab, kKeyShortcutTab, kMouseTab };

// Looks the text up under a fixed context, so free functions and members share one set of
// translations. The source text and the disambiguation are both part of the lookup, so rewording
// either can lose an existing translation; without a match, Qt returns the source text.
QString Translate(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("GeneralSettingsWindow", text, disambiguation);
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Only column 0 is checkable, so cell handlers tell the columns apart by the
// flag.
void AddProfileTableRow(QTableWidget* table, bool checked, const QString& name, const QString& text,
                        const QVariant& value = {}) {
    // The count before the insert is the index of the appended row: with 3 rows present, the new
    // one is row 3. Setting items makes the table emit cellChanged, so callers block its signals
    // first, or loading a row would be taken for an edit.
    const int row = table->rowCount();
    table->insertRow(row);
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setFlags(nameItem->flags() | Qt::ItemIsUserCheckable);
    nameItem->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The shortcut table passes its action code here and reads it back when the box is toggled.
    // The other two tables pass nothing and rely on the row number.
    if (value.isValid()) nameItem->setData(Qt::UserRole, value);
    table->setItem(row, 0, nameItem);
    auto* textItem = new QTableWidgetItem(text);
    // A new QTableWidgetItem is user-checkable by default, so the flag has to be cleared for
    // IsCheckCell to reject this column.
    textItem->setFlags(textItem->flags() & ~Qt::ItemIsUserCheckable);
    table->setItem(row, 1, textItem);
}

// The table returns null for a cell that has no item, hence the null test before the flags are
// read.
bool IsCheckCell(const QTableWidgetItem* item) {
    return item != nullptr && (item->flags() & Qt::ItemIsUserCheckable);
}

struct MouseEditTexts {
    const char* title;
    const char* prompt;
};

// Indexed by mouse table row, in the order of the names in FillMouseTable: 0 is right click, 1
// middle click, 2 scrolling. The pinch row has no entry, so callers must rule it out before
// indexing.
constexpr MouseEditTexts kMouseEditTexts[] = {
    {"Edit shortcut for right click", "Send a right click when I press:"},
    {"Edit shortcut for middle click", "Send a middle click when I press:"},
    {"Edit shortcut for screen scrolling", "Scroll the screen when I press:"},
};

}  // namespace

// The store and the preferences are held by reference and must outlive the window. The model and
// the menu are children of the dialog, which deletes them.
GeneralSettingsWindow::GeneralSettingsWindow(const std::shared_ptr<LogComponent>& ownerLog,
                                             InputProfileHelper& store, Preferences& preferences,
                                             ShortcutTextsSource shortcutTexts)
    : QDialog(nullptr),
      ui_(std::make_unique<Ui::GeneralSettingsWindow>()),
      settingsLog_(ownerLog->CreateChild("ui_settings")),
      profileLog_(ownerLog->CreateSubComponent("inputprofile")),
      store_(store),
      preferences_(preferences),
      proxy_(preferences),
      profile_(store),
      shortcutTexts_(std::move(shortcutTexts)),
      profileModel_(new QStandardItemModel(this)),
      restoreMenu_(new QMenu(this)) {
    // Creates the widgets and connects the on_ slots, so it must come before any use of ui_. From
    // here on, setting a widget can already run a slot.
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    InitSidebar();
    // Connected after the rows are added, so nothing the list emits while it is being filled can
    // reach SidebarRowChanged.
    connect(ui_->settingTitles, &QListWidget::currentRowChanged, this, &GeneralSettingsWindow::SidebarRowChanged);

    // The box is the inverse of the stored flag. Its slot listens to clicked, which setChecked
    // does not emit, so loading it writes nothing back.
    ui_->hardwareAcceleration->setChecked(!preferences_.ShouldUseSoftwareRenderer());
    // This box's slot listens to toggled, so a change of state here stores the value that was just
    // read.
    ui_->lowLatencyAudioCheckBox->setChecked(preferences_.GetLowLatencyAudio());
    // The Reset slot doubles as the loader: it fills the proxy fields from storage and sets the
    // state of the buttons and the error label.
    on_proxyResetButton_clicked();
    restoreMenu_->addAction(ui_->inputProfileRestore_Windows_defaults);
    restoreMenu_->addAction(ui_->inputProfileRestore_Mac_defaults);
    SetUpTables();
    // The value 1 ticks the box; any other value leaves it clear.
    ui_->betaUpdatesCheckbox->setChecked(preferences_.GetDword(keys::kUpdateType, 0) == 1);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
GeneralSettingsWindow::~GeneralSettingsWindow() = default;

// Works through the list's currentRowChanged signal, which runs SidebarRowChanged. If the page's
// row is already current there is no signal, and the page is not reloaded.
void GeneralSettingsWindow::ShowPage(Page page) { ui_->settingTitles->setCurrentRow(page); }

// The rows must be added in the order of the Page enum and of the pages in settingWidgets, since
// the row number is used as both.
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
    if (row == kKeyboardAndMousePage) {
        PopulateProfileCombo();
        {
            // currentChanged would fire only if another tab had been showing. Blocking it and
            // doing the tab slot's work by hand below gives one refill in either case.
            const QSignalBlocker blocker(ui_->inputProfileTab);
            ui_->inputProfileTab->setCurrentIndex(kKeyConversionTab);
        }
        FillKeyConversionTable();
        ui_->inputProfileKeyConversionAdd->show();
        ui_->inputProfileKeyConversionDelete->show();
    }
}

void GeneralSettingsWindow::SetUpTables() {
    const QStringList actionHeadings = {
        Translate("Action", "Heading for the coloumn that describes the action taken when a keyboard shortcut is pressed"),
        Translate("Shortcut", "Heading for the coloumn that describes a keyboard shortcut")};
    for (QTableWidget* table : {ui_->inputProfileShortcutTable, ui_->inputProfileMouseTable}) {
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels(actionHeadings);
    }
    ui_->inputProfileKeyConversionTable->setColumnCount(2);
    ui_->inputProfileKeyConversionTable->setHorizontalHeaderLabels(
        {Translate("From", "Heading for the column that describes which keyboard shortcut we are translating from"),
         Translate("To", "Heading for the colomn that describes the keyboard shortcut we are transtlating to")});
    for (QTableWidget* table :
         {ui_->inputProfileKeyConversionTable, ui_->inputProfileShortcutTable, ui_->inputProfileMouseTable}) {
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        QHeaderView* header = table->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setHighlightSections(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // With whole-row, single selection, Delete has at most one conversion to act on.
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Turns off typing into cells, leaving double-clicks to the handlers that open an edit
        // dialog. Check boxes still respond, as toggling them does not depend on edit triggers.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

// Rebuilds the chooser from the store and selects the first entry. Signals are blocked because
// clearing and refilling would otherwise run the selection slot on half-built contents, so the new
// selection is passed to profile_ by hand at the end.
void GeneralSettingsWindow::PopulateProfileCombo() {
    const QSignalBlocker blocker(ui_->inputProfileComboBox);
    profileModel_->clear();
    ui_->inputProfileComboBox->clear();
    for (const client::InputProfile& profile : store_.profiles().profiles()) {
        VOPA_LOG_TRACE(profileLog_, "Profile Id: {}, Name: {}", profile.id(), profile.name());
        auto* item = new QStandardItem(Text(profile.name()));
        item->setData(Text(profile.id()), kProfileIdRole);
        profileModel_->appendRow(item);
    }
    // The entry that opens the profile editor carries a reserved id in the role that holds profile
    // ids, which is how the selection slot recognises it.
    auto* editItem = new QStandardItem(Translate("Edit Profiles..."));
    editItem->setData(QString(kEditProfilesItemId), kProfileIdRole);
    profileModel_->appendRow(editItem);
    ui_->inputProfileComboBox->setModel(profileModel_);
    // Goes just before the last entry. With 3 profiles there are 4 items, so the separator is
    // inserted at 3 and the edit entry moves to 4.
    ui_->inputProfileComboBox->insertSeparator(ui_->inputProfileComboBox->count() - 1);
    ui_->inputProfileComboBox->setCurrentIndex(0);
    FollowProfileCombo();
}

void GeneralSettingsWindow::FollowProfileCombo() {
    profile_.SetProfileId(ui_->inputProfileComboBox->currentData(kProfileIdRole).toString().toStdString());
}

// The edit entry acts as a command. Its dialog runs to completion, then the list is rebuilt
// whatever the result, which moves the selection to the first entry. After that index is out of
// date, so the steps below read the combo box again.
void GeneralSettingsWindow::on_inputProfileComboBox_currentIndexChanged(int index) {
    VOPA_LOG_TRACE(profileLog_, "Combox selection changed to {}", index);
    if (ui_->inputProfileComboBox->itemData(index, kProfileIdRole).toString() == kEditProfilesItemId) {
        VOPA_LOG_TRACE(profileLog_, "User selected edit profile");
        EditInputProfile(profileLog_, store_, this).exec();
        PopulateProfileCombo();
    }
    FollowProfileCombo();
    on_inputProfileTab_currentChanged(ui_->inputProfileTab->currentIndex());
}

// Loads just the tab being shown; the others are filled when they are opened. It is also called
// directly to refresh the current tab after the profile changes.
void GeneralSettingsWindow::on_inputProfileTab_currentChanged(int index) {
    if (index == kKeyConversionTab) FillKeyConversionTable();
    if (index == kKeyShortcutTab) FillShortcutTable();
    if (index == kMouseTab) FillMouseTable();
    ui_->inputProfileKeyConversionAdd->setVisible(index == kKeyConversionTab);
    ui_->inputProfileKeyConversionDelete->setVisible(index == kKeyConversionTab);
}

// The slots of the table and both check boxes write to the profile, so all three are blocked while
// its values are loaded.
void GeneralSettingsWindow::FillKeyConversionTable() {
    QTableWidget* table = ui_->inputProfileKeyConversionTable;
    const QSignalBlocker tableBlocker(table);
    const QSignalBlocker enableBlocker(ui_->inputProfileShouldEnableKeyConversions);
    const QSignalBlocker deferBlocker(ui_->inputProfileDeferModifiersCheckBox);
    table->setRowCount(0);
    // Clearing the rows drops the selection, but the blocked table cannot report that, so the
    // button is disabled here.
    ui_->inputProfileKeyConversionDelete->setEnabled(false);
    const client::InputProfile* profile = profile_.profile();
    if (profile == nullptr) return;
    const client::InputProfileKeyboardMappings& conversions = profile->keyboard_mappings();
    ui_->inputProfileShouldEnableKeyConversions->setChecked(conversions.conversions_enabled());
    // Done by hand because the toggled slot that normally keeps this in step is blocked.
    ui_->inputProfileDeferModifiersCheckBox->setEnabled(conversions.conversions_enabled());
    // The stored flag has the opposite sense: no_modifier_defer false shows as a ticked box.
    ui_->inputProfileDeferModifiersCheckBox->setChecked(!conversions.no_modifier_defer());
    // Rows follow the order of the mappings, which lets the handlers use a row as a mapping index.
    for (const client::InputProfileKeyboardMapping& conversion : conversions.mappings()) {
        AddProfileTableRow(table, conversion.enabled(), Text(FromCombinationText(conversion)),
                           Text(ToCombinationText(conversion)));
    }
}

void GeneralSettingsWindow::on_inputProfileKeyConversionTable_itemSelectionChanged() {
    ui_->inputProfileKeyConversionDelete->setEnabled(!ui_->inputProfileKeyConversionTable->selectedItems().isEmpty());
}

// Also fires when a text cell changes; the flag test drops those.
void GeneralSettingsWindow::on_inputProfileKeyConversionTable_cellChanged(int row, int column) {
    const QTableWidgetItem* item = ui_->inputProfileKeyConversionTable->item(row, column);
    if (!IsCheckCell(item)) return;
    profile_.SetConversionEnabled(row, item->checkState() == Qt::Checked);
}

void GeneralSettingsWindow::on_inputProfileKeyConversionTable_cellDoubleClicked(int row, int) {
    const client::InputProfile* profile = profile_.profile();
    if (profile == nullptr || row < 0 || row >= profile->keyboard_mappings().mappings_size()) return;
    // The dialog edits a copy, so cancelling leaves the profile as it was. The table is updated
    // only once the dialog is accepted and ReplaceConversion succeeds.
    client::InputProfileKeyboardMapping conversion = profile->keyboard_mappings().mappings(row);
    EditInputProfileKeyMapping editor(profileLog_, &conversion, this, Translate("Change key mapping"));
    if (editor.exec() != QDialog::Accepted || !profile_.ReplaceConversion(row, conversion)) return;
    QTableWidget* table = ui_->inputProfileKeyConversionTable;
    // Column 0 is checkable, so its setText would otherwise pass IsCheckCell and be handled as a
    // toggle.
    const QSignalBlocker blocker(table);
    table->item(row, 0)->setText(Text(FromCombinationText(conversion)));
    table->item(row, 1)->setText(Text(ToCombinationText(conversion)));
}

void GeneralSettingsWindow::on_inputProfileShouldEnableKeyConversions_toggled(bool checked) {
    profile_.SetConversionsEnabled(checked);
    ui_->inputProfileDeferModifiersCheckBox->setEnabled(checked);
}

void GeneralSettingsWindow::on_inputProfileDeferModifiersCheckBox_toggled(bool checked) {
    profile_.SetModifiersDeferred(checked);
}

void GeneralSettingsWindow::on_inputProfileKeyConversionAdd_clicked() {
    client::InputProfileKeyboardMapping conversion = CurrentProfileEdit::NewConversion();
    EditInputProfileKeyMapping editor(profileLog_, &conversion, this, Translate("Add new key mapping"));
    if (editor.exec() != QDialog::Accepted || !profile_.AddConversion(conversion)) return;
    const QSignalBlocker blocker(ui_->inputProfileKeyConversionTable);
    // The row is added last, after AddConversion has succeeded, and its number is later passed to
    // profile_ as the conversion's index.
    AddProfileTableRow(ui_->inputProfileKeyConversionTable, conversion.enabled(), Text(FromCombinationText(conversion)),
                       Text(ToCombinationText(conversion)));
}

// currentRow is -1 when there is no current cell. The profile entry goes first and the row follows
// only on success, so that the remaining row numbers still match: after row 1 is deleted, the old
// row 2 becomes row 1 in the table.
void GeneralSettingsWindow::on_inputProfileKeyConversionDelete_clicked() {
    const int row = ui_->inputProfileKeyConversionTable->currentRow();
    if (row < 0 || !profile_.DeleteConversion(row)) return;
    ui_->inputProfileKeyConversionTable->removeRow(row);
}

void GeneralSettingsWindow::FillShortcutTable() {
    QTableWidget* table = ui_->inputProfileShortcutTable;
    const QSignalBlocker tableBlocker(table);
    const QSignalBlocker comboBlocker(ui_->sendOSShortcutsCombo);
    table->setRowCount(0);
    if (const client::InputProfile* profile = profile_.profile()) {
        ui_->sendOSShortcutsCombo->setCurrentIndex(CurrentProfileEdit::SendSystemShortcutsIndex(*profile));
        // The texts are requested again at every refill through the callback supplied by the
        // window's creator. The action code is stored with the row, so a toggle does not depend on
        // the row's position.
        for (const ShortcutRow& row : ShortcutRows(*profile, shortcutTexts_(settingsLog_))) {
            AddProfileTableRow(table, row.enabled, row.name, row.shortcut, static_cast<unsigned>(row.action));
        }
    }
    // Outside the block above, so the summary box is also updated when there is no profile and the
    // table is empty.
    UpdateShortcutsCheckBox();
}

// Derives the summary box from the rows: with 5 rows, 5 ticked gives Checked, 0 gives Unchecked
// and 3 gives PartiallyChecked. An empty table shows Checked, because the first test compares 0
// with 0.
void GeneralSettingsWindow::UpdateShortcutsCheckBox() {
    QTableWidget* table = ui_->inputProfileShortcutTable;
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row) checked += table->item(row, 0)->checkState() == Qt::Checked;
    // Without this, setting the partial state would run the stateChanged slot, which turns it into
    // Checked and ticks all the rows.
    const QSignalBlocker blocker(ui_->inputProfileShouldEnableShortcuts);
    if (checked == table->rowCount()) {
        ui_->inputProfileShouldEnableShortcuts->setCheckState(Qt::Checked);
    } else if (checked == 0) {
        ui_->inputProfileShouldEnableShortcuts->setCheckState(Qt::Unchecked);
    } else {
        ui_->inputProfileShouldEnableShortcuts->setCheckState(Qt::PartiallyChecked);
    }
}

void GeneralSettingsWindow::on_inputProfileShortcutTable_cellChanged(int row, int column) {
    const QTableWidgetItem* item = ui_->inputProfileShortcutTable->item(row, column);
    if (!IsCheckCell(item)) return;
    bool isCode = false;
    // isCode is false when the item holds no action code, and such a row is left alone.
    const unsigned action = item->data(Qt::UserRole).toUInt(&isCode);
    if (!isCode) return;
    profile_.SetShortcutEnabled(static_cast<int>(action), item->checkState() == Qt::Checked);
    UpdateShortcutsCheckBox();
}

void GeneralSettingsWindow::on_inputProfileShouldEnableShortcuts_stateChanged(int state) {
    // A click passes through the partial state on its way to Checked.
    if (state == Qt::PartiallyChecked) {
        // Emits stateChanged again, and that nested call ticks the rows, so this one has nothing
        // left to do.
        ui_->inputProfileShouldEnableShortcuts->setCheckState(Qt::Checked);
        return;
    }
    QTableWidget* table = ui_->inputProfileShortcutTable;
    // Each row that changes emits cellChanged, whose slot stores the shortcut and recomputes the
    // summary box. With 3 clear rows being ticked, the box goes partial after the first and
    // Checked after the third. Its signals are blocked during that, so the loop is not re-entered,
    // and state keeps the requested value.
    for (int row = 0; row < table->rowCount(); ++row) table->item(row, 0)->setCheckState(Qt::CheckState(state));
}

void GeneralSettingsWindow::on_sendOSShortcutsCombo_currentIndexChanged(int index) {
    profile_.SetSendSystemShortcutsIndex(index);
}

void GeneralSettingsWindow::FillMouseTable() {
    QTableWidget* table = ui_->inputProfileMouseTable;
    const QSignalBlocker blocker(table);
    table->setRowCount(0);
    const client::InputProfile* profile = profile_.profile();
    if (profile == nullptr) return;
    // Indexed by mouse row, so the order must agree with the rows that
    // CurrentProfileEdit::MouseMapping accepts and with kMouseEditTexts.
    const QString names[] = {
        Translate("Right Click", "Right mouse click shortcut"),
        Translate("Middle Click", "Middle mouse click shortcut"),
        Translate("Screen Scrolling", "Screen panning / scrolling"),
        Translate("Pinch gesture", "Pinch touch gesture"),
    };
    for (int row = 0; row < CurrentProfileEdit::kMouseRowCount; ++row) {
        const client::InputProfileMouseMapping& mapping = CurrentProfileEdit::MouseMapping(*profile, row);
        // The pinch row shows a fixed word instead of text built from its mapping.
        const QString text = row == CurrentProfileEdit::kPinchRow ? QString("Zoom") : Text(MouseActionNames(mapping));
        AddProfileTableRow(table, mapping.enabled(), names[row], text);
    }
}

void GeneralSettingsWindow::on_inputProfileMouseTable_cellChanged(int row, int column) {
    const QTableWidgetItem* item = ui_->inputProfileMouseTable->item(row, column);
    // The column test does the work that IsCheckCell does for the other tables.
    if (column != 0 || item == nullptr) return;
    profile_.SetMouseEnabled(row, item->checkState() == Qt::Checked);
}

void GeneralSettingsWindow::on_inputProfileMouseTable_cellDoubleClicked(int row, int) {
    const client::InputProfile* profile = profile_.profile();
    // The pinch row can be switched on and off but not edited. Stopping before it also keeps the
    // row usable as an index into kMouseEditTexts.
    if (profile == nullptr || row < 0 || row >= CurrentProfileEdit::kPinchRow) return;
    // A copy again, so that a cancelled dialog changes nothing.
    client::InputProfileMouseMapping mapping = CurrentProfileEdit::MouseMapping(*profile, row);
    EditInputProfileMouseMapping editor(profileLog_, &mapping, this, Translate(kMouseEditTexts[row].title),
                                        Translate(kMouseEditTexts[row].prompt));
    if (editor.exec() != QDialog::Accepted || !profile_.ReplaceMouseMapping(row, mapping)) return;
    const QSignalBlocker blocker(ui_->inputProfileMouseTable);
    ui_->inputProfileMouseTable->item(row, 1)->setText(Text(MouseActionNames(mapping)));
}

// For the two profiles with known ids the matching defaults are implied. For other profiles a menu
// asks which set to use; popup returns at once, and the choice arrives through the triggered slots
// below.
void GeneralSettingsWindow::on_inputProfileRestoreDefaults_clicked() {
    if (profile_.profileId() == kMacProfileId) {
        RestoreProfileDefaults(ui_->inputProfileRestore_Mac_defaults);
    } else if (profile_.profileId() == kWindowsProfileId) {
        RestoreProfileDefaults(ui_->inputProfileRestore_Windows_defaults);
    } else {
        QPushButton* button = ui_->inputProfileRestoreDefaults;
        restoreMenu_->popup(button->mapToGlobal(button->rect().center()));
    }
}

void GeneralSettingsWindow::on_inputProfileRestore_Mac_defaults_triggered() {
    RestoreProfileDefaults(ui_->inputProfileRestore_Mac_defaults);
}

void GeneralSettingsWindow::on_inputProfileRestore_Windows_defaults_triggered() {
    RestoreProfileDefaults(ui_->inputProfileRestore_Windows_defaults);
}

// The action is just a token for the set of defaults: the Mac action selects the Mac set, anything
// else the Windows one. The current tab is then refilled, while the others pick up the new values
// when opened.
void GeneralSettingsWindow::RestoreProfileDefaults(QAction* action) {
    QMessageBox question(QMessageBox::Question, Translate("Replace Current Profile?"),
                         Translate("This will replace the current profile. Are you sure?"),
                         QMessageBox::Ok | QMessageBox::Cancel);
    question.setDefaultButton(QMessageBox::Ok);
    if (question.exec() != QMessageBox::Ok) return;
    profile_.RestoreDefaults(action == ui_->inputProfileRestore_Mac_defaults ? kMacProfileId : kWindowsProfileId);
    on_inputProfileTab_currentChanged(ui_->inputProfileTab->currentIndex());
}

void GeneralSettingsWindow::on_hardwareAcceleration_clicked(bool checked) {
    // Inverted to match the constructor: a ticked box stores false.
    preferences_.SetBool(keys::kShouldUseSoftwareRenderer, !checked);
}

void GeneralSettingsWindow::on_lowLatencyAudioCheckBox_toggled(bool checked) {
    preferences_.SetBool(keys::kLowLatencyAudio, checked);
}

void GeneralSettingsWindow::on_betaUpdatesCheckbox_clicked(bool checked) {
    // Must stay in step with the constructor, which ticks the box for the value 1.
    preferences_.SetDword(keys::kUpdateType, checked ? 1 : 0);
}

void GeneralSettingsWindow::on_checkForUpdatesButton_clicked() { Q_EMIT CheckForUpdatesRequested(false); }

// Runs however the dialog ends, since the result is ignored, so closing the window does not
// discard profile edits.
void GeneralSettingsWindow::on_GeneralSettingsWindow_finished(int) { store_.Save(); }

// The values are matched to ProxyFields by position. Three of them are strings in a row, so
// swapping two would still compile.
ProxyFields GeneralSettingsWindow::ShownProxyFields() const {
    return {ProxyTypeOfIndex(ui_->proxyTypeCombo->currentIndex()), ui_->proxyAddressEdit->text(),
            ui_->proxyUsernameEdit->text(), ui_->proxyPasswordEdit->text()};
}

void GeneralSettingsWindow::on_proxyTypeCombo_currentIndexChanged(int) {
    UpdateProxyFieldsEnabled();
    ValidateProxyFields();
    UpdateProxyAddressError();
}

// textEdited reports typing but not setText, so code that fills the fields has to call these
// updates itself.
void GeneralSettingsWindow::on_proxyAddressEdit_textEdited(const QString&) {
    ValidateProxyFields();
    UpdateProxyAddressError();
}

void GeneralSettingsWindow::on_proxyUsernameEdit_textEdited(const QString&) { ValidateProxyFields(); }

void GeneralSettingsWindow::on_proxyPasswordEdit_textEdited(const QString&) { ValidateProxyFields(); }

void GeneralSettingsWindow::on_proxyApplyButton_clicked() {
    proxy_.Apply(ShownProxyFields());
    // Reloads the fields, so the page shows what was stored rather than what was typed.
    on_proxyResetButton_clicked();
    // Emitted after the store, so a listener that reads the proxy settings finds the new values.
    Q_EMIT ProxySettingUpdated();
}

// Changing the type can run its slot while the address and credentials still hold old text, and an
// unchanged type runs no slot at all. The three updates at the end therefore work on the complete
// set of fields.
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

// Takes effect immediately: the cleared fields and the type for no proxy go through the Apply
// slot, which stores them and emits ProxySettingUpdated.
void GeneralSettingsWindow::on_proxyDefaultsButton_clicked() {
    ui_->proxyAddressEdit->clear();
    ui_->proxyUsernameEdit->clear();
    ui_->proxyPasswordEdit->clear();
    ui_->proxyTypeCombo->setCurrentIndex(IndexOfProxyType(ProxyType::kNone));
    on_proxyApplyButton_clicked();
}

// Depends on the type alone, and disabled fields keep their text.
void GeneralSettingsWindow::UpdateProxyFieldsEnabled() {
    const bool enabled = ProxySettingsForm::FieldsEnabled(ProxyTypeOfIndex(ui_->proxyTypeCombo->currentIndex()));
    ui_->proxyAddressEdit->setEnabled(enabled);
    ui_->proxyUsernameEdit->setEnabled(enabled);
    ui_->proxyPasswordEdit->setEnabled(enabled);
}

// Apply and Reset share one condition, worked out from the fields as shown, so this must run after
// a change to any of them.
void GeneralSettingsWindow::ValidateProxyFields() {
    const bool enabled = proxy_.CanApplyOrReset(ShownProxyFields());
    ui_->proxyApplyButton->setEnabled(enabled);
    ui_->proxyResetButton->setEnabled(enabled);
}

void GeneralSettingsWindow::UpdateProxyAddressError() {
    ui_->proxyAddressErrorLabel->setVisible(ProxySettingsForm::ShowsAddressError(ShownProxyFields()));
}

}  // namespace vopa
