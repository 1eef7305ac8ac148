#pragma once

#include <memory>

#include "base/logging/log_component.h"

namespace vopa {

// The decoders' process-wide log components, made on first use; the update
// loop, the dispatcher and CopyRect log on VncCoreLog().
const std::shared_ptr<LogComponent>& VnceRawLog();      // "vnc_raw"
const std::shared_ptr<LogComponent>& VnceHextileLog();  // "vnc_hextile"
const std::shared_ptr<LogComponent>& VnceZlibLog();     // "vnc_zlib"
const std::shared_ptr<LogComponent>& VnceZrleLog();     // "vnc_zrle"
const std::shared_ptr<LogComponent>& VnceTightLog();    // "vnc_tight"
const std::shared_ptr<LogComponent>& VnceCursorLog();   // "vnc_cursor"
const std::shared_ptr<LogComponent>& VnceAppleLog();    // "vnc_apple"

}  // namespace vopa
