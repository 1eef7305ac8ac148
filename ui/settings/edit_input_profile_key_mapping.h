#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "base/logging/log_component.h"
#include "contacts/proto/input_profiles.pb.h"
#include "ui/settings/key_mapping_edit.h"

class QAbstractButton;
class QComboBox;
class QMenu;
class QPushButton;

namespace Ui {
class EditInputProfileKeyMapping;
}

namespace vopa {

// The dialog that edits one key conversion: the combination pressed here
// ("When I press:") and the one sent ("Send:"). Every change is written into
// `mapping` at once; the caller keeps the mapping inside a working copy of
// its profile and stores that copy only when the dialog is accepted.
class EditInputProfileKeyMapping : public QDialog {
    Q_OBJECT

public:
    EditInputProfileKeyMapping(const std::shared_ptr<LogComponent>& log, client::InputProfileKeyboardMapping* mapping,
                               QWidget* parent, const QString& title);
    ~EditInputProfileKeyMapping() override;

    // The menu of the two sides of a modifier, open while a side is chosen.
    QMenu* sideMenu() const { return sideMenu_; }

private Q_SLOTS:
    void on_fromMapComboBox_editTextChanged(const QString& text);
    void on_toMapComboBox_editTextChanged(const QString& text);
    void on_buttonBox_accepted();
    void on_enableIndividualModifiers_clicked(bool checked);

private:
    struct ModifierButton {
        QPushButton* button;
        const EditableModifier* modifier;
    };

    void on_fromButton_clicked(const ModifierButton& clicked);
    void on_toButton_clicked();
    void AddKeyItem(QComboBox* box, uint32_t code);
    void FillKeyBox(QComboBox* box, uint32_t key);
    // The key a box stands for after its text changed to `text`.
    uint32_t TypedKey(QComboBox* box, const QString& text);
    void UpdateFromButtonChecks();
    void UpdateFromButtonTexts();
    void UpdateMappingLabels();
    void UpdateOkButton();
    void ChooseFromModifierSide(const ModifierButton& clicked);
    bool IndividualModifiers() const;
    static uint32_t CheckedGroupMask(const std::array<ModifierButton, 4>& buttons);

    std::unique_ptr<Ui::EditInputProfileKeyMapping> ui_;
    const std::shared_ptr<LogComponent> log_;
    KeyMappingEdit edit_;
    QMenu* sideMenu_;
    std::array<ModifierButton, 4> fromButtons_;
    std::array<ModifierButton, 4> toButtons_;
};

}  // namespace vopa
