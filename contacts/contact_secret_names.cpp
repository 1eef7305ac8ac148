#include "contacts/contact_secret_names.h"

namespace vopa {

std::string ContactSecretValueName(std::string_view uniqueId, std::string_view key) {
    if (uniqueId.empty()) return {};
    constexpr std::string_view kPrefix = "Vopa Desktop.";
    std::string name;
    name.reserve(kPrefix.size() + uniqueId.size() + 1 + key.size());
    name += kPrefix;
    name += uniqueId;
    name += '.';
    name += key;
    return name;
}

}  // namespace vopa
