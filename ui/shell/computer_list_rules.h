#pragma once

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;

namespace vopa {

class SerializableContact;
class ServerContact;
class ServerContactList;

// What the computer list shows of a record, without widgets: the icon's
// tint, whether its connected-users dot shows, the connected-users text,
// where a computer's row is and which rows a change of names rebuilds.
class ComputerListRules {
public:
    // The item role that holds a row's UniqueId (Qt::UserRole + 1).
    static constexpr int kUniqueIdRole = 257;
    // The column whose text is the UniqueId.
    static constexpr int kUniqueIdColumn = 6;

    // The first rule that applies: an offline cloud computer is grey, then
    // Corran, Mac and RDP have their colours, anything else the last one.
    static QColor TintColour(const ServerContact& contact);
    // Someone other than the signed-in account (`accountEmail`) is connected
    // to the online computer.
    static bool HasOtherConnectedUsers(const SerializableContact& contact, const std::string& accountEmail);
    // The connected users of an online computer, sorted and joined by ", ".
    static QString ConnectedUsersText(const SerializableContact& contact);

    // The first row whose UniqueId column reads exactly `uniqueId`.
    static std::optional<int> FindRowByUniqueId(const QAbstractItemModel& model, const QString& uniqueId);
    // The computers shown as `name` or as `otherName`, each once: the rows a
    // change of names rebuilds, since their shown names tell them apart.
    static std::vector<std::shared_ptr<ServerContact>> ComputersNamed(const ServerContactList& list,
                                                                     const std::string& name,
                                                                     const std::string& otherName);
};

}  // namespace vopa
