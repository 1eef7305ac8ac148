/*
 * Looks up each log component by name on first use and keeps it in a function-local static, so
 * later calls return the same pointer; the check for missing bytes logs through the core
 * component, and only when it has to wait.
 */
#include "protocol/vnc/vnc_logs.h"

#include "base/logging/log.h"
#include "base/logging/logger.h"

namespace vopa {

const std::shared_ptr<LogComponent>& VncCoreLog() {
    static const auto log = Logger::Instance()->GetComponent("vnc_core");
    return log;
}

const std::shared_ptr<LogComponent>& VncKeyLog() {
    static const auto log = Logger::Instance()->GetComponent("vnc_key");
    return log;
}

const std::shared_ptr<LogComponent>& VncMouseLog() {
    static const auto log = Logger::Instance()->GetComponent("vnc_mouse");
    return log;
}

bool VncWaitingFor(size_t needed, size_t length) {
    if (length >= needed) return false;
    VOPA_LOG_TRACE(VncCoreLog(), "Waiting for {} bytes", needed);
    return true;
}

}  // namespace vopa
