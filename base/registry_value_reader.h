#pragma once

#include <optional>
#include <string>

namespace vopa {

// The kinds of registry value a reader tells apart (REG_SZ, REG_EXPAND_SZ,
// REG_DWORD, REG_BINARY).
enum class RegistryValueType { String, ExpandString, Dword, Binary };

struct RegistryValue {
    RegistryValueType type = RegistryValueType::Binary;
    std::string data;  // text values in UTF-8, anything else as its bytes
};

// Reads single values of one registry hive; key paths use "\" between keys.
class RegistryValueReader {
public:
    virtual ~RegistryValueReader() = default;
    // Nothing when the key or the value does not exist or cannot be read.
    virtual std::optional<RegistryValue> Read(const std::string& keyPath, const std::string& valueName) const = 0;
};

}  // namespace vopa
