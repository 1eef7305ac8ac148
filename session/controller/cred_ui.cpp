/*
 * Moves text and the check box state between the generated form and CredentialsPrompt, which holds
 * the logic. Load fills the fields, showing marks the prompt as cancelled, and a button may record
 * an answer before close() makes closeEvent report the outcome.
 */
#include "session/controller/cred_ui.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "ui_cred_ui.h"

namespace vopa {

CredUI::CredUI(Preferences& preferences) : prompt_(preferences), ui_(std::make_unique<Ui_creds>()) {
    if (objectName().isEmpty()) setObjectName("creds");
    // Also connects the on_<object>_<signal> slots by name, so renaming a widget or a slot breaks
    // the connection without a compile error.
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

CredUI::~CredUI() = default;

void CredUI::SetTitle(const QString& text) { ui_->titleLabel->setText("<b>" + text + "</b>"); }

void CredUI::Load(std::shared_ptr<ServerContact> record) {
    const CredentialsPrompt::Form form = prompt_.Load(std::move(record));
    ui_->loginEdit->setText(QString::fromStdString(form.login));
    ui_->passwordEdit->setText(QString::fromStdString(form.password));
    ui_->shouldSavePassword->setChecked(form.savePassword);
}

void CredUI::SetScreenShareOffered(bool offered) { ui_->screenShareButton->setVisible(offered); }

void CredUI::FocusFirstField() {
    if (ui_->loginEdit->text().isEmpty()) {
        ui_->loginEdit->setFocus();
    } else {
        ui_->passwordEdit->setFocus();
    }
}

void CredUI::on_buttonBox_clicked(QAbstractButton* button) {
    // Any other button, such as Cancel, only closes, and the prompt keeps the cancelled state it
    // got when shown.
    if (button == ui_->buttonBox->button(QDialogButtonBox::Ok)) {
        prompt_.Accept({ui_->loginEdit->text().toStdString(), ui_->passwordEdit->text().toStdString(),
                        ui_->shouldSavePassword->isChecked()});
    }
    close();
}

void CredUI::on_screenShareButton_clicked() {
    prompt_.RequestScreenShare();
    close();
}

void CredUI::showEvent(QShowEvent* event) {
    prompt_.Shown();
    QDialog::showEvent(event);
}

void CredUI::closeEvent(QCloseEvent* event) {
    // Listeners of Closed run here, before QDialog handles the event.
    prompt_.OnClosed();
    QDialog::closeEvent(event);
}

void CredUI::keyPressEvent(QKeyEvent* event) {
    // QDialog's own Escape handling hides the dialog without a close event.
    if (event->key() == Qt::Key_Escape) close();
    QDialog::keyPressEvent(event);
}

}  // namespace vopa
