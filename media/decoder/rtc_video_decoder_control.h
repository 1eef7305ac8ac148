#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/signals/signal_connections.h"
#include "base/time/time_val.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class LogComponent;
class RtcControl;

// Times the decodes of one decoder: publishes a smoothed decode time on the
// control after every decode and reports minimum, maximum, average and
// count since the last request with the session's statistics.
//
// decodeStart, decodeEnd, OnDecodeEnd and OnDecodeTime belong to the
// decoding thread, and the decode time reaches the control on its runner;
// ReportStats belongs to the thread that asks for statistics.
class RtcVideoDecoderControl : public RtcControlExtension {
public:
    explicit RtcVideoDecoderControl(const std::shared_ptr<LogComponent>& parentLog);
    ~RtcVideoDecoderControl() override;

    void SetControl(std::shared_ptr<RtcControl> control) override;

    // Takes the end of a decode (PerformanceCounter) and records it.
    void OnDecodeEnd();
    void OnDecodeTime(TimeVal duration);
    void ReportStats();

    // PerformanceCounter ticks, written by the decoder side.
    int64_t decodeStart = 0;
    int64_t decodeEnd = 0;

private:
    uint64_t DurationNanoseconds() const;
    void PublishDecodeTime(TimeVal time);

    std::shared_ptr<RtcControl> control_;
    std::array<uint64_t, 8> recent_{};
    int32_t samples_ = 0;
    SignalConnections connections_{"unknown", nullptr};
    const std::shared_ptr<LogComponent> log_;
    std::mutex mutex_;
    // Guarded by mutex_.
    rtcproto::StatsMinMaxAvgInt64 accumulator_;
};

}  // namespace vopa
