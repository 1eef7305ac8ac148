#pragma once

#include <memory>
#include <optional>
#include <string>

#include "peer/rtc_peer_interface.h"
#include "peer/xrtc/vopa_video_encoder_selector_base.h"

namespace vopa {

// The library's encoder questions for one video sender, as the
// connection's video event signals: whoever listens chooses the encoder,
// synchronously, by filling in the codec.
class PC2VideoEncoderSelector : public xrtc::VopaVideoEncoderSelectorBase {
public:
    PC2VideoEncoderSelector(std::string trackId, std::shared_ptr<RtcPeerInterface::VideoEventSignals> signals)
        : trackId_(std::move(trackId)), signals_(std::move(signals)) {}

    void OnCurrentEncoder(const xrtc::SdpVideoFormat& format) override;
    xrtc::SdpVideoFormat OnAvailableBitrate(int64_t bitrate) override;
    xrtc::SdpVideoFormat OnResolutionChange(int32_t width, int32_t height) override;
    xrtc::SdpVideoFormat OnEncoderBroken() override;

private:
    // The format of the codec a receiver chose; empty when none did.
    static xrtc::SdpVideoFormat Answer(const std::optional<VideoCodec>& choice);

    const std::string trackId_;
    const std::shared_ptr<RtcPeerInterface::VideoEventSignals> signals_;
};

}  // namespace vopa
