#pragma once

#include <cstdint>
#include <string>

#include "vopa_build_version.h"

// The client's version as the user and the service see it.
namespace vopa {

// "9.0.20": the build's version without the file version's fourth number.
inline std::string ClientVersion() {
    return std::to_string(VOPA_BUILD_VERSION_MAJOR) + "." + std::to_string(VOPA_BUILD_VERSION_MINOR) + "." +
           std::to_string(VOPA_BUILD_VERSION_PATCH);
}

// 90020 for 9.0.20.
inline constexpr uint32_t kClientVersionNumber =
    VOPA_BUILD_VERSION_MAJOR * 10000 + VOPA_BUILD_VERSION_MINOR * 100 + VOPA_BUILD_VERSION_PATCH;

}  // namespace vopa
