#pragma once

// Media stand-ins for rtcv1 tests: a capturer the test drives, libwebrtc's
// VP8 decoder handing on bitmaps as the media pipeline's does, and a tone
// for the local audio track.

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "api/make_ref_counted.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_decoder.h"
#include "media/audio/audio_stream.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "peer/rtc_peer_interface.h"
#include "peer/rtcv1/bitmap_frame_buffer.h"
#include "peer/video_source.h"
#include "rtc_base/time_utils.h"

namespace vopa::testing {

// A capturer the test drives: Emit sends one grey 320x240 frame while running.
class TestVideoSource : public VideoSource {
public:
    explicit TestVideoSource(bool& running) : running_(running) {}
    void Start() override { running_ = true; }
    void Stop() override { running_ = false; }

    void Emit() {
        if (!running_) return;
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(320, 240);
        webrtc::I420Buffer::SetBlack(buffer.get());
        const webrtc::VideoFrame frame =
            webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_us(rtc::TimeMicros()).build();
        Frame(&frame, rtc::TimeMillis());
    }

private:
    bool& running_;
};

// libwebrtc's VP8 decoder, its pictures handed on as bitmaps of their size,
// as the media pipeline's decoder hands its own.
class BitmapVp8Decoder : public webrtc::VideoDecoder, public webrtc::DecodedImageCallback {
public:
    bool Configure(const Settings& settings) override { return decoder_->Configure(settings); }
    int32_t Decode(const webrtc::EncodedImage& image, bool missingFrames, int64_t renderTimeMs) override {
        return decoder_->Decode(image, missingFrames, renderTimeMs);
    }
    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override {
        next_ = callback;
        return decoder_->RegisterDecodeCompleteCallback(this);
    }
    int32_t Release() override { return decoder_->Release(); }

    int32_t Decoded(webrtc::VideoFrame& decoded) override {
        BitmapBuffer bitmap;
        bitmap.rect = {0, 0, decoded.width(), decoded.height()};
        webrtc::VideoFrame frame(decoded);
        frame.set_video_frame_buffer(rtc::make_ref_counted<BitmapFrameBuffer>(bitmap));
        return next_->Decoded(frame);
    }

private:
    const std::unique_ptr<webrtc::VideoDecoder> decoder_ = webrtc::VP8Decoder::Create();
    webrtc::DecodedImageCallback* next_ = nullptr;
};

// 10 ms of a 440 Hz tone, 48 kHz 16-bit stereo, into the producer's ring.
inline void WriteTone(PcmRing& ring, uint32_t& sample) {
    for (int frame = 0; frame < 480; ++frame, ++sample) {
        const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * sample / 48000.0));
        for (int channel = 0; channel < 2; ++channel) {
            for (int byte = 0; byte < 2; ++byte) {
                ring.data[ring.write++ & (PcmRing::kSize - 1)] = static_cast<uint8_t>(value >> (8 * byte));
            }
        }
    }
}

// The rectangles of the bitmaps that a frame signal delivers on the
// library's decoding thread; it stays alive as long as the signal may call.
class RenderedFrames {
public:
    static std::shared_ptr<RenderedFrames> Watch(RtcPeerInterface::FrameSignal& frames) {
        auto rendered = std::make_shared<RenderedFrames>();
        frames.connect([rendered](const BitmapBuffer& bitmap) {
            std::lock_guard lock(rendered->mutex_);
            rendered->rects_.push_back(bitmap.rect);
        });
        return rendered;
    }

    std::optional<Rect> First() {
        std::lock_guard lock(mutex_);
        if (rects_.empty()) return std::nullopt;
        return rects_.front();
    }

private:
    std::mutex mutex_;
    std::vector<Rect> rects_;
};

}  // namespace vopa::testing
