#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

#include "base/logging/log_component.h"
#include "contacts/proto/input_profiles.pb.h"

class QPushButton;

namespace Ui {
class EditInputProfileMouseMapping;
}

namespace vopa {

// The dialog that edits one mouse mapping: the modifiers held with a mouse
// button or the wheel. Ok writes them into `mapping`; Cancel, Escape and
// closing leave it alone.
class EditInputProfileMouseMapping : public QDialog {
    Q_OBJECT

public:
    EditInputProfileMouseMapping(const std::shared_ptr<LogComponent>& log, client::InputProfileMouseMapping* mapping,
                                 QWidget* parent, const QString& title, const QString& prompt);
    ~EditInputProfileMouseMapping() override;

private Q_SLOTS:
    void on_buttonBox_accepted();

private:
    struct ModifierButton {
        QPushButton* button;
        uint32_t leftBit;
    };

    std::unique_ptr<Ui::EditInputProfileMouseMapping> ui_;
    const std::shared_ptr<LogComponent> log_;
    client::InputProfileMouseMapping& mapping_;
    std::array<ModifierButton, 4> buttons_;
};

}  // namespace vopa
