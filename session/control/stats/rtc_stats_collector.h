#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "proto/rtc/stats.pb.h"

namespace vopa {

class LogComponent;

// The process-wide history of the statistics samples that peers sent, for
// the diagnostic log bundle: the newest 1800 of all connections, each with
// its connection id and arrival time, at most 64 MiB of samples in all (a
// peer chooses their size). Record runs on sessions' runners, DumpToLog on
// the GUI thread.
class RtcStatsCollector {
public:
    static constexpr size_t kMaxEntries = 1800;
    static constexpr size_t kMaxSampleBytes = size_t{64} << 20;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Made on first use, with the logger's root component as parent.
    static RtcStatsCollector& Instance();

    explicit RtcStatsCollector(const std::shared_ptr<LogComponent>& parentLog,
                               WallClock clock = &std::chrono::system_clock::now);
    RtcStatsCollector(const RtcStatsCollector&) = delete;
    RtcStatsCollector& operator=(const RtcStatsCollector&) = delete;
    virtual ~RtcStatsCollector();

    // Keeps a copy; the oldest entries go when the history is full. A sample
    // larger than the whole bound is not kept.
    void Record(const std::string& connectionId, const rtcproto::StatsMesg& sample);
    // Per connection, in order of first appearance: a header line, then one
    // line per sample that carries encoder statistics. Info level on "stats".
    void DumpToLog();

    std::deque<rtcproto::StatsRecordEntry> History() const;

private:
    const std::shared_ptr<LogComponent> log_;
    const WallClock clock_;
    mutable std::mutex mutex_;
    std::deque<rtcproto::StatsRecordEntry> history_;
    size_t historyBytes_ = 0;
};

}  // namespace vopa
