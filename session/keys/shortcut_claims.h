#pragma once

#include <cstdint>

#include "contacts/proto/input_profiles.pb.h"
#include "session/keys/key_mapper.h"

namespace vopa {

// What makes a key the display window's own even when system shortcuts stay
// local: a conversion of the profile that starts from it, or a conversion
// under way, which wants every key until its modifiers are released.

// An enabled mapping turns `rdk` pressed with the group modifiers
// `groupMask` into something else, while the profile's conversions are on.
bool ProfileMapsKey(const client::InputProfileKeyboardMappings& mappings, int32_t rdk, uint32_t groupMask);

// One of the mapper's conversions is matched.
bool AnyConversionMatched(const KeyMapper& mapper);

}  // namespace vopa
