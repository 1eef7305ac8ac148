#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/signals/signal.h"
#include "contacts/property_table.h"
#include "contacts/contact_secret_stores.h"
#include "store/secure_storage.h"

namespace vopa {

// A contact record: named, typed properties with defaults. Keys ignore
// letter case everywhere. Listeners hear about every change before and
// after it happens; secret properties (user name, password, domain) are
// kept apart and written through to secure storage. The record knows
// nothing of files or screens. It takes no lock: use it from one thread.
class SerializableContact {
public:
    enum class ValueType : int32_t {
        Bool = 1,
        Int = 2,
        Double = 3,
        String = 4,
        StringList = 5,
        SecureString = 6,
    };

    // One property: a value of its type alone, so that a record of many
    // properties stays small. Reading it as another type gives that type's
    // default.
    class Value {
    public:
        Value() = default;
        Value(ValueType type, bool persist);

        bool boolValue() const { return Read<bool>(ValueType::Bool); }
        int32_t intValue() const { return Read<int32_t>(ValueType::Int); }
        double doubleValue() const { return Read<double>(ValueType::Double); }
        const std::string& stringValue() const { return Read<std::string>(ValueType::String); }
        const std::vector<std::string>& stringListValue() const {
            return Read<std::vector<std::string>>(ValueType::StringList);
        }
        const std::string& secureStringValue() const { return Read<std::string>(ValueType::SecureString); }

        // The value of the property's type: bool, int32_t, double, std::string
        // (for both string types) or the list of strings.
        template <typename T>
        T& Slot() {
            return std::get<T>(slot_);
        }

    private:
        template <typename T>
        const T& Read(ValueType wanted) const {
            static const T kDefault{};
            return type == wanted ? std::get<T>(slot_) : kDefault;
        }

        std::variant<std::string, bool, int32_t, double, std::vector<std::string>> slot_;

    public:
        // Both set once, when the property is added.
        ValueType type = ValueType::String;
        // Part of the stored form: the file for types Bool to StringList,
        // secure storage for SecureString. Off: lives in memory only.
        bool persist = false;
    };

    using PropertyMap = PropertyTable<Value>;

    enum class SetFromStringResult {
        Stored,               // handed to the property's setter, changed or not
        NoSuchKey,
        NotSettableFromText,  // a string list
        NotANumber,           // no digits where a number property needs them
        NumberOutOfRange,
        StorageFailed,        // a secret was not stored: storage failed, or the record has no UniqueId
    };

    // What GetInt and GetDouble return for an absent key or one of another type.
    static constexpr int32_t kMissingInt = INT32_MIN;
    static constexpr double kMissingDouble = -2147483648.0;

    // The registry subkeys (under the current user's hive) of the secrets,
    // and where older installations kept them.
    static constexpr char kSecureStorageKey[] = "Software\\Vopa Desktop\\Client\\Secure";
    static constexpr char kLegacySecureStorageKey[] = "Vopa Desktop\\Client";

    // A fresh UniqueId and the base properties, with the storages of the
    // current user's secrets.
    SerializableContact();
    // The same under that UniqueId.
    explicit SerializableContact(std::string_view uniqueId);
    SerializableContact(const SerializableContact&) = delete;
    SerializableContact& operator=(const SerializableContact&) = delete;

    // A fresh UniqueId: a random UUID in lower case.
    static std::string NewUniqueId();

    virtual std::string GetConnectDisplayName() const;
    // Leaves the record's file and secrets where they are.
    virtual ~SerializableContact();
    virtual bool SetUniqueId(std::string_view id);
    virtual std::string GetUniqueId() const;
    virtual bool SetTypeCode(int32_t code);
    // 1 to 4 as stored, otherwise 0.
    virtual int32_t GetTypeCode() const;
    // Keeps the current name as "OldDisplayName" first.
    virtual bool SetDisplayName(std::string_view name);
    virtual std::string GetDisplayName() const;
    // The display name follows as long as the user has not renamed the record.
    virtual bool SetConnectDisplayName(std::string_view name);
    virtual std::string GetUsername() const;
    // The secure setters write through; false when storage failed, and then
    // the record is unchanged.
    virtual bool SetUsername(std::string_view name);
    virtual std::string GetPassword() const;
    virtual bool SetPassword(std::string_view password);
    virtual std::string GetPasswordNonPersisted() const;
    virtual bool SetPasswordNonPersisted(std::string_view password);
    virtual std::string GetFilePath() const;
    virtual bool SetFilePath(std::string_view path);
    virtual std::string GetTcpHostName() const;
    virtual bool SetTcpHostName(std::string_view host);
    virtual int32_t GetTcpPort() const;
    virtual bool SetTcpPort(uint16_t port);
    virtual std::string GetDomain() const;
    virtual bool SetDomain(std::string_view domain);
    // The domain is empty or exactly ".".
    virtual bool HasNoDomain() const;
    // The run-only password when there is one, else the stored one.
    virtual std::string GetEffectivePassword() const;
    // Brings settings written by older versions up to date; nothing to do here.
    virtual void UpgradeSettings();

    // The user name, preceded by the domain and a backslash unless there is
    // no domain.
    std::string GetFullUsername() const;
    // Splits "domain\user" (see SplitDomainUser) and stores both parts.
    // False when either could not be stored; the domain is only written
    // once the user name was.
    bool SetFullUsername(std::string_view fullName);
    // "Icon" without any "/" or "\".
    std::string GetIconName() const;

    bool HasKey(std::string_view key) const;
    bool IsType(std::string_view key, ValueType type) const;

    // Adders do nothing when the key exists already (in any letter case)
    // and raise no signal.
    void AddBool(std::string_view key, bool value, bool persist);
    void AddInt(std::string_view key, int32_t value, bool persist);
    void AddDouble(std::string_view key, double value, bool persist);
    // With `secure` the property is a SecureString.
    void AddString(std::string_view key, std::string_view value, bool secure, bool persist);
    void AddStringList(std::string_view key, std::vector<std::string> list, bool persist);

    // Setters return false, change nothing and stay silent when the key is
    // absent, of another type, or already holds the value. Otherwise they
    // raise WillChange, store, raise DidChange and return true. The signals
    // carry the key as the caller spelled it.
    bool SetBool(std::string_view key, bool value);
    bool SetInt(std::string_view key, int32_t value);
    // Differences of 0.0001 or less do not count; a NaN is never stored.
    bool SetDouble(std::string_view key, double value);
    bool SetString(std::string_view key, std::string_view value);
    bool SetStringList(std::string_view key, const std::vector<std::string>& list);
    // Always signals, even for the same secret again. With `writeThrough` a
    // non-empty value is written to secure storage and an empty one removes
    // the stored value; when that fails, the failure is logged and nothing
    // changes. False too for a key that is no SecureString, or while the
    // record has no UniqueId.
    bool SetSecureString(std::string_view key, std::string_view value, bool writeThrough);

    // Sets a property from text by its type: booleans are true for texts
    // starting with t, y or 1 (any case); numbers are read from the leading
    // part (white space and a sign allowed, the rest ignored) and a bad
    // number leaves the property unchanged. Secrets are written through.
    SetFromStringResult SetFromString(std::string_view key, std::string_view text);

    bool GetBool(std::string_view key) const;
    int32_t GetInt(std::string_view key) const;
    double GetDouble(std::string_view key) const;
    std::string GetString(std::string_view key) const;
    // The in-memory copy; never reads storage.
    std::string GetSecureString(std::string_view key) const;
    std::vector<std::string> GetStringList(std::string_view key) const;

    void NotifyWillChange(std::string_view key);
    void NotifyDidChange(std::string_view key);

    // The name of a secret's value in secure storage: "Vopa Desktop.", the
    // UniqueId, ".", the key as declared. Empty unless the key is a
    // SecureString property and the record has a UniqueId.
    std::string SecureValueName(std::string_view key) const;

    // Deletes every secret of the record from secure storage (its values in
    // the legacy location stay) and empties it in memory, with the change
    // signals of each key.
    void DeleteSecureValues();

    // The computer-file form. Loading loads every property as LoadField
    // does: "UniqueId" first since the secrets' names depend on it, the
    // secrets last; then keeps the members of `object` that no property
    // stands for; a value that is not an object changes nothing.
    void LoadFromJson(Json::Value object);
    // Loads one persisted property: a secret from secure storage, after moving
    // a value left in the legacy location there; any other from the kept
    // members' member of exactly the declared name, when that member has the
    // property's JSON type (else the property keeps its value). Plain values
    // are set without signals, secrets through SetSecureString without
    // write-through. Unknown keys are ignored.
    void LoadField(std::string_view key);
    // Sets member `key` of `object` to a persisted, plain property's value.
    // A secret never enters the file: a member of that name is taken out.
    static void SaveField(std::string_view key, const Value& value, Json::Value& object);
    // The file text: the kept members (those this system does not know
    // among them) with every property saved over them.
    std::string ToJson() const;
    // The name of the record's file, without a folder.
    std::string FileName() const;

    // Every property, in key order, with the key spelled as first added.
    const PropertyMap& Properties() const { return properties_; }
    const Value* FindProperty(std::string_view key) const;

    // The members last read from the record's file that no persisted
    // property or secret stands for (null before), so that members this
    // system does not know survive a rewrite.
    const Json::Value& StoredObject() const { return storedObject_; }
    void SetStoredObject(Json::Value object) { storedObject_ = std::move(object); }

    SecureStorage& Secrets() { return secrets_->current; }
    SecureStorage& LegacySecrets() { return secrets_->legacy; }

protected:
    // A record that starts with a copy of `properties`, every base property
    // among them, under that UniqueId: copying a kind's properties costs
    // less than adding them one by one.
    SerializableContact(std::string_view uniqueId, const PropertyMap& properties);

private:
    Value* MutableProperty(std::string_view key);
    // The property when it exists and has `type`.
    Value* FindTyped(std::string_view key, ValueType type);
    const Value* FindTyped(std::string_view key, ValueType type) const;
    // The new property, or null when the key exists already.
    Value* Add(std::string_view key, ValueType type, bool persist);
    // Signals around storing `value` as the property's value.
    template <typename T>
    void Change(std::string_view key, T value);
    bool WriteThrough(const std::string& name, std::string_view value);
    void LoadPlainField(const Json::Value* member, Value& property);
    // Moves the secrets of those keys out of the legacy location, then reads them.
    void LoadSecrets(std::span<const std::string_view> secretKeys);

    // Declared in this order so that destruction releases the signals
    // first, then the storages, the stored object and the properties.
    PropertyMap properties_;
    Json::Value storedObject_;
    const std::shared_ptr<ContactSecretStores> secrets_ = ContactSecretStores::ForCurrentUser();

public:
    // (UniqueId, key) before and after a property changes; the UniqueId is
    // read at each signal, so a change of it shows the old id, then the new.
    signals::signal<void(const std::string& uniqueId, const std::string& key)> WillChange;
    signals::signal<void(const std::string& uniqueId, const std::string& key)> DidChange;
    // Raised by whoever changed the record and wants it stored.
    signals::signal<void()> SaveRequested;
};

}  // namespace vopa
