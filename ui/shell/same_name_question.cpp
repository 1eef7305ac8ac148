#include "ui/shell/same_name_question.h"

#include <QCoreApplication>

#include "contacts/contact_keys.h"
#include "contacts/display_names.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_views.h"

namespace vopa {

QString SameNameQuestionTitle() {
    return QCoreApplication::translate("MainWindow", "Different Computers With Same Name");
}

QString SameNameQuestionText(unsigned machines, const ServerContact& contact) {
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    // All places are filled in one pass, so that a "%3" in a name stays as typed.
    return QStringLiteral(
               "You have %1 computers with the name \"%2\".\nThe computer you chose has,\n\nMachine ID:\t %3\n"
               "OS:\t\t %4 (%5)\nUsername:\t %6\n\nAre you sure you want to connect to this computer?")
        .arg(QString::number(machines), text(contact.GetDisplayName()),
             text(FormatMachineId(contact.GetString(contact_keys::kSorvelId))), text(OSTypeName(contact)),
             text(contact.GetString(contact_keys::kOSVersion)), text(contact.GetUsername()));
}

}  // namespace vopa
