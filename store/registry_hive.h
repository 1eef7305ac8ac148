#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "store/registry_value.h"

namespace vopa::platform {

// The keys and values of one hive in memory. Keys and values keep the
// spelling they were created with and are found under any letter case. The
// root key (the empty path) always exists.
class RegistryHive {
public:
    struct NamedValue {
        std::string name;
        RegistryValue value;
    };
    struct Key {
        std::string path;
        std::map<std::string, NamedValue, std::less<>> values;  // by folded name
    };

    RegistryHive();

    // Paths must satisfy IsValidKeyPath.
    bool HasKey(std::string_view path) const;
    // Creates the key and its missing parents.
    void CreateKey(std::string_view path);
    const RegistryValue* FindValue(std::string_view path, std::string_view name) const;
    // The key at `path`, or null; and a value of it.
    const Key* FindKey(std::string_view path) const;
    static const RegistryValue* FindValue(const Key& key, std::string_view name);
    // Whether a value of the key has a name that starts with `prefix`, in
    // any letter case.
    static bool HasValueStartingWith(const Key& key, std::string_view prefix);
    // Creates the key when missing; replaces a value of any case of `name`,
    // keeping its first spelling.
    void SetValue(std::string_view path, std::string_view name, RegistryValue value);
    bool DeleteValue(std::string_view path, std::string_view name);

    // Every key, ordered by folded path.
    const std::map<std::string, Key, std::less<>>& keys() const { return keys_; }

private:
    // Folds the path once; ancestors are only walked for a new key.
    Key& KeyAt(std::string_view path);
    void CreateMissingAncestors(std::string_view path, std::string_view folded);

    std::map<std::string, Key, std::less<>> keys_;  // by folded path
};

}  // namespace vopa::platform
