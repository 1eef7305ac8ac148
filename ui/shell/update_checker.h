#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/task/repeating_timer.h"
#include "base/task/thread_runner.h"

namespace vopa {

// Starts the separate updater program, which reads the feed, asks the user
// and installs. The client itself never downloads or runs anything else:
// only the configured program runs, and only when that very path is a
// regular executable file.
class UpdateChecker {
public:
    static constexpr TimeVal kSilentCheckInterval{6 * 60 * 60, 0};

    // `updateType` reads the "UpdateType" preference at each check.
    UpdateChecker(std::string program, std::string feedHost, std::function<uint32_t()> updateType,
                  std::shared_ptr<LogComponent> log, TimedTaskQueue::Clock clock = &TimeVal::Now);

    // The mode ("/silent" or "/checknow"), "-url", then the feed address.
    std::vector<std::string> Arguments(bool silent) const;
    // False, after one log line, when the program is not there or does not start.
    bool Check(bool silent);
    // A silent check on `runner` every six hours, the first six hours from now.
    void StartSilentChecks(ThreadRunner* runner);

private:
    const std::string program_;
    const std::string feedHost_;
    const std::function<uint32_t()> updateType_;
    const std::shared_ptr<LogComponent> log_;
    RepeatingTimer silentChecks_;
};

}  // namespace vopa
