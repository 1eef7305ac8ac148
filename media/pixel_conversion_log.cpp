/*
 * Looks the component up in the logger once, under C++'s thread-safe static initialisation, and
 * hands out shared copies afterwards.
 */
#include "media/pixel_conversion_log.h"

#include "base/logging/logger.h"

namespace vopa {

std::shared_ptr<LogComponent> PixelConversionLog() {
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("pixelc");
    return log;
}

}  // namespace vopa
