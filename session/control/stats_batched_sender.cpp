/*
 * Merges recorded samples into one pending message and sends it on a timer. Each tick raises a
 * request through the control; samples come back through OnRecordStats into batch_, and a delayed
 * task takes the batch and sends it. SetControl connects these parts, or with null takes them
 * apart while leaving batch_ alone.
 */
#include "session/control/stats_batched_sender.h"

#include <cmath>
#include <utility>

#include "base/logging/log_component.h"
#include "proto/rtc/session.pb.h"
#include "session/control/rtc_control.h"

namespace vopa {

StatsBatchedSender::StatsBatchedSender(const std::shared_ptr<LogComponent>& parentLog, TimedTaskQueue::Clock clock)
    : log_(parentLog->CreateChild("rtc.stats_batched")), timer_(std::move(clock)) {}

StatsBatchedSender::~StatsBatchedSender() {
    // The signal handler, the timer and the delayed send all capture this, so they are cut off
    // before any member is destroyed.
    connections_.DisconnectAll(false);
    timer_.Stop();
    sendRunner_.Reset();
}

void StatsBatchedSender::SetControl(std::shared_ptr<RtcControl> control) {
    // OnTimer and SendBatch use control_ without a null check, so both must be stopped before it
    // is replaced.
    connections_.DisconnectAll(false);
    sendRunner_.Reset();
    timer_.Stop();
    control_ = std::move(control);
    if (!control_) return;
    connections_.ConnectSameThread(control_->OnRecordStats,
                                   [this](const rtcproto::StatsMesg& sample) { MergeStatsIntoBatch(batch_, sample); });
    timer_.Init(control_->runner(), kRequestInterval, [this] { OnTimer(); });
    sendRunner_.SetRunner(control_->runner());
    timer_.Start(kRequestInterval);
}

void StatsBatchedSender::OnTimer() {
    rtcproto::ControlEvent event;
    event.mutable_request_stats();
    control_->HandleControlEvent(event, true);
    sendRunner_.RunAsync([this] { SendBatch(); }, kSendDelay);
}

void StatsBatchedSender::SendBatch() {
    std::optional<rtcproto::StatsMesg> stats = TakeBatchedStats(batch_);
    if (!stats) return;
    rtcproto::ControlPeer message;
    *message.mutable_stats() = std::move(*stats);
    control_->Send(message);
}

void MergeStatsIntoBatch(rtcproto::StatsMesg& batch, const rtcproto::StatsMesg& sample) {
    if (sample.video_encoder().has_combined()) {
        rtcproto::StatsVideoEncoderMesg& encoder = *batch.mutable_video_encoder();
        // Cleared first, so the combined statistics end up as the only content of the encoder
        // part.
        encoder.Clear();
        *encoder.mutable_combined() = sample.video_encoder().combined();
    }
    if (sample.has_desktop_capture()) *batch.mutable_desktop_capture() = sample.desktop_capture();
    if (sample.has_video_decoder()) *batch.mutable_video_decoder() = sample.video_decoder();
    if (sample.has_peer_connection()) *batch.mutable_peer_connection() = sample.peer_connection();
}

std::optional<rtcproto::StatsMesg> TakeBatchedStats(rtcproto::StatsMesg& batch) {
    if (!batch.has_video_encoder() && !batch.has_desktop_capture() && !batch.has_video_decoder() &&
        !batch.has_peer_connection()) {
        return std::nullopt;
    }
    std::optional<rtcproto::StatsMesg> taken(std::move(batch));
    // A moved-from message has unspecified content; Clear makes the has_ checks start from a truly
    // empty batch.
    batch.Clear();
    return taken;
}

}  // namespace vopa
