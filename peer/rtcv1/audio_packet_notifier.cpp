/*
 * Reports each audio frame through onPacket_, then hands it on unchanged to the callback
 * registered for its SSRC, or else to the general one. The mutex guards both kinds of
 * registration.
 */
#include "peer/rtcv1/audio_packet_notifier.h"

namespace vopa {

void AudioPacketNotifier::Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) {
    onPacket_();
    // This reference keeps the callback alive once the lock is released, even if it is
    // unregistered meanwhile. OnTransformedFrame thus runs without mutex_ held.
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> next;
    {
        std::lock_guard lock(mutex_);
        const auto sink = sinkCallbacks_.find(frame->GetSsrc());
        // An entry for the SSRC wins even when it is null, and the frame is then dropped.
        next = sink != sinkCallbacks_.end() ? sink->second : callback_;
    }
    if (next) next->OnTransformedFrame(std::move(frame));
}

void AudioPacketNotifier::RegisterTransformedFrameCallback(
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void AudioPacketNotifier::RegisterTransformedFrameSinkCallback(
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback, uint32_t ssrc) {
    std::lock_guard lock(mutex_);
    sinkCallbacks_[ssrc] = std::move(callback);
}

void AudioPacketNotifier::UnregisterTransformedFrameCallback() {
    std::lock_guard lock(mutex_);
    callback_ = nullptr;
}

void AudioPacketNotifier::UnregisterTransformedFrameSinkCallback(uint32_t ssrc) {
    std::lock_guard lock(mutex_);
    sinkCallbacks_.erase(ssrc);
}

}  // namespace vopa
