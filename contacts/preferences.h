#pragma once

#include <cstdint>
#include <string>

#include "contacts/connect_tokens.h"
#include "contacts/monitor_config_store.h"
#include "contacts/preference_blobs.h"
#include "contacts/proto/monitor_config.pb.h"
#include "store/reg_key.h"
#include "store/secure_storage.h"

namespace vopa {

// The client's preferences under HKCU + "SOFTWARE\Vopa Desktop\Client":
// numbers and flags as REG_DWORD, texts as REG_SZ, blobs as REG_SZ holding
// base64, and secrets through a SecureStorage on the same key. Every read
// goes to the registry, so changes made elsewhere, by another process too,
// are seen at once. A value of another type than expected reads as absent;
// setters do not report failures. Key names and defaults are in
// contacts/preference_keys.h.
class Preferences : public PreferenceBlobs {
public:
    // The process's object, made on first use.
    static Preferences& Instance();

    // Opens the key in the current user's hive as the environment places it
    // now. When that fails, reads give their defaults and writes are lost.
    Preferences();
    ~Preferences() override;

    // Typed helpers on the plain values.
    std::string GetString(const std::string& name, const std::string& defaultText) const;
    // Stores the text up to its first zero byte.
    void SetString(const std::string& name, const std::string& text);
    uint32_t GetDword(const std::string& name, uint32_t defaultNumber) const;
    void SetDword(const std::string& name, uint32_t number);
    // Stores 0 or 1.
    void SetBool(const std::string& name, bool flag);
    std::string GetBlob(const std::string& name, const std::string& defaultBase64) const override;
    void SetBlob(const std::string& name, const std::string& bytes) override;
    void DeleteValue(const std::string& name) override;

    // Shown unless the stored value is 0.
    bool ShouldShowStatusBar() const;
    void SetShouldShowStatusBar(bool shown);
    // On only when the stored value is 1.
    bool ShouldUseSoftwareRenderer() const;
    bool GetLowLatencyAudio() const;
    // 1 no proxy, 2 HTTPS, 3 SOCKS5; 0 (any other stored value too) no
    // proxy with automatic detection.
    uint32_t GetProxyType() const;
    uint32_t GetUpdateType() const;
    uint32_t GetStatsDisplayLevel() const;
    void SetStatsDisplayLevel(uint32_t level);
    uint32_t GetServerListViewMode() const;

    std::string GetProxyAddress() const;
    void SetProxyAddress(const std::string& address);
    std::string GetProxyUsername() const;
    void SetProxyUsername(const std::string& username);
    std::string GetProxyPassword() const;
    void SetProxyPassword(const std::string& password);
    std::string GetCrashReporterId() const;

    // One length-delimited InputProfiles message, or no bytes.
    std::string GetInputProfilesBlob() const;

    // The stored accounts; an empty list when there are none or they cannot
    // be read.
    SignedInAccounts GetAuthTokens() const;
    void SetAuthTokens(const SignedInAccounts& accounts);
    // The first non-empty e-mail of the stored accounts, as they are now.
    std::string GetAccountEmail() const;

    // The client's identity certificate and private key. Both outputs are
    // always assigned; true only when both are non-empty.
    bool GetConnectIdentity(std::string* certificate, std::string* key) const;
    void SetConnectIdentity(const std::string& certificate, const std::string& key);

    client::ConnectionMonitorConfigs GetMonitorConfigs(const std::string& uniqueId) const;
    void SetMonitorConfigs(const std::string& uniqueId, const client::ConnectionMonitorConfigs& layouts);
    void DeleteMonitorConfigs(const std::string& uniqueId);

private:
    SecureStorage secure_;
    RegKey plain_;
    MonitorConfigStore monitorConfigs_;
};

}  // namespace vopa
