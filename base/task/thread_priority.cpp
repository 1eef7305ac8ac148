#include "base/task/thread_priority.h"

#include <sys/resource.h>

#include <array>
#include <cerrno>

#include "base/logging/log.h"

namespace vopa {
namespace {

// Nice values in place of the Windows levels below normal .. time critical.
// Time critical stays in the normal scheduling class, as on Windows, rather
// than a real-time policy that could starve the rest of the system.
constexpr std::array<int, 5> kNiceByLevel = {5, 0, -5, -10, -20};

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("thread");
    return log;
}

}  // namespace

bool SetThreadPriorityLevel(pid_t thread, int level) {
    if (level < 0 || level >= static_cast<int>(kNiceByLevel.size())) return false;
    // On Linux the nice value belongs to the thread named by its kernel id.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kNiceByLevel[static_cast<size_t>(level)]) != 0) {
        VOPA_LOG_ERROR(Log(), "Could not set thread prirority: {}", errno);
        return false;
    }
    return true;
}

}  // namespace vopa
