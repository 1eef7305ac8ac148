/*
 * Helpers for decoder tests, one for each decoder interface. The first wraps encoded bytes for an
 * RtcVideoDecoderInterface and collects the frames it signals; the second is a callback that
 * records what a webrtc decoder delivers.
 */
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/video/video_frame.h"
#include "api/video_codecs/video_decoder.h"
#include "base/signals/signal_connection.h"
#include "media/bitmap_buffer.h"
#include "media/decoder/rtc_video_decoder_interface.h"
#include "peer/xrtc/data_buffer.h"

namespace vopa::testing {

// Feeds encoded frames to a decoder the way the bridge does and keeps the
// frames it delivers.
class DecoderDriver {
public:
    // The connected lambda holds `this`, so the driver must stay at its address until the
    // destructor disconnects it, and the decoder must outlive the driver.
    explicit DecoderDriver(RtcVideoDecoderInterface& decoder)
        : connection_(decoder.FrameDecoded.connect(
              [this](const XRTC_VideoDecoder_DecodeInfo&, BitmapBuffer& frame) { frames.push_back(frame); })),
          decoder_(decoder) {}
    ~DecoderDriver() { connection_.disconnect(); }

    int32_t Decode(const std::string& bytes) {
        xrtc::DataBuffer data = xrtc::DataBuffer::Create(bytes.size());
        if (!bytes.empty()) std::memcpy(data.GetData(), bytes.data(), bytes.size());
        XRTC_VideoDecoder_DecodeInfo info{};
        info.data = data.get();
        return decoder_.Decode(&info);
    }

    std::vector<BitmapBuffer> frames;

private:
    signals::connection connection_;
    RtcVideoDecoderInterface& decoder_;
};

// Keeps what a webrtc::VideoDecoder hands on, answering with `answer`.
class FrameRecorder final : public webrtc::DecodedImageCallback {
public:
    int32_t Decoded(webrtc::VideoFrame& frame) override {
        frames.push_back(frame);
        return answer;
    }
    void Decoded(webrtc::VideoFrame& frame, absl::optional<int32_t> decodeTimeMs, absl::optional<uint8_t>) override {
        // A missing decode time is kept as -1. Frames that arrive through the other overload add
        // no entry, so the two vectors may differ in length.
        decodeTimes.push_back(decodeTimeMs.value_or(-1));
        Decoded(frame);
    }

    std::vector<webrtc::VideoFrame> frames;
    std::vector<int32_t> decodeTimes;
    int32_t answer = 0;
};

}  // namespace vopa::testing
