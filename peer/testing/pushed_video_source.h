#pragma once

// A local video source the test pushes pictures into, as the capture side
// does: each frame's buffer carries one of our pictures.

#include <atomic>
#include <cstdint>
#include <utility>

#include "api/make_ref_counted.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"
#include "media/bitmap_picture_holder.h"
#include "peer/video_source.h"

namespace vopa::testing {

class PictureFrameBuffer : public webrtc::VideoFrameBuffer, public BitmapPictureHolder {
public:
    explicit PictureFrameBuffer(BitmapBuffer picture) : picture_(std::move(picture)) {}
    Type type() const override { return Type::kNative; }
    int width() const override { return picture_.rect.width; }
    int height() const override { return picture_.rect.height; }
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override { return nullptr; }
    const BitmapBuffer& picture() const override { return picture_; }

private:
    const BitmapBuffer picture_;
};

// Counts its starts and stops in counters the test keeps, as the source
// itself goes to its connection.
class PushedVideoSource : public VideoSource {
public:
    PushedVideoSource(std::atomic<int>& starts, std::atomic<int>& stops) : starts_(starts), stops_(stops) {}
    void Start() override { ++starts_; }
    void Stop() override { ++stops_; }

    void Push(BitmapBuffer picture, int64_t timeMs) {
        const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(rtc::make_ref_counted<PictureFrameBuffer>(picture))
                                             .build();
        Frame(&frame, timeMs);
    }

private:
    std::atomic<int>& starts_;
    std::atomic<int>& stops_;
};

}  // namespace vopa::testing
