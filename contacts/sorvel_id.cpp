/*
 * Looks up one text value under the given registry root; a failed open or query gives an empty
 * string.
 */
#include "contacts/sorvel_id.h"

#include "store/reg_key.h"

namespace vopa {

std::string ReadSorvelId(const platform::RegistryKey& machineRoot) {
    RegKey key;
    std::string id;
    if (!key.Open(machineRoot, kSorvelIdKeyPath) || !key.QueryString(kSorvelIdValueName, &id)) return {};
    return id;
}

}  // namespace vopa
