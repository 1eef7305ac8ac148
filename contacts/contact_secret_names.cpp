#include "contacts/contact_secret_names.h"

namespace vopa {

std::string ContactSecretValueName(std::string_view uniqueId, std::string_view key) {
    if (uniqueId.empty()) return {};
    std::string name = "Vopa Desktop.";
    name += uniqueId;
    name += '.';
    name += key;
    return name;
}

}  // namespace vopa
