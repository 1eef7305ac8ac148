#pragma once

#include <memory>

#include "base/logging/log_component.h"

namespace vopa {

// The log component "pixelc" of pixel conversion, made on first use.
std::shared_ptr<LogComponent> PixelConversionLog();

}  // namespace vopa
