/*
 * Keeps secret texts as protected blobs in the registry store. Write protects a text and hands the
 * blob to the key; Read and ReadAllIn fetch values and pass them through Unprotect, which also
 * tries a copy in the default settings. Open sets both the key and the protection, so it has to
 * come first: without a key, reads find nothing and changes return false. Results are plain
 * success or absence, and the reasons for protection failures go to the log.
 */
#include "store/secure_storage.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "base/logging/log.h"

namespace vopa {
namespace {

// The component is looked up once, on first use; the static keeps the returned reference valid.
const std::shared_ptr<LogComponent>& SecureStorageLog() {
    static const auto log = Logger::Instance()->GetComponent("securestorage");
    return log;
}

// Older versions kept secure values in the application's default settings.
std::string LegacySettingsValue(std::string_view name) {
    const QSettings settings;
    // The name's length is passed along because a string_view need not end in a zero. A missing
    // entry gives an empty string, which the caller tries like any other blob.
    const QByteArray bytes =
        settings.value(QString::fromUtf8(name.data(), static_cast<int>(name.size()))).toByteArray();
    return bytes.toStdString();
}

}  // namespace

SecureStorage::~SecureStorage() = default;

void SecureStorage::Open(std::string_view subKey) {
    key_.Create(platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser), subKey);
    protection_ = platform::DataProtection::ForCurrentUser();
}

bool SecureStorage::Write(std::string_view name, std::string_view text) {
    // Without a zero byte, find gives npos and substr keeps the whole text; "ab\0cd" becomes "ab".
    const std::string_view plain = text.substr(0, text.find('\0'));
    std::string blob;
    // Runs before the key is touched, so a failure here leaves the stored value as it was.
    const auto protectedResult = protection_.Protect(plain, &blob);
    if (protectedResult != platform::DataProtectionResult::Ok) {
        VOPA_LOG_ERROR(SecureStorageLog(), "CryptProtectData failed: {}", static_cast<int>(protectedResult));
        return false;
    }
    return key_.key() != nullptr &&
           key_.key()->SetValue(name, platform::RegistryValue::Binary(blob)) == platform::RegistryResult::Ok;
}

bool SecureStorage::Read(std::string_view name, std::string* out) const {
    platform::RegistryValue value;
    // The steps stop at the first failure, and only a successful Unprotect assigns `out`.
    return key_.key() != nullptr && key_.key()->QueryValue(name, &value) == platform::RegistryResult::Ok &&
           Unprotect(name, value, out);
}

std::shared_ptr<const platform::RegistryHive> SecureStorage::LoadHive() const {
    std::shared_ptr<const platform::RegistryHive> hive;
    if (key_.key() == nullptr || key_.key()->LoadHive(&hive) != platform::RegistryResult::Ok) return nullptr;
    return hive;
}

std::vector<std::optional<std::string>> SecureStorage::ReadAllIn(const platform::RegistryHive& hive,
                                                                 std::span<const std::string_view> names) const {
    // Sized first, so that even the early return gives one entry per name.
    std::vector<std::optional<std::string>> texts(names.size());
    if (key_.key() == nullptr) return texts;
    std::vector<std::optional<platform::RegistryValue>> values;
    key_.key()->QueryValuesIn(hive, names, &values);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string text;
        if (values[i] && Unprotect(names[i], *values[i], &text)) texts[i] = std::move(text);
    }
    return texts;
}

bool SecureStorage::HoldsNameStartingWithIn(const platform::RegistryHive& hive, std::string_view prefix) const {
    return key_.key() != nullptr && key_.key()->HasValueStartingWithIn(hive, prefix);
}

bool SecureStorage::Unprotect(std::string_view name, const platform::RegistryValue& value, std::string* out) const {
    // Another type counts as absent and is not logged, unlike a blob that fails to unprotect.
    if (value.type != platform::RegistryValueType::Binary) return false;
    std::string plain;
    auto result = protection_.Unprotect(value.data, &plain);
    if (result != platform::DataProtectionResult::Ok) {
        // Reached only when the hive holds a value that cannot be read, not when the name is
        // missing. A success here is not written back, so the next read takes the same way.
        result = protection_.Unprotect(LegacySettingsValue(name), &plain);
    }
    if (result != platform::DataProtectionResult::Ok) {
        // One line for both attempts, with the result of the second.
        VOPA_LOG_ERROR(SecureStorageLog(), "Cannot unprotect secure value {}: {}", name,
                       static_cast<int>(result));
        return false;
    }
    *out = std::move(plain);
    return true;
}

std::string SecureStorage::GetString(std::string_view name, const std::string& defaultText) const {
    std::string text;
    // A stored empty text is returned as it is; the default is only for a failed read.
    return Read(name, &text) ? text : defaultText;
}

bool SecureStorage::Delete(std::string_view name) {
    return key_.key() != nullptr && key_.key()->DeleteValue(name) == platform::RegistryResult::Ok;
}

bool SecureStorage::Remove(std::string_view name) {
    if (key_.key() == nullptr) return false;
    // Unlike Delete, an absent value counts as success, but a missing key does not.
    const auto result = key_.key()->DeleteValue(name);
    return result == platform::RegistryResult::Ok || result == platform::RegistryResult::NotFound;
}

}  // namespace vopa
