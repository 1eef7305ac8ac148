/*
 * Starts the library's logging and writes the lines it sends to a log component. The level is read
 * once, in the constructor, so a later change of the component's level does not reach the library
 * from here.
 */
#include "peer/xrtc/logging.h"

#include "base/logging/log.h"

namespace xrtc {

// The scales are offset: Info asks the library for its warning level, and a level not named here
// for its info level.
int32_t Logging::LibraryLevel(int32_t componentLevel) {
    switch (componentLevel) {
        case vopa::LogLevel::Sensitive:
        case vopa::LogLevel::Trace: return XRTC_LOG_VERBOSE;
        case vopa::LogLevel::Info: return XRTC_LOG_WARNING;
        case vopa::LogLevel::Off: return XRTC_LOG_NONE;
        default: return XRTC_LOG_INFO;
    }
}

Logging::Logging() : log_(vopa::Logger::Instance()->GetComponent("wrtc2")) {
    // The base is built before log_, so the handle is made here, once the level is known.
    Object created(XRTC_Logging_Create(LibraryLevel(log_->level())), false);
    Swap(created);
    // The function holds its own reference to the component, because log_ is destroyed before
    // onLog_.
    onLog_.Register(get(), &XRTC_AddCallback_Logging_OnLog, false,
                    std::function<void(const char*, int32_t)>([log = log_](const char* line, int32_t) {
                        VOPA_LOG_INFO(log, "{}", line);
                    }));
}

// The registration ends before the handle (the members go first).
Logging::~Logging() = default;

}  // namespace xrtc
