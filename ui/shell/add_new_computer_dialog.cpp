/*
 * Turns a typed host and name into a new direct computer. A change to either field runs
 * UpdateAddButton, so Add is enabled only with a name and a host that ParseHostPort takes;
 * accepting parses the host again, this time to keep its parts. Until the name is edited by hand
 * it copies the host, and each showing starts that afresh.
 */
#include "ui/shell/add_new_computer_dialog.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "ui/shell/parse_host_port.h"
#include "ui/shell/product_web_site.h"
#include "ui/shell/ui_add_new_computer_dialog.h"

namespace vopa {

namespace keys = contact_keys;

AddNewComputerDialog::AddNewComputerDialog(QWidget* parent, ServerContactList& computers)
    : QDialog(parent), ui_(std::make_unique<Ui_AddNewComputerDialog>()), computers_(computers) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Add"));
    // Connected once: reconnecting on every showing would stack the links.
    connect(ui_->host, &QLineEdit::textChanged, this, [this](const QString& host) {
        if (nameFollowsHost_.following()) ui_->name->setText(host);
    });
    // textEdited is sent for the user's edits but not for setText. With textChanged, the first
    // copied host would count as a hand edit and end the copying.
    connect(ui_->name, &QLineEdit::textEdited, this, [this] { nameFollowsHost_.OnNameEdited(); });
    connect(ui_->host, &QLineEdit::textChanged, this, &AddNewComputerDialog::UpdateAddButton);
    connect(ui_->name, &QLineEdit::textChanged, this, &AddNewComputerDialog::UpdateAddButton);
}

AddNewComputerDialog::~AddNewComputerDialog() = default;

void AddNewComputerDialog::showEvent(QShowEvent* event) {
    ui_->host->setFocus();
    // The same dialog is shown again and again, so the last opening's state is dropped here. The
    // clears below send no textEdited, so the name goes on following.
    nameFollowsHost_.Reset();
    ui_->host->clear();
    ui_->name->clear();
    setFixedSize(size());
    UpdateAddButton();
    QDialog::showEvent(event);
}

void AddNewComputerDialog::UpdateAddButton() {
    QString host;
    uint16_t port = 0;
    // Only the answer matters here; the parsed host and port are thrown away.
    const bool valid = !ui_->host->text().isEmpty() && !ui_->name->text().isEmpty() &&
                       ParseHostPort(ui_->host->text(), &host, &port, 0);
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(valid);
}

void AddNewComputerDialog::on_AddNewComputerDialog_accepted() {
    auto contact = std::make_shared<ServerContact>();
    contact->SetInt(keys::kProtocolTypeCode, protocol_type::kCorran);
    contact->SetInt(keys::kTcpPort, kCorranDefaultPort);
    contact->SetInt(keys::kColorDepthCode, color_depth::k16Bits);
    contact->SetInt(keys::kAudioPlaybackCode, audio_playback::kLocalCorran);
    contact->SetBool(keys::kChangeResolution, true);
    contact->SetBool(keys::kMatchScreenResolution, true);
    contact->SetConnectDisplayName(ui_->name->text().toStdString());
    contact->SetInt(keys::kConnectionTypeCode, connection_type::kDirect);
    QString host;
    // The default set above is the fallback when no port is typed: "[fe80::1]" keeps 35384,
    // "pc1.local:4000" gives 4000.
    uint16_t port = static_cast<uint16_t>(contact->GetTcpPort());
    if (ParseHostPort(ui_->host->text(), &host, &port, port)) {
        contact->SetTcpHostName(host.toStdString());
        contact->SetTcpPort(port);
    }
    computers_.AddContact(contact);
    contact->SaveRequested();
}

// The link in the label is ignored; the address is built from kProductWebSite.
void AddNewComputerDialog::on_label_help_linkActivated(const QString&) {
    QDesktopServices::openUrl(QUrl(QString(kProductWebSite) + "/redir/cloudlesscorran"));
}

}  // namespace vopa
