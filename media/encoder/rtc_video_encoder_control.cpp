/*
 * Links the video encoder with the session's control: encoder events update the active map, the
 * refinement state and the statistics, and the control receives the statistics and the request to
 * suppress duplicates. For each frame OnFrame comes first, since OnEncodedFrame measures from the
 * time it stored. lock_ guards the statistics, the control and the frame rate limit. The map and
 * the quality tracker are used outside it, so calls that reach them must not overlap.
 */
#include "media/encoder/rtc_video_encoder_control.h"

#include <cmath>
#include <utility>

#include "base/logging/log.h"
#include "media/bitmap_storage.h"
#include "media/performance_counter.h"
#include "session/control/rtc_control.h"
#include "session/control/update_min_max_avg.h"

namespace vopa {
namespace {

using Combined = rtcproto::StatsVideoEncoderCombinedMesg;
using CellOf = rtcproto::StatsMinMaxAvgInt64* (Combined::*)();

// PublishStats tests and resets the cells listed here. A cell that is sampled but not listed would
// never cause a message by itself and would keep its old samples.
constexpr CellOf kCells[] = {
    &Combined::mutable_encode_time_us, &Combined::mutable_frame_size,  &Combined::mutable_quantizer,
    &Combined::mutable_quantizer_max,  &Combined::mutable_rtt_ms,      &Combined::mutable_packet_loss,
    &Combined::mutable_target_bitrate_kbps, &Combined::mutable_max_fps,
};

constexpr int64_t kLargestQuantizer = 63;

}  // namespace

// quality_ copies the clock and clock_ then takes the original, so quality_ has to be declared
// before clock_, or it would copy a moved-from function.
RtcVideoEncoderControl::RtcVideoEncoderControl(const std::shared_ptr<LogComponent>& parentLog,
                                               QualityTracker::Clock clock)
    : log_(parentLog->CreateChild("rtc.venc_control")),
      activeMap_(parentLog),
      quality_(parentLog, clock),
      clock_(std::move(clock)) {}

// The handlers capture this, so they are disconnected before the members they use are destroyed.
RtcVideoEncoderControl::~RtcVideoEncoderControl() { connections_.DisconnectAll(false); }

void RtcVideoEncoderControl::SetControl(std::shared_ptr<RtcControl> control) {
    // The former control is cut off before the new one is stored, so requests come from one
    // control at a time. A null control just leaves this object unconnected.
    connections_.DisconnectAll(false);
    {
        std::lock_guard guard(lock_);
        control_ = control;
    }
    if (!control) return;
    connections_.ConnectSameThread(control->OnRequestStats, [this] { PublishStats(); });
    connections_.ConnectSameThread(control->OnSetCaptureDisplay,
                                   [this](const rtcproto::SetDesktopCaptureDisplayMesg& request) {
                                       OnCaptureDisplay(request);
                                   });
}

// Callers must hold lock_. The accessor creates its cell on first use, so the cell needs no
// set-up.
void RtcVideoEncoderControl::AddSample(CellOf cell, int64_t sample) { UpdateMinMaxAvg(*(stats_.*cell)(), sample); }

double RtcVideoEncoderControl::maxFps() const {
    std::lock_guard guard(lock_);
    return maxFps_;
}

void RtcVideoEncoderControl::OnFrame(BitmapStorageInterface* storage) {
    bool changed = true;
    if (storage) {
        changed = activeMap_.Update(*storage);
    } else {
        // Without a storage there are no rectangles to go by, so the whole picture is encoded and
        // counts as changed.
        activeMap_.Fill(1);
    }
    if (changed) quality_.Touch("FBUpdate");
    // Taken last, so the time spent on the map is not counted as encoding.
    frameStart_ = PerformanceCounter();
}

void RtcVideoEncoderControl::OnEncodedFrame(uint64_t size, double quantizerFraction) {
    frameEncoded_ = PerformanceCounter();
    const int64_t elapsedUs = TicksToMicroseconds(frameEncoded_ - frameStart_);
    // Scales 0..1 to 0..63 and cuts the fraction off: 0.5 gives 31.5 and so 31.
    const auto quantizer = static_cast<int32_t>(quantizerFraction * kLargestQuantizer);
    std::shared_ptr<RtcControl> control;
    {
        std::lock_guard guard(lock_);
        AddSample(&Combined::mutable_encode_time_us, elapsedUs);
        AddSample(&Combined::mutable_frame_size, static_cast<int64_t>(size));
        AddSample(&Combined::mutable_quantizer, quantizer);
        AddSample(&Combined::mutable_quantizer_max, kLargestQuantizer);
        // A reference of its own keeps the control alive after the lock is released, even if
        // SetControl replaces it meanwhile.
        control = control_;
    }
    // Has to come before allowDuplicates is read below, because this call settles that flag for
    // the frame.
    quality_.OnQp(quantizer, activeMap_);
    if (!control || !control->runner()) return;
    // Sent after every frame, not only on a change: the capturer may have
    // missed an earlier one.
    const bool suppress = !quality_.allowDuplicates();
    // Captures the control and the flag's value but not this, so the task can run after this
    // object is gone.
    control->runner()->RunAsync([control, suppress] {
        rtcproto::ControlEvent event;
        event.mutable_suppress_duplicate_frames()->set_suppress(suppress);
        control->HandleControlEvent(event, true);
    });
}

void RtcVideoEncoderControl::OnPacketLoss(float fraction) {
    // Loss is counted in steps of 1/255 and cut to a whole number: 1 % gives 2.55, so 2, which is
    // ignored, while 2 % gives 5 and reopens the refinement window.
    const auto lost = static_cast<int64_t>(fraction * 255.0f);
    if (static_cast<uint32_t>(lost) > 2) quality_.Touch("packet loss");
    std::lock_guard guard(lock_);
    AddSample(&Combined::mutable_packet_loss, lost);
}

void RtcVideoEncoderControl::SetTargetBitrate(uint32_t kbps) {
    // Selects the floor that the next OnQp compares with.
    quality_.set_bitrate(kbps);
    std::lock_guard guard(lock_);
    AddSample(&Combined::mutable_target_bitrate_kbps, kbps);
}

void RtcVideoEncoderControl::AddRttSample(int64_t rttMs) {
    std::lock_guard guard(lock_);
    AddSample(&Combined::mutable_rtt_ms, rttMs);
}

void RtcVideoEncoderControl::OnCaptureDisplay(const rtcproto::SetDesktopCaptureDisplayMesg& request) {
    // A rate that is not a number says nothing; keep the current one.
    if (!request.has_max_frame_rate() || std::isnan(request.max_frame_rate())) return;
    const double asked = request.max_frame_rate();
    // Limits the rate to 1..60 before it is rounded up: 0.2 becomes 1, 29.97 becomes 30 and 100
    // becomes 60.
    const double capped = asked < 1.0 ? 1.0 : std::min(60.0, asked);
    std::lock_guard guard(lock_);
    maxFps_ = std::ceil(capped);
    VOPA_LOG_TRACE(log_, "MaxFPS: {}", maxFps_);
    AddSample(&Combined::mutable_max_fps, static_cast<int64_t>(maxFps_));
}

void RtcVideoEncoderControl::PublishStats() {
    rtcproto::StatsMesg message;
    std::shared_ptr<RtcControl> control;
    {
        std::lock_guard guard(lock_);
        bool anySample = false;
        for (const CellOf cell : kCells) anySample |= (stats_.*cell)()->count() != 0;
        // With no sample since the last message there is nothing to report, so none is sent.
        if (!anySample) return;
        stats_.set_timestamp_ms(static_cast<uint64_t>(clock_().WholeMilliseconds()));
        *message.mutable_video_encoder()->mutable_combined() = stats_;
        // Follows the copy into the message, so each message covers only the samples gathered
        // since the one before. Copy and reset share one lock, so no sample falls between them.
        for (const CellOf cell : kCells) {
            (stats_.*cell)()->Clear();
            (stats_.*cell)()->set_count(0);
        }
        control = control_;
    }
    // Recorded outside the lock: the control's subscribers run inside the call.
    if (control) control->RecordStats(message);
}

}  // namespace vopa
