/*
 * Fills the mouse mapping form from a mapping when it opens and reads the widgets back when it is
 * accepted. Between those two moments clicks change only the widgets, so leaving in another way
 * needs no undo. The choice of triggers and the writing itself are left to mouse_mapping_edit.
 */
#include "ui/settings/edit_input_profile_mouse_mapping.h"

#include <QPushButton>

#include "ui/settings/mouse_mapping_edit.h"
#include "ui/settings/ui_edit_input_profile_mouse_mapping.h"

namespace vopa {

EditInputProfileMouseMapping::EditInputProfileMouseMapping(const std::shared_ptr<LogComponent>& log,
                                                           client::InputProfileMouseMapping* mapping,
                                                           QWidget* parent, const QString& title,
                                                           const QString& prompt)
    : QDialog(parent),
      ui_(std::make_unique<Ui::EditInputProfileMouseMapping>()),
      log_(log->CreateChild("editmousemapping")),
      mapping_(*mapping) {
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui_->mapComboBox->setStyleSheet("QComboBox { padding-top: 1px; padding-bottom: 1px; }");
    for (const auto& choice : mouse_mapping_edit::TriggerChoices(mapping_)) {
        ui_->mapComboBox->addItem(choice.text, QString(choice.id));
    }
    // Only the left bit of each modifier is tested and written, so a mapping with 0x0a opens with
    // no button checked and is saved with 0.
    buttons_ = {{{ui_->shiftButton, 0x01}, {ui_->controlButton, 0x04}, {ui_->altButton, 0x10}, {ui_->winButton, 0x40}}};
    for (const auto& entry : buttons_) entry.button->setChecked(mapping_.modifiers() & entry.leftBit);
    ui_->mapComboBox->setCurrentIndex(mouse_mapping_edit::InitialTrigger(mapping_));
    setWindowTitle(title);
    ui_->label->setText(prompt);
}

EditInputProfileMouseMapping::~EditInputProfileMouseMapping() = default;

// setupUi connects this slot by its name, so it must change together with the buttonBox object.
void EditInputProfileMouseMapping::on_buttonBox_accepted() {
    uint32_t modifiers = 0;
    for (const auto& entry : buttons_) {
        if (entry.button->isChecked()) modifiers |= entry.leftBit;
    }
    mouse_mapping_edit::Apply(mapping_, modifiers, ui_->mapComboBox->currentData().toString().toStdString());
}

}  // namespace vopa
