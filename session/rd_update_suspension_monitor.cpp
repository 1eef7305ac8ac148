/*
 * Decides from a set of named consumers whether a session's updates are suspended. Adding or
 * removing a consumer leads to Reevaluate, which lifts a suspension at once but begins one only
 * after a delay on the runner. Suspend then looks at the consumers again, so one that arrived
 * during the delay keeps the updates going.
 */
#include "session/rd_update_suspension_monitor.h"

#include <algorithm>

#include "base/logging/log.h"

namespace vopa {

RDUpdateSuspensionMonitor::RDUpdateSuspensionMonitor(const std::shared_ptr<LogComponent>& sessionLog,
                                                     ThreadRunner* runner)
    : log_(sessionLog->CreateChild("rdsuspend")), runner_(runner) {}

void RDUpdateSuspensionMonitor::AddConsumer(const std::string& name) {
    VOPA_LOG_DEBUG(log_, "Adding consumer: {}, {}fps", name, kConsumerFps);
    // Adding a name twice leaves one entry, so a single removal drops it.
    consumers_[name] = kConsumerFps;
    Reevaluate();
    DumpConsumers();
}

void RDUpdateSuspensionMonitor::RemoveConsumer(const std::string& name) {
    if (consumers_.erase(name) == 0) return;
    VOPA_LOG_DEBUG(log_, "Removing consumer: {} - present:{}", name, consumers_.contains(name));
    Reevaluate();
    DumpConsumers();
}

unsigned int RDUpdateSuspensionMonitor::GetMaxFps() const {
    unsigned int max = 0;
    for (const auto& [name, fps] : consumers_) max = std::max(max, fps);
    return max;
}

void RDUpdateSuspensionMonitor::Reevaluate() {
    const unsigned int max = GetMaxFps();
    if (max != 0 && suspended.Get()) {
        DumpConsumers();
        runner_.Reset();
        suspended.Set(false);
    }
    // The flag keeps a second Suspend from being queued while one is pending, as when a consumer
    // leaves, returns and leaves again.
    if (max == 0 && !suspended.Get() && !suspensionScheduled_) {
        VOPA_LOG_DEBUG(log_, "Scheduling suspension");
        suspensionScheduled_ = true;
        runner_.RunAsync([this] { Suspend(); }, suspendDelay_);
    }
    maxFps.Set(max);
}

void RDUpdateSuspensionMonitor::Suspend() {
    suspensionScheduled_ = false;
    if (GetMaxFps() != 0) return;
    VOPA_LOG_DEBUG(log_, "Suspending now!");
    suspended.Set(true);
}

void RDUpdateSuspensionMonitor::DumpConsumers() const {
    if (!log_->IsEnabled(LogLevel::Debug)) return;
    VOPA_LOG_DEBUG(log_, "Dumping consumers:");
    for (const auto& [name, fps] : consumers_) VOPA_LOG_DEBUG(log_, "  {}:{}fps", name, fps);
}

}  // namespace vopa
