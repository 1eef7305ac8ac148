#pragma once

#include <memory>

#include "base/logging/log_component.h"

namespace vopa {

// The shared component "unknown" of small helpers that have no owner to log
// through; made on first use and kept for the life of the process.
const std::shared_ptr<LogComponent>& GetUnknownLogComponent();

}  // namespace vopa
