/*
 * Looks up, stores and deletes one secret in the desktop keyring through libsecret's blocking
 * calls. Each operation builds an OpenService, which takes a process-wide lock, makes the
 * keyring's context the thread's default, and connects to the session bus and the service. The
 * operation then derives a schema and attributes from the item, makes its call and maps the
 * outcome to a KeyringStatus. Failure text travels through ErrorOut into the caller's optional
 * string. Everything is torn down again before the operation returns.
 */
#include "platform/keyring/secret_service.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace vopa::platform {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;

// A GError handed to the libsecret calls, turned into the caller's text.
class ErrorOut {
public:
    explicit ErrorOut(std::string* text) : text_(text) {}
    ErrorOut(const ErrorOut&) = delete;
    ErrorOut& operator=(const ErrorOut&) = delete;
    ~ErrorOut() {
        if (error_ != nullptr) g_error_free(error_);
    }
    GError** get() { return &error_; }
    // Has a side effect: on failure it copies the message to the caller's text, so it must be
    // called while this object still holds the error. A null text is allowed.
    bool failed() {
        if (error_ == nullptr) return false;
        if (text_ != nullptr) *text_ = error_->message;
        return true;
    }

private:
    std::string* text_;
    GError* error_ = nullptr;
};

// Callbacks GLib queues for the session connection (its closing among
// them) run on this context, drained around each call; until they run, a
// closed connection stays GLib's shared one and no new bus is reached.
GMainContext* KeyringContext() {
    // Created once and kept for the life of the process, so callbacks queued during one call can
    // still run at the next.
    static GMainContext* const context = g_main_context_new();
    return context;
}

void DrainPending(GMainContext* context) {
    // FALSE means do not block: this runs what is ready and stops once nothing is.
    while (g_main_context_iteration(context, FALSE)) {
    }
}

// The session bus and the service on it, open for one call. One call at a
// time, on the keyring's own context.
class OpenService {
public:
    explicit OpenService(std::string* error) {
        // Must come before any connection is made, because GLib delivers a connection's signals on
        // the context that is the thread's default at that time. The destructor pops it even when
        // the constructor returns early.
        g_main_context_push_thread_default(KeyringContext());
        DrainPending(KeyringContext());
        // Without an address GLib would start a bus of its own (dbus-launch).
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address == nullptr || *address == '\0') {
            if (error != nullptr) *error = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
            return;
        }
        // Set before connecting, so a bus that has an address but does not answer counts as
        // Unreachable, and only a missing address as NoSessionBus.
        haveBus_ = true;
        ErrorOut busError(error);
        bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.get()));
        if (busError.failed() || !bus_) return;
        // GLib ends the process when the shared session connection closes;
        // a keyring that goes away must not take the program with it.
        g_dbus_connection_set_exit_on_close(G_DBUS_CONNECTION(bus_.get()), FALSE);
        ErrorOut serviceError(error);
        // Opens a new proxy for this call rather than libsecret's shared one, and sets up the
        // session that secrets are transferred over.
        service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                                serviceError.get()));
        if (serviceError.failed()) service_.reset();
    }

    OpenService(const OpenService&) = delete;
    OpenService& operator=(const OpenService&) = delete;
    ~OpenService() {
        // The service goes before the connection it uses. The drain follows so that callbacks
        // queued by the release run while the context is still the thread's default.
        service_.reset();
        bus_.reset();
        DrainPending(KeyringContext());
        g_main_context_pop_thread_default(KeyringContext());
    }

    SecretService* get() const { return SECRET_SERVICE(service_.get()); }
    explicit operator bool() const { return service_ != nullptr; }
    // Meaningful only when the object tests false.
    KeyringStatus failure() const { return haveBus_ ? KeyringStatus::Unreachable : KeyringStatus::NoSessionBus; }

private:
    static std::mutex& CallLock() {
        static std::mutex lock;
        return lock;
    }

    // Declared first, so the lock is taken before the constructor's body runs and let go after the
    // destructor's body and the other members are done. The context is thus never used by two
    // calls at once.
    const std::lock_guard<std::mutex> oneCall_{CallLock()};
    bool haveBus_ = false;
    std::unique_ptr<void, GObjectUnref> bus_;
    std::unique_ptr<void, GObjectUnref> service_;
};

// The schema borrows the item's strings, so the item must outlive it.
SecretSchema SchemaOf(const KeyringItem& item) {
    SecretSchema schema{};
    schema.name = item.schema.c_str();
    // Without flags the schema's name takes part in matching, so items stored under another schema
    // name are not found.
    schema.flags = SECRET_SCHEMA_NONE;
    // The remaining entries are zeroed, and the first null name ends the list.
    schema.attributes[0] = {item.attribute.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

Attributes AttributesOf(const KeyringItem& item) {
    // Created without destroy functions: the table points into the item's strings and frees
    // neither keys nor values. The casts below only satisfy GLib's non-const parameters.
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(item.attribute.c_str()),
                        const_cast<char*>(item.value.c_str()));
    return attributes;
}

}  // namespace

KeyringStatus LookupSecret(const KeyringItem& item, std::string* secret, std::string* error) {
    // Declared first so that it is destroyed last, after the value and the error obtained through
    // it.
    const OpenService service(error);
    if (!service) return service.failure();
    const SecretSchema schema = SchemaOf(item);
    ErrorOut lookupError(error);
    const Value value(
        secret_service_lookup_sync(service.get(), &schema, AttributesOf(item).get(), nullptr, lookupError.get()));
    // A null value can mean an error or no match, so the error has to be checked before NotFound
    // is reported.
    if (lookupError.failed()) return KeyringStatus::Unreachable;
    if (!value) return KeyringStatus::NotFound;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The bytes belong to the value, so they are copied out before it is released. The length
    // keeps embedded null bytes. Unlike the error text, the secret pointer must not be null.
    secret->assign(bytes, length);
    return KeyringStatus::Ok;
}

KeyringStatus StoreSecret(const KeyringItem& item, std::string_view secret, std::string* error) {
    const OpenService service(error);
    if (!service) return service.failure();
    const SecretSchema schema = SchemaOf(item);
    // The size is passed explicitly because the view need not end in a null byte.
    const Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream"));
    ErrorOut storeError(error);
    // An item in the default collection with the same attributes is updated, so storing twice
    // replaces the secret.
    const bool stored = secret_service_store_sync(service.get(), &schema, AttributesOf(item).get(),
                                                  SECRET_COLLECTION_DEFAULT, item.label.c_str(), value.get(), nullptr,
                                                  storeError.get());
    if (storeError.failed() || !stored) return KeyringStatus::Unreachable;
    return KeyringStatus::Ok;
}

KeyringStatus DeleteSecret(const KeyringItem& item, std::string* error) {
    const OpenService service(error);
    if (!service) return service.failure();
    const SecretSchema schema = SchemaOf(item);
    ErrorOut clearError(error);
    const bool cleared =
        secret_service_clear_sync(service.get(), &schema, AttributesOf(item).get(), nullptr, clearError.get());
    if (clearError.failed()) return KeyringStatus::Unreachable;
    // False without an error means that nothing matched.
    return cleared ? KeyringStatus::Ok : KeyringStatus::NotFound;
}

}  // namespace vopa::platform
