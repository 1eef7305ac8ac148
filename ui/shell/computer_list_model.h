#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal_connections.h"
#include "contacts/server_contact_list.h"
#include "ui/shell/computer_icon.h"

class QStandardItem;
class QStandardItemModel;

namespace vopa {

class ServerContact;

// Keeps one row of the item model per computer of the list: rows are built
// whole from their record and rebuilt whenever it changes, together with
// the rows that share its old or new shown name. Selection and view mode
// are the window's: it hears of every row change and of each finished batch.
class ComputerListModel {
public:
    static constexpr int kColumnCount = 15;

    struct Listener {
        // Around every insertion or replacement of a row.
        std::function<void()> rowsWillChange;
        std::function<void()> rowsDidChange;
        // After the rows of one added or removed batch.
        std::function<void()> batchDone;
    };

    // `accountEmail` gives the signed-in account's e-mail as it is now.
    ComputerListModel(QStandardItemModel& model, ServerContactList& list, std::function<std::string()> accountEmail,
                      StatusPixmaps statusPixmaps, Listener listener);
    ComputerListModel(const ComputerListModel&) = delete;
    ComputerListModel& operator=(const ComputerListModel&) = delete;
    ~ComputerListModel();

    // The 15 column titles.
    static QStringList ColumnTitles();

    // The size of a tile (the name cell's size hint) for new rows and all
    // present ones.
    void SetTileSizeHint(QSize size);

    QList<QStandardItem*> BuildRowItems(const ServerContact& contact) const;
    // At `row` when it is above 0, else appended.
    void InsertRow(const QList<QStandardItem*>& items, int row);
    void ReplaceRow(const QList<QStandardItem*>& items, int row);
    void RefreshContactRow(const std::string& uniqueId);
    void RefreshRowsNamed(const std::string& name, const std::string& otherName);
    void UpdateConnectedUsersTooltip(int row, const ServerContact& contact);

    // The computer list's signals.
    void OnContactsAdded(const std::vector<std::string>& uniqueIds);
    void OnContactsRemoved(const std::vector<ServerContactList::RemovedContact>& removed);

    int FindRow(const std::string& uniqueId) const;

private:
    void InsertItems(const QList<QStandardItem*>& items, int row);

    QStandardItemModel& model_;
    ServerContactList& list_;
    const std::function<std::string()> accountEmail_;
    const StatusPixmaps statusPixmaps_;
    const Listener listener_;
    QSize tileSizeHint_;
    std::map<std::string, signals::connection> changeConnections_;
    SignalConnections connections_{"ComputerListModel", nullptr};
};

}  // namespace vopa
