#include "contacts/legacy_secret.h"

#include <string>

namespace vopa {

bool MoveLegacySecret(SecureStorage& legacy, SecureStorage& current, std::string_view name) {
    std::string text;
    if (name.empty() || !legacy.Read(name, &text) || !current.Write(name, text)) return false;
    legacy.Delete(name);
    return true;
}

}  // namespace vopa
