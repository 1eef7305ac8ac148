#pragma once

#include <cstddef>
#include <memory>

#include "base/logging/log_component.h"

namespace vopa {

// The process-wide log components of the RFB core, made on first use.
const std::shared_ptr<LogComponent>& VncCoreLog();   // "vnc_core"
const std::shared_ptr<LogComponent>& VncKeyLog();    // "vnc_key"
const std::shared_ptr<LogComponent>& VncMouseLog();  // "vnc_mouse"

// True, with the wait logged, while fewer than `needed` of the bytes of a
// unit have arrived.
bool VncWaitingFor(size_t needed, size_t length);

}  // namespace vopa
