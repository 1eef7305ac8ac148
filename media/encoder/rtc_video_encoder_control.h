#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/signals/signal_connections.h"
#include "media/encoder/encoder_active_map.h"
#include "media/encoder/encoder_quality_tracker.h"
#include "proto/rtc/session.pb.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class BitmapStorageInterface;
class LogComponent;
class RtcControl;

// The session extension that steers the VP8 encoder and reports on it: it
// keeps the maximum frame rate the peer asked for and the bitrate last set,
// turns each frame's dirty rectangles into the macroblock active map, runs
// the refinement rule (and tells the capturer whether duplicate frames may
// be suppressed) and publishes the encoder statistics on every request.
//
// The encoder's calls come from the video engine's encoding thread;
// PublishStats and OnCaptureDisplay run on the control's runner.
class RtcVideoEncoderControl : public RtcControlExtension {
public:
    using ActiveMap = EncoderActiveMap;
    using QualityTracker = EncoderQualityTracker;

    explicit RtcVideoEncoderControl(const std::shared_ptr<LogComponent>& parentLog,
                                    QualityTracker::Clock clock = TimeVal::Now);
    ~RtcVideoEncoderControl() override;

    void SetControl(std::shared_ptr<RtcControl> control) override;

    // Encoding thread. `storage` may be null: the whole picture counts as changed.
    void OnFrame(BitmapStorageInterface* storage);
    void OnEncodedFrame(uint64_t size, double quantizerFraction);
    void OnPacketLoss(float fraction);
    void SetTargetBitrate(uint32_t kbps);
    void AddRttSample(int64_t rttMs);

    double maxFps() const;
    uint32_t bitrate() const { return quality_.bitrate(); }
    int32_t MinQp(uint32_t kbps) const { return quality_.MinQp(kbps); }
    ActiveMap& activeMap() { return activeMap_; }

    // Control's runner.
    void PublishStats();
    void OnCaptureDisplay(const rtcproto::SetDesktopCaptureDisplayMesg& request);

private:
    void AddSample(rtcproto::StatsMinMaxAvgInt64* (rtcproto::StatsVideoEncoderCombinedMesg::*cell)(),
                   int64_t sample);

    double maxFps_ = 60.0;
    std::shared_ptr<RtcControl> control_;
    int64_t frameStart_ = 0;
    int64_t frameEncoded_ = 0;
    SignalConnections connections_{"unknown", nullptr};
    const std::shared_ptr<LogComponent> log_;
    rtcproto::StatsVideoEncoderCombinedMesg stats_;
    ActiveMap activeMap_;
    QualityTracker quality_;
    const QualityTracker::Clock clock_;
    // Guards maxFps_, control_ and stats_.
    mutable std::mutex lock_;
};

}  // namespace vopa
