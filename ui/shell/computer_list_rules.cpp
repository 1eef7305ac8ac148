/*
 * Derives what the list shows from a record's stored values and finds the rows and computers a
 * change concerns. The functions keep no state and read only their arguments, so a result holds
 * until the record, list or model changes and must then be asked for again. The dot and the users
 * text share one condition, an online computer with a user list, but only the dot looks at the
 * account.
 */
#include "ui/shell/computer_list_rules.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <algorithm>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/server_contact_views.h"

namespace vopa {

namespace keys = contact_keys;

QColor ComputerListRules::TintColour(const ServerContact& contact) {
    // Both conditions are needed: an offline computer with a direct connection keeps its colour.
    if (!contact.GetBool(keys::kIsOnline) && contact.GetInt(keys::kConnectionTypeCode) == connection_type::kCloud) {
        return {170, 170, 170};
    }
    // The order decides overlaps: a Corran computer running on a Mac gets (89, 149, 212), and a
    // Mac reached over RDP stops at the Mac test before the RDP one.
    if (contact.GetInt(keys::kProtocolTypeCode) == protocol_type::kCorran) return {89, 149, 212};
    if (contact.GetInt(keys::kOSTypeCode) == os_type::kMac) return {71, 109, 255};
    if (GetProtocolType(contact) == protocol_type::kRdp) return {237, 64, 54};
    return {113, 64, 101};
}

bool ComputerListRules::HasOtherConnectedUsers(const SerializableContact& contact, const std::string& accountEmail) {
    const std::vector<std::string> users = contact.GetStringList(keys::kConnectedUsersNonPersisted);
    if (users.empty() || !contact.GetBool(keys::kIsOnline)) return false;
    // Only a single entry equal to the e-mail, letter for letter, is taken as the account itself.
    // While the e-mail is empty, any user counts as someone else.
    return !(users.size() == 1 && !accountEmail.empty() && users.front() == accountEmail);
}

QString ComputerListRules::ConnectedUsersText(const SerializableContact& contact) {
    std::vector<std::string> users = contact.GetStringList(keys::kConnectedUsersNonPersisted);
    if (users.empty() || !contact.GetBool(keys::kIsOnline)) return {};
    // Sorts a local copy, so the record keeps its order. The comparison is by character code:
    // "Zed" comes before "amy".
    std::sort(users.begin(), users.end());
    QStringList texts;
    for (const std::string& user : users) texts << QString::fromStdString(user);
    return texts.join(", ");
}

std::optional<int> ComputerListRules::FindRowByUniqueId(const QAbstractItemModel& model, const QString& uniqueId) {
    // The row returned is a position, outdated once rows are inserted or removed above it.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, kUniqueIdColumn).data().toString() == uniqueId) return row;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<ServerContact>> ComputerListRules::ComputersNamed(const ServerContactList& list,
                                                                             const std::string& name,
                                                                             const std::string& otherName) {
    std::vector<std::shared_ptr<ServerContact>> computers = list.FindByDisplayName(name);
    for (auto& computer : list.FindByDisplayName(otherName)) {
        // Compares pointers, not names. If both names are "Office" and two computers have it, the
        // second lookup finds the same two and the result stays at two.
        if (std::find(computers.begin(), computers.end(), computer) == computers.end()) computers.push_back(computer);
    }
    return computers;
}

}  // namespace vopa
