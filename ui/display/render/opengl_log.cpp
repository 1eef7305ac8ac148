/*
 * Looks up the \"ogl\" log component on first use and keeps it for later calls.
 */
#include "ui/display/render/opengl_log.h"

#include "base/logging/log_component.h"

namespace vopa {

const std::shared_ptr<LogComponent>& OpenGLLog() {
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("ogl");
    return log;
}

}  // namespace vopa
