/*
 * Keeps the rows of a QStandardItemModel in step with the server contact list. A contact that is
 * added gets a row and a connection to its DidChange; a later change builds new items for the row
 * and does not edit the old ones. Rows are looked up by unique id each time, because replacing and
 * removing rows shifts their numbers. A shown name comes from the list and can depend on other
 * computers of that name, so their rows are refreshed as well. The listener hears of insertions
 * and replacements before and after, and of the end of each batch.
 */
#include "ui/shell/computer_list_model.h"

#include <QCoreApplication>
#include <QStandardItemModel>

#include "contacts/contact_keys.h"
#include "contacts/display_names.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_views.h"
#include "ui/shell/computer_list_rules.h"

namespace vopa {

namespace keys = contact_keys;

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The id travels in a role because the shown text is no key: two computers may have the same name,
// and a name can change.
QStandardItem* ItemWithId(const QString& text, const QString& uniqueId) {
    auto* item = new QStandardItem(text);
    item->setData(uniqueId, ComputerListRules::kUniqueIdRole);
    return item;
}

}  // namespace

ComputerListModel::ComputerListModel(QStandardItemModel& model, ServerContactList& list,
                                     std::function<std::string()> accountEmail, StatusPixmaps statusPixmaps,
                                     Listener listener)
    : model_(model),
      list_(list),
      accountEmail_(std::move(accountEmail)),
      statusPixmaps_(std::move(statusPixmaps)),
      listener_(std::move(listener)) {
    model_.setColumnCount(kColumnCount);
    model_.setHorizontalHeaderLabels(ColumnTitles());
}

ComputerListModel::~ComputerListModel() = default;

QStringList ComputerListModel::ColumnTitles() {
    // The context is MainWindow, not this class, so the titles are looked up among that window's
    // translations.
    const auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    return {tr("Name"),         tr("Status"),       tr("Machine ID"),   tr("OS"),           tr("Protocol"),
            tr("Username"),     tr("Unique ID"),    tr("Connected Users"), tr("Placeholder2"), tr("Placeholder3"),
            tr("Placeholder4"), tr("Placeholder5"), tr("Placeholder6"), tr("Placeholder7"), tr("Placeholder8")};
}

// Rows already there get the size now; the stored copy is for rows built later.
void ComputerListModel::SetTileSizeHint(QSize size) {
    tileSizeHint_ = size;
    for (int row = 0; row < model_.rowCount(); ++row) {
        if (QStandardItem* name = model_.item(row, 0)) name->setSizeHint(size);
    }
}

// The caller owns the returned items until insertRow or appendRow hands them to the model.
QList<QStandardItem*> ComputerListModel::BuildRowItems(const ServerContact& contact) const {
    const QString uniqueId = Text(contact.GetUniqueId());
    // The list works out a shown name only for a contact it holds; one that is not listed shows
    // its own.
    const std::shared_ptr<ServerContact> listed = list_.GetServerContact(contact.GetUniqueId());
    const QString shownName = Text(listed ? list_.GetDisplayNameFor(listed) : contact.GetDisplayName());

    auto* name = ItemWithId(shownName, uniqueId);
    name->setIcon(ContactIcon(contact, ComputerListRules::HasOtherConnectedUsers(contact, accountEmail_())));
    // A default QSize is invalid, which here means that no tile size has been set yet.
    if (tileSizeHint_.isValid()) name->setSizeHint(tileSizeHint_);

    auto* status = ItemWithId(Text(ConnectionStatusText(contact)), uniqueId);
    const QPixmap& dot = contact.GetBool(keys::kIsOnline) ? statusPixmaps_.online : statusPixmaps_.offline;
    QIcon statusIcon;
    statusIcon.addPixmap(dot, QIcon::Normal);
    // Without a pixmap for Selected, QIcon would let the style derive one and could change the
    // dot's colour.
    statusIcon.addPixmap(dot, QIcon::Selected);
    status->setIcon(statusIcon);

    // Eight items for the first eight of the fifteen columns, in the order of ColumnTitles; the
    // placeholder columns get none.
    return {name,
            status,
            ItemWithId(Text(FormatMachineId(contact.GetString(keys::kSorvelId))), uniqueId),
            ItemWithId(Text(OSTypeName(contact)), uniqueId),
            ItemWithId(Text(ProtocolTypeName(contact)), uniqueId),
            ItemWithId(Text(contact.GetUsername()), uniqueId),
            new QStandardItem(uniqueId),
            new QStandardItem(ComputerListRules::ConnectedUsersText(contact))};
}

void ComputerListModel::InsertRow(const QList<QStandardItem*>& items, int row) {
    listener_.rowsWillChange();
    InsertItems(items, row);
    listener_.rowsDidChange();
}

// One pair of notices covers both steps, so the listener is not told of a finished change while
// the row is missing.
void ComputerListModel::ReplaceRow(const QList<QStandardItem*>& items, int row) {
    listener_.rowsWillChange();
    model_.removeRow(row);
    InsertItems(items, row);
    listener_.rowsDidChange();
}

void ComputerListModel::InsertItems(const QList<QStandardItem*>& items, int row) {
    if (row > 0) {
        model_.insertRow(row, items);
    } else {
        model_.appendRow(items);
    }
}

// Gives -1 when no row has the id, which callers take as nothing to do.
int ComputerListModel::FindRow(const std::string& uniqueId) const {
    return ComputerListRules::FindRowByUniqueId(model_, Text(uniqueId)).value_or(-1);
}

void ComputerListModel::RefreshRowsNamed(const std::string& name, const std::string& otherName) {
    for (const auto& computer : ComputerListRules::ComputersNamed(list_, name, otherName)) {
        // Looked up inside the loop because each ReplaceRow can move the rows still to come.
        const int row = FindRow(computer->GetUniqueId());
        if (row >= 0) ReplaceRow(BuildRowItems(*computer), row);
    }
}

void ComputerListModel::RefreshContactRow(const std::string& uniqueId) {
    const std::shared_ptr<ServerContact> contact = list_.GetServerContact(uniqueId);
    // A notice can name a contact that the list does not hold, and then there is nothing to show.
    if (!contact) return;
    const int row = FindRow(uniqueId);
    if (row >= 0) {
        ReplaceRow(BuildRowItems(*contact), row);
        // Rows that share the present name or the one under kOldDisplayName are rebuilt too, since
        // a rename can affect how both are shown.
        RefreshRowsNamed(contact->GetDisplayName(), contact->GetString(keys::kOldDisplayName));
    }
    // The number from above may be out of date after the replacements, and the tooltip has to go
    // on the newly built item.
    const int refreshed = FindRow(uniqueId);
    if (refreshed >= 0) UpdateConnectedUsersTooltip(refreshed, *contact);
}

void ComputerListModel::UpdateConnectedUsersTooltip(int row, const ServerContact& contact) {
    // Nothing has to be cleared here: the row was just rebuilt, and its new item starts without a
    // tooltip.
    if (!ComputerListRules::HasOtherConnectedUsers(contact, accountEmail_())) return;
    model_.item(row, 0)->setToolTip(ComputerListRules::ConnectedUsersText(contact));
}

void ComputerListModel::OnContactsAdded(const std::vector<std::string>& uniqueIds) {
    for (const std::string& uniqueId : uniqueIds) {
        const std::shared_ptr<ServerContact> contact = list_.GetServerContact(uniqueId);
        if (!contact) continue;
        // A record listed again under its UniqueId is followed once.
        if (const auto followed = changeConnections_.find(uniqueId); followed != changeConnections_.end()) {
            followed->second.disconnect();
        }
        // The changed key is ignored, as any change rebuilds the whole row. The connection is kept
        // under the id so that OnContactsRemoved can end it.
        changeConnections_[uniqueId] = connections_.ConnectSameThread(
            contact->DidChange, [this](const std::string& id, const std::string&) { RefreshContactRow(id); });
        // Here -1 means at the end.
        InsertRow(BuildRowItems(*contact), -1);
        RefreshRowsNamed(contact->GetDisplayName(), contact->GetString(keys::kOldDisplayName));
    }
    // Told once after all ids, even when each of them was skipped.
    listener_.batchDone();
}

void ComputerListModel::OnContactsRemoved(const std::vector<ServerContactList::RemovedContact>& removed) {
    for (const auto& [uniqueId, displayName] : removed) {
        if (const auto followed = changeConnections_.find(uniqueId); followed != changeConnections_.end()) {
            // Ended before the row goes, so that a later change of the contact no longer reaches
            // this model.
            followed->second.disconnect();
            changeConnections_.erase(followed);
        }
        if (FindRow(uniqueId) < 0) continue;
        // A removed computer comes with one name only, so it is passed for both.
        RefreshRowsNamed(displayName, displayName);
        // The row is looked up again because refreshing the others removes and inserts rows; the
        // number checked above could now belong to another computer.
        model_.removeRow(FindRow(uniqueId));
    }
    listener_.batchDone();
}

}  // namespace vopa
