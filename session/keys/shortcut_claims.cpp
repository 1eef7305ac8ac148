/*
 * Two checks without state of their own: one searches a profile's keyboard mappings, the other a
 * mapper's conversions.
 */
#include "session/keys/shortcut_claims.h"

#include <algorithm>

#include "session/keys/key_convert_ext.h"

namespace vopa {

bool ProfileMapsKey(const client::InputProfileKeyboardMappings& mappings, int32_t rdk, uint32_t groupMask) {
    // Key 0 means no key, so it must not match even a mapping whose from_key is 0.
    if (rdk == 0 || !mappings.conversions_enabled()) return false;
    return std::any_of(mappings.mappings().begin(), mappings.mappings().end(),
                       [&](const client::InputProfileKeyboardMapping& mapping) {
                           // The modifiers must be equal, not just included: a mapping from
                           // Control (0x2) does not claim the key under Control and Shift (0x3).
                           return mapping.enabled() && mapping.from_modifiers() == groupMask &&
                                  mapping.from_key() == static_cast<uint32_t>(rdk);
                       });
}

bool AnyConversionMatched(const KeyMapper& mapper) {
    const auto converts = mapper.GetConvertExtensions();
    return std::any_of(converts.begin(), converts.end(), [](const KeyConvertExt* convert) { return convert->IsMatched(); });
}

}  // namespace vopa
