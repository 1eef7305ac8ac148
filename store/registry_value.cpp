/*
 * Packs a 32-bit number into the four data bytes of a DWORD value and back, lowest byte first
 * whatever the host's byte order.
 */
#include "store/registry_value.h"

namespace vopa::platform {

RegistryValue RegistryValue::Dword(uint32_t number) {
    std::string data(4, '\0');
    // 258 is 0x102, so it becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return {RegistryValueType::Dword, std::move(data)};
}

bool RegistryValue::ReadDword(uint32_t* number) const {
    if (type != RegistryValueType::Dword || !IsWellFormed()) return false;
    uint32_t result = 0;
    // Without the step through unsigned char, a byte such as 0xFF could sign-extend and set all
    // higher bits.
    for (int i = 0; i < 4; ++i) result |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    *number = result;
    return true;
}

bool RegistryValue::IsWellFormed() const {
    switch (type) {
        case RegistryValueType::Dword:
            return data.size() == 4;
        case RegistryValueType::String:
        case RegistryValueType::ExpandString:
        case RegistryValueType::Binary:
            return true;
    }
    return false;
}

}  // namespace vopa::platform
