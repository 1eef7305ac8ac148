#pragma once

#include <cstdint>
#include <memory>

#include "base/signals/signal_connections.h"
#include "media/bitmap_buffer.h"
#include "media/decoder/rtc_video_decoder_interface.h"
#include "peer/xrtc/vopa_video_decoder.h"

namespace vopa {

class LogComponent;
class RtcVideoDecoderControl;

// The library's custom decoder over one of our decoders: times each decode
// for the statistics and hands every decoded frame back to the library as
// a native frame buffer with its colour description.
class RtcVideoDecoderXRTCWrapper final : public xrtc::VopaVideoDecoderBase {
public:
    RtcVideoDecoderXRTCWrapper(const std::shared_ptr<LogComponent>& parentLog,
                               std::shared_ptr<RtcVideoDecoderControl> stats,
                               std::unique_ptr<RtcVideoDecoderInterface> decoder);
    ~RtcVideoDecoderXRTCWrapper() override;

    bool Configure(const XRTC_VideoDecoder_Settings* settings) override;
    int32_t Decode(const XRTC_VideoDecoder_DecodeInfo* info) override;
    void Release() override;

private:
    void OnDecoded(const XRTC_VideoDecoder_DecodeInfo& info, BitmapBuffer& frame);

    int64_t decodeStartUs_ = 0;
    std::shared_ptr<RtcVideoDecoderControl> stats_;
    std::unique_ptr<RtcVideoDecoderInterface> decoder_;
    const std::shared_ptr<LogComponent> log_;
    SignalConnections connections_{"unknown", nullptr};
};

// The library's decoded-frame record for `frame` (its buffer handle is
// borrowed), decoded from `info` between the two library clock readings.
XRTC_VideoFrame DecodedFrameRecord(const XRTC_VideoDecoder_DecodeInfo& info, XRTC_VideoFrameBufferOpaque* frame,
                                   int64_t decodeStartUs, int64_t decodeEndUs);
// The decoder information record: the name cut to 63 characters.
XRTC_VideoDecoder_Info DecoderInfoRecord(const RtcVideoDecoderInterface::DecoderInfo& info);

}  // namespace vopa
