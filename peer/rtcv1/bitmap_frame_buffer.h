#pragma once

#include "api/video/video_frame_buffer.h"
#include "media/bitmap_buffer.h"
#include "media/bitmap_picture_holder.h"

namespace vopa {

// A decoded picture handed through the library as a native frame buffer, so
// that the renderer gets the decoder's bitmap without a copy.
class BitmapFrameBuffer : public webrtc::VideoFrameBuffer, public BitmapPictureHolder {
public:
    explicit BitmapFrameBuffer(BitmapBuffer bitmap) : bitmap_(std::move(bitmap)) {}

    const BitmapBuffer& picture() const override { return bitmap_; }

    Type type() const override { return Type::kNative; }
    int width() const override { return bitmap_.rect.width; }
    int height() const override { return bitmap_.rect.height; }
    // The pixels stay in the bitmap's own format; nothing here converts them.
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override { return nullptr; }

private:
    const BitmapBuffer bitmap_;
};

}  // namespace vopa
