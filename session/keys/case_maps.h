#pragma once

#include <cstdint>

namespace vopa::keys {

// Case folding of the characters a keyboard types, for telling whether a
// press and a release are one key. Codes outside the maps (keysym codes
// among them) come back unchanged. Both maps are fixed at compile time.
uint32_t KeysymToUpper(uint32_t code);
uint32_t KeysymToLower(uint32_t code);

}  // namespace vopa::keys
