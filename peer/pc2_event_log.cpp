/*
 * Starts the library's event log into a file when the component's level allows it. The level is
 * looked at once, at the start, so raising it later does not begin a log on a running connection.
 */
#include "peer/pc2_event_log.h"

#include <string>

#include "base/logging/log.h"
#include "peer/temp_subfolder_path.h"
#include "peer/xrtc/error.h"

namespace vopa {
namespace {

// How often the library hands the log to the collector, in milliseconds.
constexpr int64_t kOutputPeriodMs = 100;

}  // namespace

Pc2EventLog::Pc2EventLog(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("pc2_eventlog")) {}

void Pc2EventLog::StartIfDebugging(const std::shared_ptr<LogComponent>& connectionLog,
                                   const xrtc::PeerConnection& connection) {
    if (!log_->IsEnabled(LogLevel::Debug)) return;
    const std::string path = GetTempSubfolderPath("pc2stats", "rtcevents.log");
    if (path.empty()) {
        VOPA_LOG_ERROR(log_, "Could not create event log path");
        return;
    }
    VOPA_LOG_INFO(connectionLog, "Saving rtc event log: {}", path);
    auto collector = std::make_unique<RtcEventLogCollector>();
    collector->Open(path);
    // The member keeps the collector alive after this function returns, because the library goes
    // on delivering output to it every kOutputPeriodMs.
    collector_ = std::move(collector);
    if (const xrtc::Error error(XRTC_StartRtcEventLog(connection.get(), collector_->get(), kOutputPeriodMs), false);
        error) {
        VOPA_LOG_ERROR(log_, "Could not start event log");
    }
}

}  // namespace vopa
