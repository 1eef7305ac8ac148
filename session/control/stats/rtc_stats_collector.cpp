/*
 * Keeps a bounded history of statistics samples, each with its connection and time, and writes it
 * to the log on request, grouped by connection. Recording, dumping and copying share one mutex, so
 * they may come from different threads. When a new sample does not fit, the oldest ones go first.
 */
#include "session/control/stats/rtc_stats_collector.h"

#include <ctime>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/logging/log.h"
#include "session/control/stats/stats_format.h"

namespace vopa {
namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;

// "hh:mm:ss:mmm " in local time.
std::string TimePrefix(uint64_t timeNs) {
    const std::time_t seconds = static_cast<std::time_t>(timeNs / kNanosPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The remainder below one second becomes milliseconds: 1500000000 ns leaves 500000000, shown
    // as 500.
    return fmt::format("{:02}:{:02}:{:02}:{:03} ", local.tm_hour, local.tm_min, local.tm_sec,
                       timeNs % kNanosPerSecond / 1000000);
}

}  // namespace

RtcStatsCollector& RtcStatsCollector::Instance() {
    static RtcStatsCollector collector(Logger::Instance()->GetComponent(""));
    return collector;
}

RtcStatsCollector::RtcStatsCollector(const std::shared_ptr<LogComponent>& parentLog, WallClock clock)
    : log_(parentLog->CreateChild("stats")), clock_(std::move(clock)) {}

RtcStatsCollector::~RtcStatsCollector() = default;

void RtcStatsCollector::Record(const std::string& connectionId, const rtcproto::StatsMesg& sample) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(clock_().time_since_epoch());
    const size_t bytes = sample.ByteSizeLong();
    // Turned away before the loop below, which would otherwise empty the whole history and still
    // not make room.
    if (bytes > kMaxSampleBytes) {
        VOPA_LOG_WARN(log_, "Stats sample of {} bytes not kept", bytes);
        return;
    }
    std::lock_guard lock(mutex_);
    while (!history_.empty() && (history_.size() >= kMaxEntries || historyBytes_ + bytes > kMaxSampleBytes)) {
        // Takes off the same size that was added when the entry was stored; this holds as long as
        // stored samples are not changed.
        historyBytes_ -= history_.front().stats().ByteSizeLong();
        history_.pop_front();
    }
    historyBytes_ += bytes;
    rtcproto::StatsRecordEntry& entry = history_.emplace_back();
    entry.set_connection_id(connectionId);
    // The clock is read in microseconds, so the last three digits of the stored nanoseconds are
    // zero.
    entry.set_time_ns(static_cast<uint64_t>(sinceEpoch.count()) * 1000);
    *entry.mutable_stats() = sample;
}

void RtcStatsCollector::DumpToLog() {
    std::lock_guard lock(mutex_);
    std::set<std::string> seen;
    std::vector<std::string> connections;
    for (const auto& entry : history_) {
        // insert reports true the first time an id is seen, so connections keep their order of
        // first appearance: b, a, b gives b, a.
        if (seen.insert(entry.connection_id()).second) connections.push_back(entry.connection_id());
    }
    for (const std::string& connection : connections) {
        VOPA_LOG_INFO(log_, "-------- Stats for connection: {} --------", connection);
        for (const auto& entry : history_) {
            if (entry.connection_id() != connection) continue;
            const rtcproto::StatsMesg& sample = entry.stats();
            if (!sample.has_video_encoder() || !sample.video_encoder().has_combined()) continue;
            VOPA_LOG_INFO(log_, "{} {} {}", TimePrefix(entry.time_ns()), FormatEncoderStats(sample.video_encoder().combined()),
                          FormatCaptureStats(sample.desktop_capture()));
        }
    }
}

std::deque<rtcproto::StatsRecordEntry> RtcStatsCollector::History() const {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is still held, so the caller can read it freely afterwards.
    return history_;
}

}  // namespace vopa
