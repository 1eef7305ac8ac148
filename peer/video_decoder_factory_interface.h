#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/bitmap_storage_factory.h"
#include "peer/xrtc/vopa_video_decoder_factory_base.h"

namespace vopa {

// The decoder factory of our own that an rtcv2 connection's engine decodes
// with, as the session sees it through the connection. The session hands it
// its settings once, at its start, before decoders are made.
class VideoDecoderFactoryInterface : public xrtc::VopaVideoDecoderFactoryBase {
public:
    struct SessionSettings {
        int32_t maxThreads = 0;
        bool serializeDecoding = true;
        std::shared_ptr<BitmapStorageFactory> storageFactory;
    };

    // One decoder the factory offers, as a session lists it.
    struct SupportedDecoder {
        int32_t codec = 0;
        std::string name;  // the decoder implementation
        int32_t rank = 0;  // 1 ordinary, 2 preferred
    };

    // Only decoders created afterwards see the settings.
    virtual void ApplySessionSettings(const SessionSettings& settings) = 0;
    virtual std::vector<SupportedDecoder> SupportedDecoders() { return {}; }
};

}  // namespace vopa
