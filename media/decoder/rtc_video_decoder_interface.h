#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "media/bitmap_buffer.h"
#include "media/bitmap_storage_factory.h"
#include "media/video_codec.h"
#include "platform/xrtc/xrtc.h"

namespace vopa {

// One frame decoder of the rtcv2 connection, driven by the library bridge
// on the library's decoding thread.
class RtcVideoDecoderInterface {
public:
    struct DecoderInfo {
        std::string implementationName;
        bool isHardwareAccelerated = false;
    };

    virtual ~RtcVideoDecoderInterface() = default;
    // (Re)creates the decoding library's context.
    virtual bool Init() = 0;
    // XRTC_VIDEO_DECODED (FrameDecoded was emitted), XRTC_VIDEO_NO_PICTURE
    // or XRTC_VIDEO_FAILED.
    virtual int32_t Decode(const XRTC_VideoDecoder_DecodeInfo* info) = 0;
    virtual void Release() = 0;
    virtual DecoderInfo ImplementationName() const = 0;

    // Emitted inside Decode for each delivered frame; the frame is valid
    // only during the call: receivers keep it by copying the buffer.
    signals::signal<void(const XRTC_VideoDecoder_DecodeInfo&, BitmapBuffer&)> FrameDecoded;
};

// A family of decoders over one decoding library.
class RtcVideoDecoderFactory {
public:
    struct SupportedCodec {
        VideoCodec codec = kVideoCodecNone;
        // 1 ordinary, 2 preferred.
        int32_t rank = 1;
        // The decoder identifier of the family's decoder.
        std::string implementation;
        friend bool operator==(const SupportedCodec&, const SupportedCodec&) = default;
    };

    virtual ~RtcVideoDecoderFactory() = default;
    virtual std::vector<SupportedCodec> SupportedCodecs() const = 0;
    // None when `entry` names another family's decoder.
    virtual std::unique_ptr<RtcVideoDecoderInterface> Create(const SupportedCodec& entry,
                                                             std::shared_ptr<BitmapStorageFactory> storages) = 0;
};

}  // namespace vopa
