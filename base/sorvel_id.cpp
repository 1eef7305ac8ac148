/*
 * Reads one registry text value, cut at its first NUL; an absent or non-String value gives empty
 * text.
 */
#include "base/sorvel_id.h"

namespace vopa {

std::string ReadSorvelId(const RegistryValueReader& machineHive) {
    const auto value = machineHive.Read(kSorvelIdKeyPath, kSorvelIdValueName);
    if (!value || value->type != RegistryValueType::String) return {};
    return value->data.substr(0, value->data.find('\0'));
}

}  // namespace vopa
