#include "contacts/preferences.h"

#include <memory>

#include "base/logging/logger.h"
#include "base/streams/base64.h"
#include "contacts/preference_keys.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

constexpr char kClientKeyPath[] = "SOFTWARE\\Vopa Desktop\\Client";

const std::shared_ptr<LogComponent>& PreferencesLog() {
    static const auto log = Logger::Instance()->GetComponent("prefs");
    return log;
}

}  // namespace

Preferences& Preferences::Instance() {
    static Preferences preferences;
    return preferences;
}

Preferences::Preferences() : monitorConfigs_(*this, PreferencesLog()) {
    plain_.Create(platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser), kClientKeyPath);
    secure_.Open(kClientKeyPath);
}

Preferences::~Preferences() = default;

std::string Preferences::GetString(const std::string& name, const std::string& defaultText) const {
    std::string text;
    return plain_.QueryString(name, &text) ? text : defaultText;
}

void Preferences::SetString(const std::string& name, const std::string& text) {
    if (plain_.key() == nullptr) return;
    // Stored as Windows stores it, with its terminating zero.
    std::string data = text.substr(0, text.find('\0'));
    data += '\0';
    plain_.key()->SetValue(name, platform::RegistryValue::String(data));
}

uint32_t Preferences::GetDword(const std::string& name, uint32_t defaultNumber) const {
    platform::RegistryValue value;
    uint32_t number = 0;
    if (plain_.key() == nullptr || plain_.key()->QueryValue(name, &value) != platform::RegistryResult::Ok ||
        value.type != platform::RegistryValueType::Dword || !value.ReadDword(&number)) {
        return defaultNumber;
    }
    return number;
}

void Preferences::SetDword(const std::string& name, uint32_t number) {
    if (plain_.key() == nullptr) return;
    plain_.key()->SetValue(name, platform::RegistryValue::Dword(number));
}

void Preferences::SetBool(const std::string& name, bool flag) { SetDword(name, flag ? 1 : 0); }

std::string Preferences::GetBlob(const std::string& name, const std::string& defaultBase64) const {
    return Base64DecodeToString(GetString(name, defaultBase64));
}

void Preferences::SetBlob(const std::string& name, const std::string& bytes) { SetString(name, Base64Encode(bytes)); }

void Preferences::DeleteValue(const std::string& name) {
    if (plain_.key() == nullptr) return;
    plain_.key()->DeleteValue(name);
}

bool Preferences::ShouldShowStatusBar() const { return GetDword(keys::kShouldShowStatusBar, keys::kFlagAbsent) != 0; }

void Preferences::SetShouldShowStatusBar(bool shown) { SetBool(keys::kShouldShowStatusBar, shown); }

bool Preferences::ShouldUseSoftwareRenderer() const {
    return GetDword(keys::kShouldUseSoftwareRenderer, keys::kFlagAbsent) == 1;
}

bool Preferences::GetLowLatencyAudio() const { return GetDword(keys::kLowLatencyAudio, keys::kFlagAbsent) == 1; }

uint32_t Preferences::GetProxyType() const {
    const uint32_t type = GetDword(keys::kProxyType, 0);
    return type >= 1 && type <= 3 ? type : 0;
}

uint32_t Preferences::GetUpdateType() const { return GetDword(keys::kUpdateType, 0); }

uint32_t Preferences::GetStatsDisplayLevel() const { return GetDword(keys::kStatsDisplayLevel, 0); }

void Preferences::SetStatsDisplayLevel(uint32_t level) { SetDword(keys::kStatsDisplayLevel, level); }

uint32_t Preferences::GetServerListViewMode() const { return GetDword(keys::kServerListViewMode, 0); }

std::string Preferences::GetProxyAddress() const { return GetString(keys::kProxyAddress, ""); }

void Preferences::SetProxyAddress(const std::string& address) { SetString(keys::kProxyAddress, address); }

std::string Preferences::GetProxyUsername() const { return GetString(keys::kProxyUsername, ""); }

void Preferences::SetProxyUsername(const std::string& username) { SetString(keys::kProxyUsername, username); }

std::string Preferences::GetProxyPassword() const { return secure_.GetString(keys::kProxyPassword, ""); }

void Preferences::SetProxyPassword(const std::string& password) { secure_.Write(keys::kProxyPassword, password); }

std::string Preferences::GetCrashReporterId() const { return GetString(keys::kCrashReporterId, ""); }

std::string Preferences::GetInputProfilesBlob() const { return GetBlob(keys::kInputProfiles, ""); }

SignedInAccounts Preferences::GetAuthTokens() const {
    SignedInAccounts accounts;
    accounts.FromJson(secure_.GetString(keys::kAuthTokens, ""));
    return accounts;
}

void Preferences::SetAuthTokens(const SignedInAccounts& accounts) {
    secure_.Write(keys::kAuthTokens, accounts.ToJson());
}

std::string Preferences::GetAccountEmail() const {
    // Read afresh each time: a sign-in or sign-out changes the stored list.
    const auto emails = GetAuthTokens().CollectEmails();
    return emails.empty() ? std::string() : emails.front();
}

bool Preferences::GetConnectIdentity(std::string* certificate, std::string* key) const {
    *certificate = Base64DecodeToString(secure_.GetString(keys::kConnectIdentityCert, ""));
    *key = Base64DecodeToString(secure_.GetString(keys::kConnectIdentityKey, ""));
    return !certificate->empty() && !key->empty();
}

void Preferences::SetConnectIdentity(const std::string& certificate, const std::string& key) {
    secure_.Write(keys::kConnectIdentityCert, Base64Encode(certificate));
    secure_.Write(keys::kConnectIdentityKey, Base64Encode(key));
}

client::ConnectionMonitorConfigs Preferences::GetMonitorConfigs(const std::string& uniqueId) const {
    return monitorConfigs_.Get(uniqueId);
}

void Preferences::SetMonitorConfigs(const std::string& uniqueId, const client::ConnectionMonitorConfigs& layouts) {
    monitorConfigs_.Save(uniqueId, layouts);
}

void Preferences::DeleteMonitorConfigs(const std::string& uniqueId) { monitorConfigs_.Delete(uniqueId); }

}  // namespace vopa
