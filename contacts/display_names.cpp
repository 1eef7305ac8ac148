/*
 * Builds the shown texts by concatenation, leaving the given name untouched; the machine id alone
 * is reshaped. The search for a unique name reads the index without adding to it, so the result
 * stays free only until some caller registers it.
 */
#include "contacts/display_names.h"

#include "contacts/server_contact_codes.h"

namespace vopa {

std::string FormatMachineId(const std::string& id) {
    std::string formatted;
    int inGroup = 0;
    for (const char c : id) {
        if (c == '-') continue;
        // The space waits for a fifth character, so "abcd" ends without one while "abcde" gives
        // "ABCD E".
        if (inGroup == 4) {
            formatted += ' ';
            inGroup = 0;
        }
        // ASCII only, whatever the locale: the ids are hexadecimal.
        formatted += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        ++inGroup;
    }
    return formatted;
}

std::string NameWithMachineId(const std::string& name, const std::string& machineId) {
    return name + " (" + FormatMachineId(machineId) + ")";
}

std::string NameWithProtocol(const std::string& name, int32_t protocol) {
    return name + " (" + ProtocolTypeNameByCode(protocol) + ")";
}

std::string ProtocolTypeNameByCode(int32_t protocol) {
    switch (protocol) {
        case protocol_type::kRdp: return "RDP";
        case protocol_type::kVnc: return "VNC";
        case protocol_type::kCorran: return "Corran";
        case protocol_type::kUnknown: return "Unknown";
        default: return {};
    }
}

std::string MakeUniqueDisplayName(const MachineIdIndex& index, const std::string& name) {
    std::string candidate = name;
    // With "Office" and "Office (Copy)" taken, copy 0 yields "Office (Copy)", which fails the
    // check, and copy 1 yields "Office (Copy 1)".
    for (int copy = 0; !index.FindByName(candidate).empty(); ++copy) {
        candidate = name + (copy == 0 ? " (Copy)" : " (Copy " + std::to_string(copy) + ")");
    }
    return candidate;
}

}  // namespace vopa
