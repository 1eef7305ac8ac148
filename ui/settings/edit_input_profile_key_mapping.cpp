/*
 * Lets the user edit one key conversion: modifiers and a key to press, and those to send instead.
 * The widgets feed edit_, which holds the state, and the handlers then redraw labels and buttons
 * from it. In individual mode a "from" modifier is chosen by side through a popup menu; otherwise
 * the ticked buttons are read as a mask. Key boxes accept both list entries and typed characters,
 * and both arrive through editTextChanged.
 */
#include "ui/settings/edit_input_profile_key_mapping.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include "contacts/input_profile_texts.h"
#include "ui/settings/typed_key.h"
#include "ui/settings/ui_edit_input_profile_key_mapping.h"

namespace vopa {
namespace {

constexpr char kKeyBoxStyle[] = "QComboBox { padding-top: 1px; padding-bottom: 1px; }";

// The names in the modifier table serve as translation keys, looked up in this dialog's context.
QString ModifierName(const char* name) { return QCoreApplication::translate("EditInputProfileKeyMapping", name); }

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

// The mapping must not be null, as it is dereferenced at once. edit_ is constructed from log_, so
// log_ has to be declared before it in the class.
EditInputProfileKeyMapping::EditInputProfileKeyMapping(const std::shared_ptr<LogComponent>& log,
                                                       client::InputProfileKeyboardMapping* mapping,
                                                       QWidget* parent, const QString& title)
    : QDialog(parent),
      ui_(std::make_unique<Ui::EditInputProfileKeyMapping>()),
      log_(log->CreateChild("editkeymapping")),
      edit_(*mapping, log_) {
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(title);
    sideMenu_ = new QMenu(this);
    sideMenu_->addAction(ui_->actionfromLeftModifier);
    sideMenu_->addAction(ui_->actionfromRightModifier);

    // The buttons are tied to table entries by position, so EditableModifiers() must keep the
    // order Shift, Control, Alt, Win.
    const auto& modifiers = EditableModifiers();
    fromButtons_ = {{{ui_->fromShiftButton, &modifiers[0]},
                     {ui_->fromControlButton, &modifiers[1]},
                     {ui_->fromAltButton, &modifiers[2]},
                     {ui_->fromWinButton, &modifiers[3]}}};
    toButtons_ = {{{ui_->toShiftButton, &modifiers[0]},
                   {ui_->toControlButton, &modifiers[1]},
                   {ui_->toAltButton, &modifiers[2]},
                   {ui_->toWinButton, &modifiers[3]}}};
    ui_->fromMapComboBox->setStyleSheet(kKeyBoxStyle);
    ui_->toMapComboBox->setStyleSheet(kKeyBoxStyle);

    {
        const QSignalBlocker blocker(ui_->enableIndividualModifiers);
        // Set before the buttons are updated, because their texts depend on this box.
        ui_->enableIndividualModifiers->setChecked(edit_.OpensWithIndividualModifiers());
        UpdateFromButtonChecks();
        UpdateFromButtonTexts();
        for (const auto& to : toButtons_) {
            const EditableModifier& modifier = *to.modifier;
            // The "to" side offers no choice of side, so a modifier stored for either side ticks
            // the button.
            to.button->setChecked(mapping->to_modifiers() & (modifier.left | modifier.right));
        }
    }
    FillKeyBox(ui_->fromMapComboBox, mapping->from_key());
    FillKeyBox(ui_->toMapComboBox, mapping->to_key());
    UpdateMappingLabels();
    // Comes last, since it reads the button ticks and the key text set above.
    UpdateOkButton();

    for (const auto& from : fromButtons_) {
        // Captures the entry by value, so the handler does not depend on the loop variable.
        connect(from.button, &QPushButton::clicked, this, [this, from] { on_fromButton_clicked(from); });
    }
    for (const auto& to : toButtons_) {
        connect(to.button, &QPushButton::clicked, this, [this] { on_toButton_clicked(); });
    }
}

EditInputProfileKeyMapping::~EditInputProfileKeyMapping() = default;

// The code is stored as the item's data, from where TypedKey reads it back without parsing the
// name.
void EditInputProfileKeyMapping::AddKeyItem(QComboBox* box, uint32_t code) {
    box->addItem(Text(KeyDisplayName(code)), QVariant::fromValue(code));
}

void EditInputProfileKeyMapping::FillKeyBox(QComboBox* box, uint32_t key) {
    // Adding the first item to a combo box selects it; unblocked, the resulting editTextChanged
    // would overwrite the key in edit_ with that entry's.
    const QSignalBlocker blocker(box);
    for (const uint32_t code : KeyChoiceCodes()) AddKeyItem(box, code);
    const QString text = Text(KeyDisplayName(key));
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        box->setCurrentIndex(index);
    } else {
        // A key outside the list is shown as plain text, leaving the list itself unchanged.
        box->setEditText(text);
    }
    box->lineEdit()->setAlignment(Qt::AlignCenter);
    // Qt's completer would extend a typed character to a listed name, which would then be taken
    // for the user's choice.
    box->setCompleter(nullptr);
}

void EditInputProfileKeyMapping::on_fromMapComboBox_editTextChanged(const QString& text) {
    edit_.SetFromKey(TypedKey(ui_->fromMapComboBox, text));
    UpdateMappingLabels();
    UpdateOkButton();
}

void EditInputProfileKeyMapping::on_toMapComboBox_editTextChanged(const QString& text) {
    edit_.SetToKey(TypedKey(ui_->toMapComboBox, text));
    UpdateMappingLabels();
    UpdateOkButton();
}

// Turns the box's content into a key code and tidies the text on the way. Typing b after "A" gives
// "Ab"; if no entry reads so, the box is cut down to what LastCharacterUpperCased returns, and
// that text is then converted.
uint32_t EditInputProfileKeyMapping::TypedKey(QComboBox* box, const QString& text) {
    // A typed key is one character; named keys come only from the list.
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // Without the blocker, the two changes below would call the editTextChanged handler again
        // from within itself.
        const QSignalBlocker blocker(box);
        // Index 0 makes the test below skip the item data. The text is set afterwards because
        // selecting an entry replaces it.
        box->setCurrentIndex(0);
        box->setEditText(LastCharacterUpperCased(text));
    }
    if (box->currentIndex() >= 1) {
        const QVariant code = box->currentData();
        // Entries added with Return carry no code.
        if (code.isValid()) return code.toUInt();
    }
    // Reached for typed text, an empty box, the first entry and entries without a code.
    return KeyCodeOfText(box->currentText());
}

void EditInputProfileKeyMapping::on_buttonBox_accepted() {}

void EditInputProfileKeyMapping::on_fromButton_clicked(const ModifierButton& clicked) {
    if (IndividualModifiers()) {
        ChooseFromModifierSide(clicked);
    } else {
        edit_.SetFromGroupModifiers(CheckedGroupMask(fromButtons_));
    }
    UpdateMappingLabels();
    UpdateOkButton();
}

// Rebuilds the whole mask from the four buttons, so it need not know which one was clicked.
void EditInputProfileKeyMapping::on_toButton_clicked() {
    edit_.SetToModifiers(CheckedGroupMask(toButtons_));
    UpdateMappingLabels();
    UpdateOkButton();
}

void EditInputProfileKeyMapping::on_enableIndividualModifiers_clicked(bool checked) {
    // edit_ has to switch first, because the refreshes below read the modifier states from it.
    edit_.SetIndividualModifiers(checked);
    UpdateFromButtonTexts();
    UpdateFromButtonChecks();
    UpdateMappingLabels();
}

void EditInputProfileKeyMapping::ChooseFromModifierSide(const ModifierButton& clicked) {
    const EditableModifier& modifier = *clicked.modifier;
    ui_->actionfromLeftModifier->setText(ModifierName(modifier.leftName));
    ui_->actionfromRightModifier->setText(ModifierName(modifier.rightName));
    const QAction* chosen = sideMenu_->exec(clicked.button->mapToGlobal(clicked.button->rect().center()));
    // The menu was dismissed, but the click had already toggled the button, so its tick is put
    // back to match edit_.
    if (chosen == nullptr) {
        UpdateFromButtonChecks();
        return;
    }
    edit_.ChooseFromSide(modifier, chosen == ui_->actionfromRightModifier);
    UpdateFromButtonChecks();
    UpdateFromButtonTexts();
}

// Ticks follow edit_ and not the last click; a modifier set on either side counts as ticked.
void EditInputProfileKeyMapping::UpdateFromButtonChecks() {
    for (const auto& from : fromButtons_) {
        from.button->setChecked(edit_.FromModifierState(from.modifier->group) != KeyMappingEdit::FromState::NotSet);
    }
}

void EditInputProfileKeyMapping::UpdateFromButtonTexts() {
    const bool individual = IndividualModifiers();
    for (const auto& from : fromButtons_) {
        const EditableModifier& modifier = *from.modifier;
        const char* name = modifier.plainName;
        if (individual) {
            // Only a right-side state shows the right name; in individual mode an unset modifier
            // carries the left name.
            const bool right = edit_.FromModifierState(modifier.group) == KeyMappingEdit::FromState::RightSide;
            name = right ? modifier.rightName : modifier.leftName;
        }
        from.button->setText(ModifierName(name));
    }
}

void EditInputProfileKeyMapping::UpdateMappingLabels() {
    ui_->fromMapping->setText(Text(edit_.FromText(IndividualModifiers())));
    ui_->toMapping->setText(Text(edit_.ToText()));
}

// A conversion needs something to start from: Control alone is enough, and so is a key alone, but
// with neither OK is disabled. The "to" side is not considered. It reads the widgets, so call it
// after they are refreshed.
void EditInputProfileKeyMapping::UpdateOkButton() {
    bool anyChecked = false;
    for (const auto& from : fromButtons_) anyChecked = anyChecked || from.button->isChecked();
    ui_->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(anyChecked || !ui_->fromMapComboBox->currentText().isEmpty());
}

bool EditInputProfileKeyMapping::IndividualModifiers() const { return ui_->enableIndividualModifiers->isChecked(); }

// Joins the group bits of the ticked buttons; with none ticked the mask is 0, meaning no
// modifiers.
uint32_t EditInputProfileKeyMapping::CheckedGroupMask(const std::array<ModifierButton, 4>& buttons) {
    uint32_t mask = 0;
    for (const auto& entry : buttons) {
        if (entry.button->isChecked()) mask |= entry.modifier->group;
    }
    return mask;
}

}  // namespace vopa
