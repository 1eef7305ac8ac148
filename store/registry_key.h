#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry_hive_file.h"
#include "store/registry_result.h"
#include "store/registry_value.h"

namespace vopa::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// An open registry key: the file of its hive and the key's path. It holds
// no file open; every call reads the hive as it is now, so changes made by
// other objects and processes are seen at once.
class RegistryKey {
public:
    // A key of no hive file: reads find nothing and writes fail.
    RegistryKey() = default;

    // The root key of a hive. HKCU lives in "hkcu.hive" under the per-user
    // configuration folder, HKLM in "hklm.hive" under the machine folder
    // (both read from the environment at this call). Without a per-user
    // folder HKCU has no file.
    static RegistryKey Root(RegistryRoot root);
    // The root key of the hive kept in `hiveFile`.
    static RegistryKey RootOf(std::filesystem::path hiveFile);

    const std::string& path() const { return path_; }
    const std::filesystem::path& hiveFile() const { return file_.path(); }

    // Creates the sub-key (and missing keys above it) or opens it when it
    // exists; an empty `subPath` names this key.
    RegistryResult CreateSubKey(std::string_view subPath, RegistryKey* out) const;
    // Opens an existing sub-key; NotFound when it does not exist.
    RegistryResult OpenSubKey(std::string_view subPath, RegistryKey* out) const;

    RegistryResult QueryValue(std::string_view name, RegistryValue* out) const;
    // The hive as it is now, for queries of several values and keys at one
    // moment.
    RegistryResult LoadHive(std::shared_ptr<const RegistryHive>* hive) const { return file_.Load(hive); }
    // The values of `names` in `hive`, which LoadHive of a key of this hive
    // gave, in order: each one found, or none.
    void QueryValuesIn(const RegistryHive& hive, std::span<const std::string_view> names,
                       std::vector<std::optional<RegistryValue>>* out) const;
    // Whether this key in `hive` has a value whose name starts with `prefix`.
    bool HasValueStartingWithIn(const RegistryHive& hive, std::string_view prefix) const;
    // Stores the value, recreating this key if it went missing.
    RegistryResult SetValue(std::string_view name, const RegistryValue& value) const;
    RegistryResult DeleteValue(std::string_view name) const;

private:
    RegistryKey(RegistryHiveFile file, std::string path);

    RegistryHiveFile file_{std::filesystem::path()};
    std::string path_;
};

}  // namespace vopa::platform
