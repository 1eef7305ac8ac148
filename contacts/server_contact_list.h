#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "contacts/machine_id_index.h"
#include "contacts/monitor_config_store.h"
#include "contacts/preference_blobs.h"
#include "contacts/serializable_contact.h"
#include "contacts/server_contact.h"

namespace vopa {

// Every computer the client knows, keyed by UniqueId: those saved in the
// folder of computer files, those the user adds and those the Connect
// service reports. The list saves a record's file when the record asks,
// removes a computer with its file, secrets and monitor layouts, tells its
// listeners which computers came and went, and keeps the index behind the
// shown names. For the user-interface thread only.
class ServerContactList {
public:
    // (UniqueId, display name) of a computer that left.
    using RemovedContact = std::pair<std::string, std::string>;

    // The process's preferences and this machine's own SorvelId.
    ServerContactList();
    // `preferences` keeps the monitor layouts and must outlive the list;
    // `localSorvelId` gives this machine's own SorvelId, or the empty text.
    ServerContactList(PreferenceBlobs& preferences, std::function<std::string()> localSorvelId);
    ServerContactList(const ServerContactList&) = delete;
    ServerContactList& operator=(const ServerContactList&) = delete;
    ~ServerContactList();

    // The folder of the computer files; empty (the default) means none, and
    // then nothing is read or written.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& folder() const { return folder_; }

    // Adds the computers of every "*.vopa" file of the folder; files that
    // cannot be read are logged and skipped, records of other kinds dropped.
    // Always true.
    bool LoadContacts();
    // Lists a record, replacing one under the same UniqueId; a computer of
    // unknown protocol, or this machine itself, is not added. Listing the
    // very record again changes nothing.
    void AddContact(const std::shared_ptr<SerializableContact>& contact);
    // Writes the record's file: to the path it was read from or last saved
    // to, else (or when that write fails) to its default path in the
    // folder, which it then keeps.
    void SaveContact(const std::string& uniqueId);
    // Deletes the record's file (a record never saved, or whose file is gone
    // already, has none to delete), then its secrets and monitor layouts, and
    // takes it out of the list. A file that cannot be deleted is logged and
    // the computer stays, as it would come back at the next start.
    void RemoveContact(const std::string& uniqueId);
    // Takes the record out of the list and the index, leaving its file and
    // secrets, and emits ContactsRemoved.
    void EraseContact(const std::string& uniqueId);

    // A computer file that came from outside (an open request), which may
    // name the UniqueId of a known computer to get at its secrets: such a
    // record gets a fresh UniqueId. Not added to the list.
    std::shared_ptr<SerializableContact> OpenContactFile(const std::string& path) const;

    // The computer of that UniqueId, or none.
    std::shared_ptr<ServerContact> GetServerContact(const std::string& uniqueId) const;
    // The computers of that SorvelId, in UniqueId order, over `protocol` (0
    // to 2) or any protocol (3); none for other codes.
    std::vector<std::shared_ptr<ServerContact>> FindBySorvelId(const std::string& sorvelId, int32_t protocol) const;
    std::vector<std::shared_ptr<ServerContact>> FindByDisplayName(const std::string& name) const;
    // Every computer, in UniqueId order.
    std::vector<std::shared_ptr<ServerContact>> GetAllServerContacts() const;
    // The name the list shows for the record, told apart from the computers
    // that share its display name.
    std::string GetDisplayNameFor(const std::shared_ptr<SerializableContact>& contact) const;

    const MachineIdIndex& index() const { return index_; }

private:
    // What a computer was indexed with, so that it leaves the index with
    // exactly those values whatever changed since.
    struct IndexEntry {
        std::string displayName;
        std::string sorvelId;
        int32_t protocol = 0;
        friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
    };

    static IndexEntry IndexEntryOf(const SerializableContact& contact);
    bool IsThisMachine(const SerializableContact& contact) const;
    // True while `contact` is the record listed under `uniqueId`.
    bool Holds(const std::string& uniqueId, const std::weak_ptr<SerializableContact>& contact) const;
    void Index(const std::string& uniqueId, const SerializableContact& contact);
    void Unindex(const std::string& uniqueId);
    // Follows a change of a listed computer's name, SorvelId or protocol.
    void Reindex(const std::string& uniqueId);
    std::string ContactFilePath(const std::string& fileName) const;
    bool WriteFile(const std::string& path, const std::string& text) const;
    bool IsUniqueIdTaken(const std::string& uniqueId) const;

    // Declared so that destruction releases the connections to the records
    // first, then the signals, the index, the folder and the records.
    const std::shared_ptr<LogComponent> log_;
    std::map<std::string, std::shared_ptr<SerializableContact>> contacts_;
    std::string folder_;
    MachineIdIndex index_;
    std::map<std::string, IndexEntry> indexed_;
    MonitorConfigStore monitorLayouts_;
    const std::function<std::string()> localSorvelId_;

public:
    // One UniqueId per call, for each computer that entered the list.
    signals::signal<void(const std::vector<std::string>&)> ContactsAdded;
    // One pair per call, for each record that left.
    signals::signal<void(const std::vector<RemovedContact>&)> ContactsRemoved;

private:
    SignalConnections connections_{"scl", nullptr};
};

}  // namespace vopa
