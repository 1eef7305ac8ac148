#pragma once

#include <memory>

#include "peer/xrtc/object.h"
#include "peer/xrtc/vopa_video_decoder_factory_base.h"
#include "peer/xrtc/vopa_video_encoder_factory_base.h"

namespace vopa {

class VideoDecoderFactory;

// The codec factories a connection's engine is made with. An empty member
// leaves the connection's default in place.
struct Pc2MediaFactories {
    std::unique_ptr<xrtc::VopaVideoEncoderFactoryBase> videoEncoder;
    std::unique_ptr<xrtc::VopaVideoDecoderFactoryBase> videoDecoder;
    // The decoder factory above when it is the client's own, whose formats
    // the protocol client reads; null otherwise.
    VideoDecoderFactory* clientVideoDecoder = nullptr;
    xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> audioDecoder;

    // Takes the client's own decoder factory. A template so that only the
    // caller, which knows the type, needs its definition.
    template <typename ClientDecoderFactory>
    void SetClientVideoDecoder(std::unique_ptr<ClientDecoderFactory> factory) {
        clientVideoDecoder = factory.get();
        videoDecoder = std::move(factory);
    }
};

}  // namespace vopa
