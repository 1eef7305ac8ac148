/*
 * The function-local static makes concurrent first callers share one component of the process-wide
 * logger.
 */
#include "base/logging/unknown_log_component.h"

#include "base/logging/logger.h"

namespace vopa {

const std::shared_ptr<LogComponent>& GetUnknownLogComponent() {
    static const auto component = Logger::Instance()->GetComponent("unknown");
    return component;
}

}  // namespace vopa
