#pragma once

#include <array>
#include <cstdint>

namespace vopa::platform {

using UuidBytes = std::array<uint8_t, 16>;

// Fills `uuid` with a new random (version 4) UUID from the system's random
// source, in network byte order. False, with `uuid` untouched, on failure.
bool GenerateRandomUuid(UuidBytes& uuid);

}  // namespace vopa::platform
