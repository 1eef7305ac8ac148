#pragma once

#include <cstdint>
#include <string>

#include "contacts/machine_id_index.h"

// The forms of the names the computer list shows. The texts are not
// translated.
namespace vopa {

// Without its "-", in upper case, in groups of four split by one space:
// "ab-cdef-1" gives "ABCD EF1".
std::string FormatMachineId(const std::string& id);
// "name (ABCD EF12 ...)".
std::string NameWithMachineId(const std::string& name, const std::string& machineId);
// "name (RDP)".
std::string NameWithProtocol(const std::string& name, int32_t protocol);
// "RDP", "VNC", "Corran" or "Unknown" for 0 to 3; the empty text otherwise.
std::string ProtocolTypeNameByCode(int32_t protocol);
// The first of `name`, "name (Copy)", "name (Copy 1)", "name (Copy 2)" and so
// on that no computer of the index has.
std::string MakeUniqueDisplayName(const MachineIdIndex& index, const std::string& name);

}  // namespace vopa
