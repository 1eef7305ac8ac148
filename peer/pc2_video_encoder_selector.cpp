/*
 * Turns the library's encoder callbacks into signals tagged with the track id. For the three
 * questions, listeners fill in an optional codec, which goes back to the library as a format.
 */
#include "peer/pc2_video_encoder_selector.h"

namespace vopa {

void PC2VideoEncoderSelector::OnCurrentEncoder(const xrtc::SdpVideoFormat& format) {
    signals_->CurrentEncoder(trackId_, CodecFromName(format.GetName().GetData()));
}

xrtc::SdpVideoFormat PC2VideoEncoderSelector::OnAvailableBitrate(int64_t bitrate) {
    std::optional<VideoCodec> choice;
    // The choice is read as soon as the signal returns, so a listener must fill it in during the
    // call.
    signals_->AvailableBitrate(trackId_, bitrate, choice);
    return Answer(choice);
}

xrtc::SdpVideoFormat PC2VideoEncoderSelector::OnResolutionChange(int32_t width, int32_t height) {
    std::optional<VideoCodec> choice;
    signals_->ResolutionChange(trackId_, width, height, choice);
    return Answer(choice);
}

xrtc::SdpVideoFormat PC2VideoEncoderSelector::OnEncoderBroken() {
    std::optional<VideoCodec> choice;
    signals_->EncoderBroken(trackId_, choice);
    return Answer(choice);
}

xrtc::SdpVideoFormat PC2VideoEncoderSelector::Answer(const std::optional<VideoCodec>& choice) {
    return choice ? xrtc::SdpVideoFormat::Create(CodecName(*choice)) : xrtc::SdpVideoFormat();
}

}  // namespace vopa
