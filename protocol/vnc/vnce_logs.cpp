/*
 * Hands out the named log components of the VNC decoders. Each accessor keeps its component in a
 * function-local static, so the logger is asked once per name, even when several threads make the
 * first call together.
 */
#include "protocol/vnc/vnce_logs.h"

#include "base/logging/logger.h"

namespace vopa {
namespace {

std::shared_ptr<LogComponent> Make(const char* name) { return Logger::Instance()->GetComponent(name); }

}  // namespace

// Returned by reference to the static pointer, so logging does not touch the reference count
// unless the caller copies it.
const std::shared_ptr<LogComponent>& VnceRawLog() {
    static const auto log = Make("vnc_raw");
    return log;
}

const std::shared_ptr<LogComponent>& VnceHextileLog() {
    static const auto log = Make("vnc_hextile");
    return log;
}

const std::shared_ptr<LogComponent>& VnceZlibLog() {
    static const auto log = Make("vnc_zlib");
    return log;
}

const std::shared_ptr<LogComponent>& VnceZrleLog() {
    static const auto log = Make("vnc_zrle");
    return log;
}

const std::shared_ptr<LogComponent>& VnceTightLog() {
    static const auto log = Make("vnc_tight");
    return log;
}

const std::shared_ptr<LogComponent>& VnceCursorLog() {
    static const auto log = Make("vnc_cursor");
    return log;
}

const std::shared_ptr<LogComponent>& VnceAppleLog() {
    static const auto log = Make("vnc_apple");
    return log;
}

}  // namespace vopa
