#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vopa::platform {

// The value types the store keeps, numbered as Windows numbers them.
enum class RegistryValueType : uint32_t {
    String = 1,        // REG_SZ: text, UTF-8 here, with or without a terminating zero
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD: exactly 4 bytes, little-endian
};

// One typed value: its type and its data bytes, stored as given.
struct RegistryValue {
    RegistryValueType type = RegistryValueType::Binary;
    std::string data;

    static RegistryValue String(std::string_view text) { return {RegistryValueType::String, std::string(text)}; }
    static RegistryValue ExpandString(std::string_view text) {
        return {RegistryValueType::ExpandString, std::string(text)};
    }
    static RegistryValue Binary(std::string_view bytes) { return {RegistryValueType::Binary, std::string(bytes)}; }
    static RegistryValue Dword(uint32_t number);

    // The number of a well-formed REG_DWORD value.
    bool ReadDword(uint32_t* number) const;
    // A REG_DWORD value must hold exactly 4 bytes.
    bool IsWellFormed() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

}  // namespace vopa::platform
