#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "api/frame_transformer_interface.h"

namespace vopa {

// Sits in the receive path of a remote audio track, between depacketizer and
// decoder: it tells of every audio frame that arrives and passes it on
// unchanged. The library calls it on its own threads.
class AudioPacketNotifier : public webrtc::FrameTransformerInterface {
public:
    explicit AudioPacketNotifier(std::function<void()> onPacket) : onPacket_(std::move(onPacket)) {}

    void Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override;
    void RegisterTransformedFrameCallback(rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback) override;
    void RegisterTransformedFrameSinkCallback(rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback,
                                              uint32_t ssrc) override;
    void UnregisterTransformedFrameCallback() override;
    void UnregisterTransformedFrameSinkCallback(uint32_t ssrc) override;

private:
    const std::function<void()> onPacket_;
    std::mutex mutex_;
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback_;
    std::map<uint32_t, rtc::scoped_refptr<webrtc::TransformedFrameCallback>> sinkCallbacks_;
};

}  // namespace vopa
