#pragma once

#include <cstdint>
#include <memory>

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

    // Only decoders created afterwards see the settings.
    virtual void ApplySessionSettings(const SessionSettings& settings) = 0;
};

}  // namespace vopa
