/*
 * Fills the generated form and puts the client's version in its label.
 */
#include "ui/shell/about_dialog.h"

#include "ui/shell/client_version.h"
#include "ui/shell/computer_icon.h"
#include "ui/shell/ui_about_dialog.h"

namespace vopa {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui_aboutdialog>()) {
    // Before setupUi, so that resource paths in the form can be resolved.
    InitShellResources();
    ui_->setupUi(this);
    ui_->versionLabel->setText(tr("Version %1").arg(QString::fromStdString(ClientVersion())));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// Defined where Ui_aboutdialog is complete, which unique_ptr needs to delete it.
AboutDialog::~AboutDialog() = default;

void AboutDialog::on_okayButton_clicked() { close(); }

}  // namespace vopa
