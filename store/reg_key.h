#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/registry_key.h"

namespace vopa {

// Owns one open registry key; empty while no key is held.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    virtual ~RegKey();

    // Lets go of a held key, then creates or opens `subKey` under `root`
    // (a hive's root key or any key opened earlier).
    bool Create(const platform::RegistryKey& root, std::string_view subKey);
    // Like Create, but only opens a key that exists.
    bool Open(const platform::RegistryKey& root, std::string_view subKey);

    // A REG_SZ value up to its first zero byte; the stored data need not end
    // in one. Any other type, REG_EXPAND_SZ included, is refused.
    bool QueryString(std::string_view name, std::string* out) const;

    // The held key, or null.
    const platform::RegistryKey* key() const { return key_ ? &*key_ : nullptr; }
    void Close() { key_.reset(); }

private:
    std::optional<platform::RegistryKey> key_;
};

}  // namespace vopa
