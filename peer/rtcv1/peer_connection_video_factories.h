#pragma once

#include <memory>
#include <vector>

#include "api/video/video_codec_type.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "base/signals/signal.h"

namespace vopa {

class LogComponent;

// The encoder factory of an rtcv1 connection: it offers VP8 only and asks its
// listeners for every encoder; none supplied gives the library none.
class PeerConnectionVideoEncoderFactory : public webrtc::VideoEncoderFactory {
public:
    explicit PeerConnectionVideoEncoderFactory(const std::shared_ptr<LogComponent>& parentLog);
    ~PeerConnectionVideoEncoderFactory() override;

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;

    signals::signal<void(webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder)> Create;

private:
    const std::shared_ptr<LogComponent> log_;
};

// The decoder factory of an rtcv1 connection: it asks its listeners for
// every decoder.
class PeerConnectionVideoDecoderFactory : public webrtc::VideoDecoderFactory {
public:
    explicit PeerConnectionVideoDecoderFactory(const std::shared_ptr<LogComponent>& parentLog);
    ~PeerConnectionVideoDecoderFactory() override;

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override;

    signals::signal<void(webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoDecoder>& decoder)> Create;

private:
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
