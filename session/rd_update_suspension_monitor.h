#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "base/signals/observable.h"
#include "base/task/thread_runner.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"

namespace vopa {

// Counts the windows that show a session's picture and says when nobody
// does, so that the host can stop sending screen updates. The flag turns on
// only when a suspension posted after the last consumer left still finds
// none, and off as soon as a consumer comes back. GUI thread only.
class RDUpdateSuspensionMonitor {
public:
    // `sessionLog` gives the "rdsuspend" child its tags; the suspension is
    // posted to `runner`.
    RDUpdateSuspensionMonitor(const std::shared_ptr<LogComponent>& sessionLog, ThreadRunner* runner);

    void AddConsumer(const std::string& name);
    void RemoveConsumer(const std::string& name);
    // The highest frame rate a consumer asks for; 0 without consumers.
    unsigned int GetMaxFps() const;

    Observable<bool> suspended{false};
    Observable<unsigned int> maxFps{0};

private:
    static constexpr unsigned int kConsumerFps = 1000;

    void Reevaluate();
    void Suspend();
    void DumpConsumers() const;

    std::shared_ptr<LogComponent> log_;
    std::map<std::string, unsigned int> consumers_;
    const TimeVal suspendDelay_{};
    bool suspensionScheduled_ = false;
    // Declared last: a pending suspension is dropped before the rest goes.
    TrackedRunner runner_;
};

}  // namespace vopa
