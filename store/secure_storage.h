#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_protection.h"
#include "store/reg_key.h"

namespace vopa {

// Named secret texts under one key of the current user's hive, each
// protected for the current user and stored as a REG_BINARY value, so the
// clear text is in no file.
class SecureStorage {
public:
    SecureStorage() = default;
    SecureStorage(const SecureStorage&) = delete;
    SecureStorage& operator=(const SecureStorage&) = delete;
    virtual ~SecureStorage();

    // Lets go of a held key, then creates or opens HKCU + `subKey`. When that
    // fails, reads find nothing and writes fail.
    void Open(std::string_view subKey);

    // Protects the text up to its first zero byte and stores it. False, with
    // an older value left as it was, when protection or storing fails.
    bool Write(std::string_view name, std::string_view text);
    // The stored text; `out` is untouched when the value is absent, not
    // REG_BINARY, or cannot be unprotected.
    bool Read(std::string_view name, std::string* out) const;
    // The hive of this storage's key as it is now, for reading several
    // values, of several storages of that hive, at one moment; null when
    // none can be read.
    std::shared_ptr<const platform::RegistryHive> LoadHive() const;
    // Like Read for each of `names`, from `hive`, which LoadHive of a
    // storage of the same hive gave: the texts in order, none where Read
    // would give nothing.
    std::vector<std::optional<std::string>> ReadAllIn(const platform::RegistryHive& hive,
                                                      std::span<const std::string_view> names) const;
    // Whether `hive` holds a value of this storage whose name starts with
    // `prefix`: a cheap look before reading several.
    bool HoldsNameStartingWithIn(const platform::RegistryHive& hive, std::string_view prefix) const;
    std::string GetString(std::string_view name, const std::string& defaultText) const;
    // False for an absent value.
    bool Delete(std::string_view name);
    // True once no value of that name is stored: deleted now, or absent
    // already. False when the store refused the deletion.
    bool Remove(std::string_view name);

    // Whether a key is held.
    bool IsOpen() const { return key_.key() != nullptr; }
    // What protects this storage's values.
    const platform::DataProtection& protection() const { return protection_; }

private:
    // The text of the stored `value` of that name.
    bool Unprotect(std::string_view name, const platform::RegistryValue& value, std::string* out) const;

    RegKey key_;
    platform::DataProtection protection_{std::filesystem::path()};
};

}  // namespace vopa
