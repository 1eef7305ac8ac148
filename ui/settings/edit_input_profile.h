#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "base/logging/log_component.h"
#include "contacts/input_profile_helper.h"
#include "ui/settings/input_profile_list_edit.h"

class QTableWidgetItem;

namespace Ui {
class EditInputProfile;
}

namespace vopa {

// "Add or Delete Profiles": adds, duplicates, deletes and renames profiles
// of the store as the buttons are pressed, and saves the store however the
// dialog closes.
class EditInputProfile : public QDialog {
    Q_OBJECT

public:
    EditInputProfile(const std::shared_ptr<LogComponent>& log, InputProfileHelper& store, QWidget* parent);
    ~EditInputProfile() override;

private Q_SLOTS:
    void on_ipAdd_clicked();
    void on_ipRemove_clicked();
    void on_ipDuplicate_clicked();
    void on_ipProfileList_itemSelectionChanged();
    void on_ipProfileList_itemChanged(QTableWidgetItem* item);
    void on_ipProfileList_itemDoubleClicked(QTableWidgetItem* item);
    void on_EditInputProfile_finished(int result);

private:
    void FillProfileList();
    void AddProfileRow(const std::string& id, const std::string& name);
    // The id of the selected row; none when nothing is selected.
    std::optional<std::string> SelectedProfileId() const;
    void UpdateButtons();

    std::unique_ptr<Ui::EditInputProfile> ui_;
    const std::shared_ptr<LogComponent> log_;
    InputProfileHelper& store_;
    InputProfileListEdit edit_;
    // The profile whose name the user opened for editing.
    std::optional<std::string> renamedId_;
};

}  // namespace vopa
