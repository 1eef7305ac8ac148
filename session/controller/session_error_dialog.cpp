/*
 * Builds a modal message box from the given texts, blocks in its event loop and turns the button
 * chosen into a yes or no.
 */
#include "session/controller/session_error_dialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace vopa {

bool RunSessionErrorDialog(const DialogTexts& texts) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(texts.windowTitle),
                    QString::fromStdString(texts.text));
    box.setObjectName("sessionErrorDialog");
    box.setInformativeText(QString::fromStdString(texts.informativeText));
    QPushButton* tryAgain = box.addButton("Try Again", QMessageBox::YesRole);
    QPushButton* dismiss = box.addButton("Dismiss", QMessageBox::RejectRole);
    box.setDefaultButton(tryAgain);
    box.setEscapeButton(dismiss);
    box.exec();
    // exec()'s result is opaque for custom buttons, so the button itself is compared.
    return box.clickedButton() == tryAgain;
}

}  // namespace vopa
