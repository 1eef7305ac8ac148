#pragma once

#include <memory>

namespace vopa {

class LogComponent;

// The process-wide "ogl" component of the GL work that belongs to no
// renderer: the off-screen contexts.
const std::shared_ptr<LogComponent>& OpenGLLog();

}  // namespace vopa
