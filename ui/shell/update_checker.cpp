/*
 * Builds the updater's command line and starts it as a separate process. Manual and timed checks
 * both go through Check, which tests the file before starting it.
 */
#include "ui/shell/update_checker.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/logging/log.h"
#include "base/system/process.h"

namespace vopa {

namespace {

constexpr char kRegularFeed[] = "/downloads/vdwin/client-win3.txt";
constexpr char kBetaFeed[] = "/downloads/vdwin/client-win3-beta.txt";

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test is needed because a directory can also pass access with X_OK, where
    // the bit means search.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

UpdateChecker::UpdateChecker(std::string program, std::string feedHost, std::function<uint32_t()> updateType,
                             std::shared_ptr<LogComponent> log, TimedTaskQueue::Clock clock)
    : program_(std::move(program)),
      feedHost_(std::move(feedHost)),
      updateType_(std::move(updateType)),
      log_(std::move(log)),
      silentChecks_(clock) {}

std::vector<std::string> UpdateChecker::Arguments(bool silent) const {
    // Only the value 1 selects the beta feed; 0, 2 and the rest get the regular one.
    const char* feed = updateType_() == 1 ? kBetaFeed : kRegularFeed;
    return {silent ? "/silent" : "/checknow", "-url", "https://" + feedHost_ + feed};
}

bool UpdateChecker::Check(bool silent) {
    if (!IsExecutableFile(program_)) {
        VOPA_LOG_INFO(log_, "No updater to start at {}", program_);
        return false;
    }
    if (!CreateProcessWithArgs(program_, Arguments(silent))) {
        VOPA_LOG_WARN(log_, "Could not start the updater {}", program_);
        return false;
    }
    return true;
}

void UpdateChecker::StartSilentChecks(ThreadRunner* runner) {
    // The callback holds `this`, so the checker must stay alive and at the same address while the
    // timer can fire. Check's result is dropped here.
    silentChecks_.Init(runner, kSilentCheckInterval, [this] { Check(true); });
    silentChecks_.Start(kSilentCheckInterval);
}

}  // namespace vopa
