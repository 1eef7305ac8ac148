/*
 * Turns the library's requests for video codecs into signals. The library first asks for the
 * formats and is told VP8 alone, then asks for a codec; the factory passes an empty pointer by
 * reference through Create and returns whatever a listener put there, with its ownership. Both
 * factories log to a child of the log they are given.
 */
#include "peer/rtcv1/peer_connection_video_factories.h"

#include "base/logging/log.h"
#include <media/base/media_constants.h>
#include "api/video_codecs/video_codec.h"

namespace vopa {
namespace {

std::vector<webrtc::SdpVideoFormat> Vp8Only() { return {webrtc::SdpVideoFormat(cricket::kVp8CodecName)}; }

}  // namespace

PeerConnectionVideoEncoderFactory::PeerConnectionVideoEncoderFactory(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("pcvef")) {}

PeerConnectionVideoEncoderFactory::~PeerConnectionVideoEncoderFactory() {
    VOPA_LOG_DEBUG(log_, "PeerConnectionVideoEncoderFactory: Destroying");
}

std::vector<webrtc::SdpVideoFormat> PeerConnectionVideoEncoderFactory::GetSupportedFormats() const {
    return Vp8Only();
}

std::unique_ptr<webrtc::VideoEncoder> PeerConnectionVideoEncoderFactory::CreateVideoEncoder(
    const webrtc::SdpVideoFormat& format) {
    std::unique_ptr<webrtc::VideoEncoder> encoder;
    // Only the name of the format is passed on, as a codec type; its parameters do not reach the
    // listeners. A name the library does not know arrives as the generic type.
    Create(webrtc::PayloadStringToCodecType(format.name), encoder);
    return encoder;
}

PeerConnectionVideoDecoderFactory::PeerConnectionVideoDecoderFactory(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("pcvdf")) {}

PeerConnectionVideoDecoderFactory::~PeerConnectionVideoDecoderFactory() {
    VOPA_LOG_DEBUG(log_, "PeerConnectionVideoDecoderFactory: Destroying");
}

std::vector<webrtc::SdpVideoFormat> PeerConnectionVideoDecoderFactory::GetSupportedFormats() const {
    return Vp8Only();
}

std::unique_ptr<webrtc::VideoDecoder> PeerConnectionVideoDecoderFactory::CreateVideoDecoder(
    const webrtc::SdpVideoFormat& format) {
    std::unique_ptr<webrtc::VideoDecoder> decoder;
    Create(webrtc::PayloadStringToCodecType(format.name), decoder);
    return decoder;
}

}  // namespace vopa
