/*
 * Keeps a record as a table of typed properties found by key, next to a JSON object with the file
 * members that the table does not save. Plain setters look a property up by key and type, compare,
 * and pass a new value to Change, which signals before and after storing it. Secrets also go to
 * secure storage, under names built from the UniqueId, and stay out of the JSON, so the id must be
 * set before secrets are. LoadFromJson fills the table and takes the saved members out of the
 * object; ToJson joins the two again.
 */
#include "contacts/serializable_contact.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/logging/log.h"
#include "base/strings/string_util.h"
#include "base/strings/uuid.h"
#include "contacts/contact_file_name.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/domain_user.h"
#include "contacts/json_members.h"
#include "contacts/legacy_secret.h"
#include "contacts/styled_json_writer.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

const std::shared_ptr<LogComponent>& ContactLog() {
    // Looked up at the first call and then kept, so it does not depend on the order in which
    // static objects are initialized.
    static const auto log = Logger::Instance()->GetComponent("contact");
    return log;
}

// Where a number starts in `text`: after white space (as the C locale has
// it) and a plus sign, which from_chars does not take. Npos when a plus is
// followed by a second sign.
std::size_t NumberStart(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    // Empty or blank text gives an empty range, which from_chars reports as an invalid argument,
    // so the caller ends with NotANumber.
    if (start == std::string_view::npos) return text.size();
    if (text[start] == '+') {
        ++start;
        // Without this check "+-5" would lose its plus and be read as -5.
        if (start < text.size() && (text[start] == '-' || text[start] == '+')) return std::string_view::npos;
    }
    return start;
}

// The number at the front of `text`, the rest ignored; locale-independent,
// so a decimal point is always ".".
template <typename Number>
SerializableContact::SetFromStringResult ParseLeadingNumber(std::string_view text, Number* out) {
    using Result = SerializableContact::SetFromStringResult;
    const std::size_t start = NumberStart(text);
    if (start == std::string_view::npos) return Result::NotANumber;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    std::from_chars_result parsed;
    if constexpr (std::is_floating_point_v<Number>) {
        // Takes forms such as "2.5" and "1e3". It also accepts "nan", which SetDouble then treats
        // as no change.
        parsed = std::from_chars(first, last, *out, std::chars_format::general);
    } else {
        // Reading stops at the first character that does not fit, so "22abc" gives 22, while
        // "99999999999" is out of range for 32 bits.
        parsed = std::from_chars(first, last, *out, 10);
    }
    // In both error cases from_chars leaves *out as it was, so callers may use the number only
    // after Stored.
    if (parsed.ec == std::errc::invalid_argument) return Result::NotANumber;
    if (parsed.ec == std::errc::result_out_of_range) return Result::NumberOutOfRange;
    return Result::Stored;
}

// Only the first character counts: "true", "Yes" and "10" are true, while "on", "0" and the empty
// text are false. Unlike numbers, leading white space is not skipped, so " true" is false.
bool BoolFromText(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case 't':
        case 'T':
        case 'y':
        case 'Y':
        case '1':
            return true;
        default:
            return false;
    }
}

}  // namespace

SerializableContact::SerializableContact() : SerializableContact(NewUniqueId()) {}

SerializableContact::SerializableContact(std::string_view uniqueId) {
    // The two flags at the end of AddString are secure and persist. The user name, password and
    // domain have both, which sends them to secure storage. The old display name, the
    // non-persisted password and the path have neither, so they live in memory only.
    AddString(keys::kUniqueId, uniqueId, false, true);
    AddInt(keys::kTypeCode, 0, true);
    AddString(keys::kOldDisplayName, "", false, false);
    AddString(keys::kDisplayName, "", false, true);
    AddString(keys::kConnectDisplayName, "", false, true);
    AddString(keys::kUsername, "", true, true);
    AddString(keys::kPassword, "", true, true);
    AddString(keys::kPasswordNonPersisted, "", false, false);
    AddString(keys::kPathNonPersisted, "", false, false);
    AddString(keys::kTcpHostName, "", false, true);
    AddInt(keys::kTcpPort, 0, true);
    AddString(keys::kDomain, "", true, true);
    AddInt(keys::kSettingsUpgrade, 0, true);
}

// The slot has to hold the type that belongs to `type` from the start, because the Add methods
// assign straight into Slot<T>(). The two string kinds set nothing here and rely on slot_ starting
// out as a string.
SerializableContact::Value::Value(ValueType type, bool persist) : type(type), persist(persist) {
    switch (type) {
        case ValueType::Bool:
            slot_ = false;
            break;
        case ValueType::Int:
            slot_ = int32_t{0};
            break;
        case ValueType::Double:
            slot_ = 0.0;
            break;
        case ValueType::String:
        case ValueType::SecureString:
            break;
        case ValueType::StringList:
            slot_ = std::vector<std::string>();
            break;
    }
}

SerializableContact::SerializableContact(std::string_view uniqueId, const PropertyMap& properties)
    : properties_(properties) {
    // The lookup is not checked: the given table must contain UniqueId as a string property, as
    // one filled by the constructor above does. The id is written directly, without signals, since
    // nobody can listen to a record under construction.
    properties_.find(keys::kUniqueId)->second.Slot<std::string>() = uniqueId;
}

SerializableContact::~SerializableContact() = default;

std::string SerializableContact::NewUniqueId() { return UuidToString(Uuid::Generate()); }

std::string SerializableContact::GetConnectDisplayName() const { return GetString(keys::kConnectDisplayName); }

bool SerializableContact::SetUniqueId(std::string_view id) { return SetString(keys::kUniqueId, id); }

std::string SerializableContact::GetUniqueId() const { return GetString(keys::kUniqueId); }

bool SerializableContact::SetTypeCode(int32_t code) { return SetInt(keys::kTypeCode, code); }

// A stored code outside 1 to 4 reads as 0, and so does a missing property if kMissingInt lies
// outside that range. The property itself keeps the raw number, which is also what ToJson writes.
int32_t SerializableContact::GetTypeCode() const {
    const int32_t code = GetInt(keys::kTypeCode);
    return code >= 1 && code <= 4 ? code : 0;
}

bool SerializableContact::SetDisplayName(std::string_view name) {
    // Has to come before the new name is set, or the old one would be lost. It also runs when the
    // name does not change, after which both properties hold the same text.
    SetString(keys::kOldDisplayName, GetDisplayName());
    return SetString(keys::kDisplayName, name);
}

std::string SerializableContact::GetDisplayName() const { return GetString(keys::kDisplayName); }

bool SerializableContact::SetConnectDisplayName(std::string_view name) {
    // The display name follows the connect name for as long as the two are equal. With both at
    // "srv", setting "srv2" changes both; with a display name of "Lab" only the connect name
    // changes. Both start out empty, so the first connect name becomes the display name too. The
    // comparison must precede the store below.
    if (GetConnectDisplayName() == GetDisplayName()) SetDisplayName(name);
    return SetString(keys::kConnectDisplayName, name);
}

std::string SerializableContact::GetUsername() const { return GetSecureString(keys::kUsername); }

bool SerializableContact::SetUsername(std::string_view name) { return SetSecureString(keys::kUsername, name, true); }

std::string SerializableContact::GetPassword() const { return GetSecureString(keys::kPassword); }

bool SerializableContact::SetPassword(std::string_view password) {
    return SetSecureString(keys::kPassword, password, true);
}

std::string SerializableContact::GetPasswordNonPersisted() const { return GetString(keys::kPasswordNonPersisted); }

bool SerializableContact::SetPasswordNonPersisted(std::string_view password) {
    return SetString(keys::kPasswordNonPersisted, password);
}

std::string SerializableContact::GetFilePath() const { return GetString(keys::kPathNonPersisted); }

bool SerializableContact::SetFilePath(std::string_view path) { return SetString(keys::kPathNonPersisted, path); }

std::string SerializableContact::GetTcpHostName() const { return GetString(keys::kTcpHostName); }

bool SerializableContact::SetTcpHostName(std::string_view host) { return SetString(keys::kTcpHostName, host); }

// Not limited to what SetTcpPort accepts: a file can hold any 32-bit number, and a -1 there comes
// back as -1.
int32_t SerializableContact::GetTcpPort() const { return GetInt(keys::kTcpPort); }

bool SerializableContact::SetTcpPort(uint16_t port) { return SetInt(keys::kTcpPort, port); }

std::string SerializableContact::GetDomain() const { return GetSecureString(keys::kDomain); }

bool SerializableContact::SetDomain(std::string_view domain) { return SetSecureString(keys::kDomain, domain, true); }

bool SerializableContact::HasNoDomain() const {
    const std::string domain = GetDomain();
    // In Windows account names a "." stands for the local computer, not for a domain.
    return domain.empty() || domain == ".";
}

std::string SerializableContact::GetEffectivePassword() const {
    std::string password = GetPasswordNonPersisted();
    // An empty non-persisted password counts as not given, so it cannot be used to override a
    // saved password with an empty one.
    return password.empty() ? GetPassword() : password;
}

void SerializableContact::UpgradeSettings() {}

std::string SerializableContact::GetFullUsername() const {
    // "CORP" and "bob" give "CORP\bob"; with a domain of "." or none the result is just "bob".
    return HasNoDomain() ? GetUsername() : GetDomain() + "\\" + GetUsername();
}

bool SerializableContact::SetFullUsername(std::string_view fullName) {
    const DomainUser parts = SplitDomainUser(fullName);
    // SetSecureString returns true for an unchanged value as well, so a false here means failure
    // and not "same as before". When the user name cannot be stored, the domain is not attempted.
    return SetUsername(parts.user) && SetDomain(parts.domain);
}

std::string SerializableContact::GetIconName() const {
    // Both kinds of slash are removed, so "a/b\c" becomes "abc" and the result holds no path
    // separator. The constructors here add no icon property; a record without one gets an empty
    // name.
    return ReplaceAll(ReplaceAll(GetString(keys::kIcon), "/", ""), "\\", "");
}

bool SerializableContact::HasKey(std::string_view key) const { return FindProperty(key) != nullptr; }

bool SerializableContact::IsType(std::string_view key, ValueType type) const {
    return FindTyped(key, type) != nullptr;
}

void SerializableContact::AddBool(std::string_view key, bool value, bool persist) {
    if (Value* added = Add(key, ValueType::Bool, persist)) added->Slot<bool>() = value;
}

void SerializableContact::AddInt(std::string_view key, int32_t value, bool persist) {
    if (Value* added = Add(key, ValueType::Int, persist)) added->Slot<int32_t>() = value;
}

void SerializableContact::AddDouble(std::string_view key, double value, bool persist) {
    if (Value* added = Add(key, ValueType::Double, persist)) added->Slot<double>() = value;
}

void SerializableContact::AddString(std::string_view key, std::string_view value, bool secure, bool persist) {
    Value* added = Add(key, secure ? ValueType::SecureString : ValueType::String, persist);
    if (added != nullptr) added->Slot<std::string>() = value;
}

void SerializableContact::AddStringList(std::string_view key, std::vector<std::string> list, bool persist) {
    if (Value* added = Add(key, ValueType::StringList, persist)) added->Slot<std::vector<std::string>>() = std::move(list);
}

// False means that nothing happened and no signal was sent: the key is unknown, has another type,
// or already holds the value. SetInt, SetDouble, SetString and SetStringList follow the same rule.
bool SerializableContact::SetBool(std::string_view key, bool value) {
    Value* property = FindTyped(key, ValueType::Bool);
    if (property == nullptr || property->boolValue() == value) return false;
    Change(key, value);
    return true;
}

bool SerializableContact::SetInt(std::string_view key, int32_t value) {
    Value* property = FindTyped(key, ValueType::Int);
    if (property == nullptr || property->intValue() == value) return false;
    Change(key, value);
    return true;
}

// Differences of up to 0.0001 count as no change. With 29.97 stored, 29.97005 is dropped, while
// 29.971 is stored.
bool SerializableContact::SetDouble(std::string_view key, double value) {
    Value* property = FindTyped(key, ValueType::Double);
    // Written as "not greater" so that a NaN, which compares false, counts as unchanged.
    if (property == nullptr || !(std::fabs(value - property->doubleValue()) > 0.0001)) return false;
    Change(key, value);
    return true;
}

bool SerializableContact::SetString(std::string_view key, std::string_view value) {
    Value* property = FindTyped(key, ValueType::String);
    if (property == nullptr || property->stringValue() == value) return false;
    // The copy is made before Change signals, so a `value` that views text owned by a listener or
    // by this record may go stale during the signals without harm.
    Change(key, std::string(value));
    return true;
}

bool SerializableContact::SetStringList(std::string_view key, const std::vector<std::string>& list) {
    Value* property = FindTyped(key, ValueType::StringList);
    if (property == nullptr || property->stringListValue() == list) return false;
    Change(key, list);
    return true;
}

// Unlike the plain setters this one does not compare, so setting the same secret again still
// writes, signals and returns true. It fails for a key that is not a secret, for a record without
// an id to build the name from, and when storage refuses the value.
bool SerializableContact::SetSecureString(std::string_view key, std::string_view value, bool writeThrough) {
    Value* property = FindTyped(key, ValueType::SecureString);
    const std::string name = SecureValueName(key);
    if (property == nullptr || name.empty()) return false;
    // Storage comes first: when it fails, memory keeps the old value and no listener hears of a
    // change. Callers pass writeThrough as false when the value has just come from storage.
    if (writeThrough && !WriteThrough(name, value)) return false;
    Change(key, std::string(value));
    return true;
}

SerializableContact::SetFromStringResult SerializableContact::SetFromString(std::string_view key,
                                                                            std::string_view text) {
    const Value* property = FindProperty(key);
    if (property == nullptr) return SetFromStringResult::NoSuchKey;
    switch (property->type) {
        case ValueType::Bool:
            // The result is ignored on purpose: false would only mean that the property already
            // had this value, which still counts as Stored. The same holds for the int, double and
            // string cases.
            SetBool(key, BoolFromText(text));
            return SetFromStringResult::Stored;
        case ValueType::Int: {
            int32_t number = 0;
            const auto parsed = ParseLeadingNumber(text, &number);
            if (parsed == SetFromStringResult::Stored) SetInt(key, number);
            return parsed;
        }
        case ValueType::Double: {
            double number = 0.0;
            const auto parsed = ParseLeadingNumber(text, &number);
            if (parsed == SetFromStringResult::Stored) SetDouble(key, number);
            return parsed;
        }
        case ValueType::String:
            SetString(key, text);
            return SetFromStringResult::Stored;
        case ValueType::SecureString:
            // Here false is a real failure, because SetSecureString does not report an unchanged
            // value that way.
            return SetSecureString(key, text, true) ? SetFromStringResult::Stored
                                                    : SetFromStringResult::StorageFailed;
        // A list has no text form here, so it shares the result after the switch.
        case ValueType::StringList:
            break;
    }
    return SetFromStringResult::NotSettableFromText;
}

// The getters do not fail. A key that is unknown or has another type gives false, kMissingInt,
// kMissingDouble, or an empty string or list. A missing bool thus looks like a false one; HasKey
// and IsType tell them apart.
bool SerializableContact::GetBool(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::Bool);
    return property != nullptr && property->boolValue();
}

int32_t SerializableContact::GetInt(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::Int);
    return property != nullptr ? property->intValue() : kMissingInt;
}

double SerializableContact::GetDouble(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::Double);
    return property != nullptr ? property->doubleValue() : kMissingDouble;
}

std::string SerializableContact::GetString(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::String);
    return property != nullptr ? property->stringValue() : std::string();
}

std::string SerializableContact::GetSecureString(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::SecureString);
    return property != nullptr ? property->secureStringValue() : std::string();
}

std::vector<std::string> SerializableContact::GetStringList(std::string_view key) const {
    const Value* property = FindTyped(key, ValueType::StringList);
    return property != nullptr ? property->stringListValue() : std::vector<std::string>();
}

// Checked first: a record is mostly changed while it is read, before anyone listens.
void SerializableContact::NotifyWillChange(std::string_view key) {
    if (WillChange.has_targets()) WillChange(GetUniqueId(), std::string(key));
}

// The id is read at the moment of each signal. When the UniqueId itself changes, listeners get the
// old id with WillChange and the new one with DidChange.
void SerializableContact::NotifyDidChange(std::string_view key) {
    if (DidChange.has_targets()) DidChange(GetUniqueId(), std::string(key));
}

std::string SerializableContact::SecureValueName(std::string_view key) const {
    const auto found = properties_.find(key);
    if (found == properties_.end() || found->second.type != ValueType::SecureString) return {};
    // The name contains the current id, so a secret written before the id changes stays behind
    // under the old name. Callers take an empty name as a sign to leave storage alone.
    return ContactSecretValueName(GetUniqueId(), found->first);
}

void SerializableContact::DeleteSecureValues() {
    // Listeners of the changes may add properties, which moves the table's entries.
    std::vector<std::string> secretKeys;
    for (const auto& [key, value] : properties_) {
        if (value.type == ValueType::SecureString) secretKeys.emplace_back(key);
    }
    // An empty value written through removes the stored one. If a removal fails, that secret stays
    // in memory too, and the loop goes on with the next key.
    for (const std::string& key : secretKeys) SetSecureString(key, "", true);
}

// Plain values go into their slots without signals. A member that is absent or has the wrong JSON
// type leaves the property at its earlier value, so the defaults of the record's class survive. A
// value that is not an object changes nothing.
void SerializableContact::LoadFromJson(Json::Value object) {
    if (!object.isObject()) return;
    storedObject_ = std::move(object);
    LoadField(keys::kUniqueId);
    // The secrets last, together: each storage is read once for all of them.
    std::vector<std::string_view> secretKeys;
    MemberCursor members(storedObject_);
    for (auto& [key, value] : properties_) {
        if (!value.persist) continue;
        if (value.type == ValueType::SecureString) {
            secretKeys.push_back(key);
        } else {
            LoadPlainField(members.Find(key), value);
        }
    }
    // By now the file's UniqueId, if it has a usable one, is in place, and the names of the
    // secrets are built from it.
    LoadSecrets(secretKeys);
    // ToJson writes these members from the properties: each value is kept once.
    for (const auto& [key, value] : properties_) {
        // A secret's member goes whether or not the property is persisted, so clear text from a
        // file is not kept in memory here. The member of a plain property that is not persisted
        // stays, and ToJson writes it back as it was read.
        if (value.persist || value.type == ValueType::SecureString) {
            storedObject_.removeMember(key.data(), key.data() + key.size(), nullptr);
        }
    }
}

void SerializableContact::LoadField(std::string_view key) {
    const auto found = properties_.find(key);
    // A property that is not persisted ignores a member of its name, even if the object has one.
    if (found == properties_.end() || !found->second.persist) return;
    if (found->second.type == ValueType::SecureString) {
        const std::string_view secretKey = found->first;
        LoadSecrets({&secretKey, 1});
    } else {
        LoadPlainField(FindMember(storedObject_, found->first), found->second);
    }
}

// An empty result from a reader means no fitting member, and the property then keeps what it has.
// A "TcpPort" written as the string "3389", for example, leaves the port of an SSH host at 22.
void SerializableContact::LoadPlainField(const Json::Value* member, Value& property) {
    switch (property.type) {
        case ValueType::Bool:
            if (const auto read = BoolMember(member)) property.Slot<bool>() = *read;
            break;
        case ValueType::Int:
            if (const auto read = IntMember(member)) property.Slot<int32_t>() = *read;
            break;
        case ValueType::Double:
            if (const auto read = DoubleMember(member)) property.Slot<double>() = *read;
            break;
        case ValueType::String:
            if (auto read = StringMember(member)) property.Slot<std::string>() = std::move(*read);
            break;
        case ValueType::StringList:
            if (auto read = StringListMember(member)) property.Slot<std::vector<std::string>>() = std::move(*read);
            break;
        // A secret's text in the file is never taken over; LoadSecrets is the source for these.
        case ValueType::SecureString:
            break;
    }
}

void SerializableContact::LoadSecrets(std::span<const std::string_view> secretKeys) {
    // Every secret's name starts with this: most records have none stored,
    // which one look at the hive tells.
    const std::string namePrefix = ContactSecretValueName(GetUniqueId(), "");
    // Without an id there is no name to look under, so the record keeps its secrets as they are.
    if (secretKeys.empty() || namePrefix.empty()) return;
    // Both locations are keys of one hive: one look at it serves both.
    const std::shared_ptr<const platform::RegistryHive> hive = secrets_->LoadHive();
    // A hive that cannot be loaded is treated like one without matching names: loading goes on,
    // just without stored secrets.
    if (!hive || (!secrets_->legacy.HoldsNameStartingWithIn(*hive, namePrefix) &&
                  !secrets_->current.HoldsNameStartingWithIn(*hive, namePrefix))) {
        return;
    }
    // The two lists run in parallel: names[i] is the storage name of keysWithNames[i]. The texts
    // read below follow the same index, so a key without a name must be left out of both.
    std::vector<std::string_view> keysWithNames;
    std::vector<std::string> names;
    for (const std::string_view key : secretKeys) {
        std::string name = SecureValueName(key);
        if (name.empty()) continue;
        keysWithNames.push_back(key);
        names.push_back(std::move(name));
    }
    if (names.empty()) return;
    // These views point into `names`, which must not change from here on.
    const std::vector<std::string_view> nameViews(names.begin(), names.end());
    // A legacy value moved is the current one now.
    std::vector<std::optional<std::string>> texts = secrets_->legacy.ReadAllIn(*hive, nameViews);
    MoveLegacySecrets(secrets_->legacy, secrets_->current, nameViews, texts);
    const std::vector<std::optional<std::string>> stored = secrets_->current.ReadAllIn(*hive, nameViews);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // The hive was loaded before the move, so `stored` may still show the value that the move
        // replaced. That is why the legacy text comes first: with "CORP" in the legacy location
        // and "OLD" in the current one, the record gets "CORP".
        const std::optional<std::string>& text = texts[i] ? texts[i] : stored[i];
        // The value came from storage, so it is not written back. Listeners are still signalled,
        // unlike for plain values.
        if (text) SetSecureString(keysWithNames[i], *text, false);
    }
}

void SerializableContact::SaveField(std::string_view key, const Value& value, Json::Value& object) {
    if (value.type == ValueType::SecureString) {
        // An older file may hold a secret in the clear; it goes with this save.
        object.removeMember(key.data(), key.data() + key.size(), nullptr);
        return;
    }
    // The object may hold a member of this name from the file; it is left as it was read.
    if (!value.persist) return;
    // demand() returns the existing member or creates one, so the property's value replaces what
    // the object held. The key is passed as a begin and end pointer because a string_view need not
    // end in a zero byte.
    Json::Value& member = *object.demand(key.data(), key.data() + key.size());
    switch (value.type) {
        case ValueType::Bool:
            member = value.boolValue();
            break;
        case ValueType::Int:
            member = value.intValue();
            break;
        case ValueType::Double:
            member = value.doubleValue();
            break;
        case ValueType::String:
            member = value.stringValue();
            break;
        case ValueType::StringList: {
            // Created as an array so that an empty list is written as [] and not as null.
            Json::Value list(Json::arrayValue);
            for (const std::string& text : value.stringListValue()) list.append(text);
            member = std::move(list);
            break;
        }
        case ValueType::SecureString:
            break;
    }
}

std::string SerializableContact::ToJson() const {
    // Works on a copy, so saving does not alter the record. Before a successful LoadFromJson there
    // may be no stored object, and the text is then built from the properties alone.
    Json::Value object = storedObject_.isObject() ? storedObject_ : Json::Value(Json::objectValue);
    for (const auto& [key, value] : properties_) SaveField(key, value, object);
    return StyledJsonWriter().Write(object);
}

std::string SerializableContact::FileName() const {
    // Computed from the current values at each call, so a new display name can lead to a different
    // file name for the same record.
    return ContactFileName(GetTypeCode(), GetDisplayName(), GetUniqueId());
}

const SerializableContact::Value* SerializableContact::FindProperty(std::string_view key) const {
    const auto found = properties_.find(key);
    return found != properties_.end() ? &found->second : nullptr;
}

SerializableContact::Value* SerializableContact::MutableProperty(std::string_view key) {
    const auto found = properties_.find(key);
    return found != properties_.end() ? &found->second : nullptr;
}

// The setters depend on this type check, because Change picks the slot by its template type alone.
SerializableContact::Value* SerializableContact::FindTyped(std::string_view key, ValueType type) {
    Value* property = MutableProperty(key);
    return property != nullptr && property->type == type ? property : nullptr;
}

const SerializableContact::Value* SerializableContact::FindTyped(std::string_view key, ValueType type) const {
    const Value* property = FindProperty(key);
    return property != nullptr && property->type == type ? property : nullptr;
}

// Null means that the table added no entry, and the Add methods then leave the existing values
// alone. The pointer is good only until the next property is added, since that can move the
// entries.
SerializableContact::Value* SerializableContact::Add(std::string_view key, ValueType type, bool persist) {
    Value* added = properties_.Add(key);
    if (added != nullptr) *added = Value(type, persist);
    return added;
}

// The caller must have made sure that the key exists and that its property holds a T; neither is
// checked here. Listeners of WillChange still read the old value from the record, and those of
// DidChange read the new one.
template <typename T>
void SerializableContact::Change(std::string_view key, T value) {
    NotifyWillChange(key);
    // Found again: a listener may have added properties, which moves them.
    MutableProperty(key)->Slot<T>() = std::move(value);
    NotifyDidChange(key);
}

bool SerializableContact::WriteThrough(const std::string& name, std::string_view value) {
    // An empty secret is removed instead of being stored as empty text, so after the next load an
    // emptied secret and one that was never set look the same.
    const bool stored = value.empty() ? secrets_->current.Remove(name) : secrets_->current.Write(name, value);
    if (!stored) {
        // The message carries the name of the value, never its text.
        VOPA_LOG_ERROR(ContactLog(), "Cannot {} secure value {}", value.empty() ? "remove" : "store", name);
    }
    return stored;
}

}  // namespace vopa
