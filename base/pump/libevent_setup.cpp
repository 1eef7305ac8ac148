/*
 * Does libevent's process-wide setup under a once flag, so concurrent callers return only when it
 * is complete.
 */
#include "base/pump/libevent_setup.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <mutex>

#include "base/logging/log.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& LibeventLog() {
    static const auto log = Logger::Instance()->GetComponent("libevent");
    return log;
}

void ForwardLibeventMessage(int severity, const char* message) {
    // Warnings and plain messages are logged at debug level too; only errors keep their rank.
    const int32_t level = severity == EVENT_LOG_ERR ? LogLevel::Error : LogLevel::Debug;
    LibeventLog()->Log(level, "{}", message);
}

}  // namespace

void SetUpLibeventOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        evthread_use_pthreads();
        // The level is read this once, so lowering it later does not install the callback.
        if (LibeventLog()->level() <= LogLevel::Debug) event_set_log_callback(&ForwardLibeventMessage);
    });
}

}  // namespace vopa
