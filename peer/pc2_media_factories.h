#pragma once

#include <memory>

#include "peer/video_decoder_factory_interface.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/vopa_video_decoder_factory_base.h"
#include "peer/xrtc/vopa_video_encoder_factory_base.h"

namespace vopa {

// The codec factories a connection's engine is made with. An empty member
// leaves the connection's default in place.
struct Pc2MediaFactories {
    std::unique_ptr<xrtc::VopaVideoEncoderFactoryBase> videoEncoder;
    std::unique_ptr<xrtc::VopaVideoDecoderFactoryBase> videoDecoder;
    // The decoder factory above when it is the client's own, whose formats
    // the protocol client reads; null otherwise.
    VideoDecoderFactoryInterface* clientVideoDecoder = nullptr;
    xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> audioDecoder;

    // Takes the client's own decoder factory.
    void SetClientVideoDecoder(std::unique_ptr<VideoDecoderFactoryInterface> factory) {
        clientVideoDecoder = factory.get();
        videoDecoder = std::move(factory);
    }
};

}  // namespace vopa
