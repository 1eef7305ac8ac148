/*
 * Keeps a one-column table of profiles in step with the store's list. Each row carries its
 * profile's id, and the slots pass that id to edit_ and then patch the affected row rather than
 * refill the table. setupUi connects the on_ slots by name, so they must match the widgets' object
 * names. Changes reach the store at once, and closing the dialog writes them out.
 */
#include "ui/settings/edit_input_profile.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidgetItem>

#include "base/logging/log.h"
#include "ui/settings/ui_edit_input_profile.h"

namespace vopa {
namespace {

// The id travels with the item, so it still identifies the profile after a rename or when rows
// above are removed.
std::string ProfileIdOf(const QTableWidgetItem& item) { return item.data(Qt::UserRole).toString().toStdString(); }

}  // namespace

EditInputProfile::EditInputProfile(const std::shared_ptr<LogComponent>& log, InputProfileHelper& store,
                                   QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::EditInputProfile>()),
      log_(log->CreateChild("editprofile")),
      store_(store),
      edit_(store) {
    // Must come first: it creates the widgets used below and connects the slots, which can
    // therefore already run while the list is filled.
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FillProfileList();
    ui_->ipProfileList->verticalHeader()->hide();
    ui_->ipProfileList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui_->ipProfileList->horizontalHeader()->hide();
    ui_->ipProfileList->selectRow(0);
    // Covers an empty list, where selectRow selects nothing and no selection signal arrives.
    UpdateButtons();
}

EditInputProfile::~EditInputProfile() = default;

void EditInputProfile::FillProfileList() {
    for (const auto& profile : edit_.profiles().profiles()) AddProfileRow(profile.id(), profile.name());
}

void EditInputProfile::AddProfileRow(const std::string& id, const std::string& name) {
    VOPA_LOG_TRACE(log_, "Profile Id: {}, Name: {}", id, name);
    auto* item = new QTableWidgetItem(QString::fromStdString(name));
    // Set before the item joins the table, because setItem raises itemChanged, whose slot reads
    // the id.
    item->setData(Qt::UserRole, QString::fromStdString(id));
    // The old row count is the new row's index: with 3 rows the profile is added as row 3, at the
    // end.
    const int row = ui_->ipProfileList->rowCount();
    VOPA_LOG_TRACE(log_, "Rows in list of profiles {}", row);
    ui_->ipProfileList->insertRow(row);
    ui_->ipProfileList->setItem(row, 0, item);
}

std::optional<std::string> EditInputProfile::SelectedProfileId() const {
    const QList<QTableWidgetItem*> selected = ui_->ipProfileList->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return ProfileIdOf(*selected.front());
}

void EditInputProfile::UpdateButtons() {
    const std::optional<std::string> selected = SelectedProfileId();
    ui_->ipDuplicate->setEnabled(InputProfileListEdit::CanDuplicate(selected));
    ui_->ipRemove->setEnabled(InputProfileListEdit::CanDelete(selected));
}

void EditInputProfile::on_ipAdd_clicked() {
    VOPA_LOG_TRACE(log_, "Add empty profile clicked");
    const client::InputProfile& added = edit_.Add();
    AddProfileRow(added.id(), added.name());
}

void EditInputProfile::on_ipDuplicate_clicked() {
    VOPA_LOG_TRACE(log_, "Add duplicate profile clicked");
    const std::optional<std::string> selected = SelectedProfileId();
    if (!selected) return;
    // A null result means nothing was copied, so the table stays as it is.
    if (const client::InputProfile* copy = edit_.Duplicate(*selected)) AddProfileRow(copy->id(), copy->name());
}

void EditInputProfile::on_ipRemove_clicked() {
    const std::optional<std::string> selected = SelectedProfileId();
    // The lines below rely on this check refusing an empty selection.
    if (!InputProfileListEdit::CanDelete(selected)) return;
    // Read while the row is still selected; removing it changes the selection.
    const int row = ui_->ipProfileList->selectedItems().front()->row();
    edit_.Delete(*selected);
    ui_->ipProfileList->removeRow(row);
    ui_->ipProfileList->selectRow(0);
    UpdateButtons();
}

void EditInputProfile::on_ipProfileList_itemSelectionChanged() {
    VOPA_LOG_TRACE(log_, "Row selection changed");
    UpdateButtons();
}

void EditInputProfile::on_ipProfileList_itemChanged(QTableWidgetItem* item) {
    // Rows being added change too; only the row opened for editing counts.
    if (!renamedId_ || ProfileIdOf(*item) != *renamedId_) return;
    edit_.Rename(*renamedId_, item->text().toStdString());
}

// Kept until the next double-click, so that the itemChanged raised when the editor closes can be
// matched to this profile.
void EditInputProfile::on_ipProfileList_itemDoubleClicked(QTableWidgetItem* item) { renamedId_ = ProfileIdOf(*item); }

// The result is ignored: cancelling does not undo edits, which are already in the store.
void EditInputProfile::on_EditInputProfile_finished(int) { store_.Save(); }

}  // namespace vopa
