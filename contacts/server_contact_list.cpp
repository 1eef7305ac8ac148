/*
 * Keeps the contact records in memory by unique id, in step with their files in one folder and
 * with a search index over the computers. Loading reads each file and hands the record to
 * AddContact, which lists it, indexes it and subscribes to its signals. From then on a record's
 * save request leads to SaveContact and a change leads to Reindex. The index removes an entry by
 * the values it was added with, so indexed_ remembers those values and must change together with
 * index_. The folder has to be set before loading or saving, as both do nothing without one.
 */
#include "contacts/server_contact_list.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/files/directory_iterator.h"
#include "base/files/path.h"
#include "base/logging/log.h"
#include "contacts/contact_file_name.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/contact_secret_stores.h"
#include "contacts/local_sorvel_id.h"
#include "contacts/preferences.h"
#include "contacts/read_contact_file.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_views.h"
#include "contacts/write_contact_file.h"
#include "platform/file_system.h"
#include "store/registry_key_path.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

const std::shared_ptr<LogComponent>& ListLog() {
    static const auto log = Logger::Instance()->GetComponent("scl");
    return log;
}

// Decided by the stored type code, not by the C++ class; GetServerContact checks both.
bool IsComputer(const SerializableContact& contact) { return contact.GetTypeCode() == record_type::kComputer; }

// The text after the last "." of the file's name.
std::string Extension(const std::string& path) {
    // The result has no dot: "a.b.txt" gives "txt", and a name without a dot gives an empty
    // string.
    const std::string name = FileBaseName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Whether secrets of that UniqueId are stored, in either location: they
// belong to some record, listed or not.
bool HasStoredSecrets(const std::string& uniqueId) {
    const std::shared_ptr<ContactSecretStores> stores = ContactSecretStores::ForCurrentUser();
    for (const char* key : {keys::kUsername, keys::kPassword, keys::kDomain}) {
        const std::string name = ContactSecretValueName(uniqueId, key);
        std::string ignored;
        if (!name.empty() && (stores->current.Read(name, &ignored) || stores->legacy.Read(name, &ignored))) {
            return true;
        }
    }
    return false;
}

}  // namespace

ServerContactList::ServerContactList() : ServerContactList(Preferences::Instance(), LocalSorvelId) {}

// The id source is a function, called at each comparison in IsThisMachine, so the list keeps no
// copy of this machine's id.
ServerContactList::ServerContactList(PreferenceBlobs& preferences, std::function<std::string()> localSorvelId)
    : log_(ListLog()), monitorLayouts_(preferences, ListLog()), localSorvelId_(std::move(localSorvelId)) {}

ServerContactList::~ServerContactList() = default;

// A file that can't be read is logged and skipped, so it doesn't keep the others from loading. The
// secrets snapshot stays in scope for the whole loop and so spans every read.
bool ServerContactList::LoadContacts() {
    if (folder_.empty()) return true;
    // The records' secrets come from one look at their hive.
    const ContactSecretStores::Snapshot secretsAsNow(ContactSecretStores::ForCurrentUser());
    DirectoryIterator entries(folder_);
    std::string path;
    while (entries.Next(path)) {
        VOPA_LOG_TRACE(log_, "Reading file: {}", path);
        if (Extension(path) != kContactFileExtension) continue;
        const std::shared_ptr<SerializableContact> contact = ReadContactFile(path);
        if (!contact) {
            VOPA_LOG_ERROR(log_, "Failed to read file: {}", path);
            continue;
        }
        if (!IsComputer(*contact)) continue;
        // The path is set before the record is listed, so that a later save goes back to the file
        // it came from, even if that file's name differs from the default one.
        contact->SetFilePath(path);
        AddContact(contact);
    }
    return true;
}

void ServerContactList::AddContact(const std::shared_ptr<SerializableContact>& contact) {
    if (!contact) return;
    const bool computer = IsComputer(*contact);
    // These two checks concern computers only; other kinds of record are listed without them and
    // without an index entry.
    if (computer && (GetProtocolType(*contact) == protocol_type::kUnknown || IsThisMachine(*contact))) return;
    const std::string uniqueId = contact->GetUniqueId();
    std::shared_ptr<SerializableContact>& listed = contacts_[uniqueId];
    // Adding the same object again stops here, which avoids connecting its signals twice. A new id
    // has just been given a null entry, and that can't equal the non-null contact.
    if (listed == contact) return;
    // A record listed under that id before leaves the index with it.
    Unindex(uniqueId);
    listed = contact;

    // The handlers hold the record weakly: a strong pointer stored in the record's own signal
    // would keep it alive forever. Holds then ignores signals from a record that has been removed
    // or replaced under the same id.
    const std::weak_ptr<SerializableContact> record = contact;
    connections_.ConnectSameThread(contact->SaveRequested, [this, uniqueId, record] {
        if (Holds(uniqueId, record)) SaveContact(uniqueId);
    });
    if (computer) {
        Index(uniqueId, *contact);
        connections_.ConnectSameThread(contact->DidChange,
                                       [this, uniqueId, record](const std::string&, const std::string&) {
                                           if (Holds(uniqueId, record)) Reindex(uniqueId);
                                       });
    }
    // Raised last, so that listeners find the record already listed and indexed. Replacing a
    // record under a known id is announced as an addition too.
    if (ContactsAdded.has_targets()) ContactsAdded(std::vector<std::string>{uniqueId});
}

void ServerContactList::SaveContact(const std::string& uniqueId) {
    const auto found = contacts_.find(uniqueId);
    if (found == contacts_.end()) return;
    SerializableContact& contact = *found->second;
    const std::string defaultPath = ContactFilePath(contact.FileName());
    const std::string text = contact.ToJson();
    // Empty text is not written, so a failed conversion can't wipe an existing file.
    if (defaultPath.empty() || text.empty()) return;
    const std::string path = contact.GetFilePath();
    // The record's own file comes first; the default path in the folder serves new records and
    // those whose file can't be written.
    if (!path.empty() && WriteFile(path, text)) return;
    WriteFile(defaultPath, text);
    contact.SetFilePath(defaultPath);
}

// The file goes first. If it can't be deleted, the record stays listed with its secrets and
// monitor layout intact; otherwise the next load could bring back a computer stripped of its
// password.
void ServerContactList::RemoveContact(const std::string& uniqueId) {
    const auto found = contacts_.find(uniqueId);
    if (found == contacts_.end()) return;
    const std::shared_ptr<SerializableContact> contact = found->second;
    const std::string path = contact->GetFilePath();
    if (!path.empty() && !platform::RemoveFile(path)) {
        // Copied at once, because later calls, logging among them, may change errno.
        const int error = errno;
        // Nothing to delete is no failure: the computer was never saved, or
        // its file went some other way.
        if (error != ENOENT) {
            VOPA_LOG_ERROR(log_, "Failed to remove file at: {} errorno {}: {}", path, error,
                           std::generic_category().message(error));
            return;
        }
    }
    contact->DeleteSecureValues();
    EraseContact(uniqueId);
    monitorLayouts_.Delete(uniqueId);
}

// Takes the record out of memory and the index only; its file and secrets stay. RemoveContact is
// the one that deletes those.
void ServerContactList::EraseContact(const std::string& uniqueId) {
    const auto found = contacts_.find(uniqueId);
    if (found == contacts_.end()) return;
    Unindex(uniqueId);
    // Read before the erase, which may destroy the record, because listeners still need the name.
    const std::string displayName = found->second->GetDisplayName();
    contacts_.erase(found);
    ContactsRemoved(std::vector<RemovedContact>{{uniqueId, displayName}});
}

// Reads a record without listing it. Unlike LoadContacts, it gives the reader a way to ask whether
// an id is already in use.
std::shared_ptr<SerializableContact> ServerContactList::OpenContactFile(const std::string& path) const {
    return ReadContactFile(path, [this](const std::string& uniqueId) { return IsUniqueIdTaken(uniqueId); });
}

std::shared_ptr<ServerContact> ServerContactList::GetServerContact(const std::string& uniqueId) const {
    const auto found = contacts_.find(uniqueId);
    if (found == contacts_.end() || !IsComputer(*found->second)) return nullptr;
    return std::dynamic_pointer_cast<ServerContact>(found->second);
}

std::vector<std::shared_ptr<ServerContact>> ServerContactList::FindBySorvelId(const std::string& sorvelId,
                                                                              int32_t protocol) const {
    std::vector<std::shared_ptr<ServerContact>> found;
    // The unknown protocol (3) acts as a wildcard here: it matches computers of each protocol,
    // while codes such as -1 or 4 find nothing.
    if (protocol < protocol_type::kRdp || protocol > protocol_type::kUnknown) return found;
    for (const auto& computer : GetAllServerContacts()) {
        if (computer->GetString(keys::kSorvelId) != sorvelId) continue;
        if (protocol == protocol_type::kUnknown || computer->GetInt(keys::kProtocolTypeCode) == protocol) {
            found.push_back(computer);
        }
    }
    return found;
}

std::vector<std::shared_ptr<ServerContact>> ServerContactList::FindByDisplayName(const std::string& name) const {
    std::vector<std::shared_ptr<ServerContact>> found;
    for (const std::string& uniqueId : index_.FindByName(name)) {
        if (auto computer = GetServerContact(uniqueId)) found.push_back(std::move(computer));
    }
    return found;
}

std::vector<std::shared_ptr<ServerContact>> ServerContactList::GetAllServerContacts() const {
    std::vector<std::shared_ptr<ServerContact>> computers;
    for (const auto& [uniqueId, contact] : contacts_) {
        if (auto computer = GetServerContact(uniqueId)) computers.push_back(std::move(computer));
    }
    return computers;
}

// The record need not be listed, as its current values are passed to the index rather than its id.
std::string ServerContactList::GetDisplayNameFor(const std::shared_ptr<SerializableContact>& contact) const {
    if (!contact) return {};
    const IndexEntry entry = IndexEntryOf(*contact);
    return index_.DisplayNameFor(entry.displayName, entry.sorvelId, entry.protocol);
}

// Indexing, change detection and name lookup all build their values here, so they compare the same
// three fields.
ServerContactList::IndexEntry ServerContactList::IndexEntryOf(const SerializableContact& contact) {
    return {contact.GetDisplayName(), contact.GetString(keys::kSorvelId), GetProtocolType(contact)};
}

bool ServerContactList::IsThisMachine(const SerializableContact& contact) const {
    const std::string sorvelId = contact.GetString(keys::kSorvelId);
    // The empty check keeps a computer without an id from matching when this machine has none
    // either.
    return !sorvelId.empty() && sorvelId == localSorvelId_();
}

bool ServerContactList::Holds(const std::string& uniqueId, const std::weak_ptr<SerializableContact>& contact) const {
    const auto found = contacts_.find(uniqueId);
    // Compares the object, not just the id. An expired record locks to null and so doesn't match a
    // listed one.
    return found != contacts_.end() && found->second == contact.lock();
}

void ServerContactList::Index(const std::string& uniqueId, const SerializableContact& contact) {
    IndexEntry entry = IndexEntryOf(contact);
    index_.Add(uniqueId, entry.displayName, entry.sorvelId, entry.protocol);
    indexed_[uniqueId] = std::move(entry);
}

void ServerContactList::Unindex(const std::string& uniqueId) {
    const auto found = indexed_.find(uniqueId);
    if (found == indexed_.end()) return;
    const IndexEntry& entry = found->second;
    // Must come before the erase below, since entry refers into indexed_.
    index_.Remove(uniqueId, entry.displayName, entry.sorvelId, entry.protocol);
    indexed_.erase(found);
}

void ServerContactList::Reindex(const std::string& uniqueId) {
    // at() throws for an unlisted id; the change handler calls this only after Holds has confirmed
    // the record.
    const SerializableContact& contact = *contacts_.at(uniqueId);
    const auto found = indexed_.find(uniqueId);
    // DidChange reports other properties too, and a change that leaves name, id and protocol alone
    // needs no index work.
    if (found != indexed_.end() && found->second == IndexEntryOf(contact)) return;
    Unindex(uniqueId);
    if (IsComputer(contact)) Index(uniqueId, contact);
}

std::string ServerContactList::ContactFilePath(const std::string& fileName) const {
    // An empty result tells SaveContact there is nowhere to write.
    if (folder_.empty() || fileName.empty()) return {};
    return PathJoin(folder_, fileName);
}

bool ServerContactList::WriteFile(const std::string& path, const std::string& text) const {
    if (WriteContactFile(path, text) != 0) {
        VOPA_LOG_ERROR(log_, "Failed to open file: {}", path);
        return false;
    }
    // The text holds no secrets: those are in the secure storage.
    VOPA_LOG_TRACE(log_, "File Path is {}", path);
    VOPA_LOG_TRACE(log_, "JSON is:\n{}", text);
    return true;
}

bool ServerContactList::IsUniqueIdTaken(const std::string& uniqueId) const {
    // Secure storage names secrets by the folded id, so ids that fold alike
    // (other letter case, or invalid UTF-8 read as U+FFFD) share them.
    const std::string folded = platform::FoldRegistryName(uniqueId);
    const bool listed = std::any_of(contacts_.begin(), contacts_.end(), [&](const auto& entry) {
        return platform::FoldRegistryName(entry.first) == folded;
    });
    // Stored secrets count even when no listed record has the id; otherwise a newly opened record
    // could pick up another one's password. The stores are read only if the list has no match.
    return listed || HasStoredSecrets(uniqueId);
}

}  // namespace vopa
