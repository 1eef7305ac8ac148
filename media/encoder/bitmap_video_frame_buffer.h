#pragma once

#include "api/scoped_refptr.h"
#include "api/video/video_frame_buffer.h"
#include "media/bitmap_buffer.h"
#include "media/bitmap_picture_holder.h"

namespace vopa {

// A captured picture handed to the video engine as a native frame buffer,
// so that our encoder reads the storage's planes in place.
class BitmapVideoFrameBuffer : public webrtc::VideoFrameBuffer, public BitmapPictureHolder {
public:
    static rtc::scoped_refptr<BitmapVideoFrameBuffer> Create(BitmapBuffer picture);
    // The picture a buffer carries when it is one of ours; null otherwise.
    static const BitmapBuffer* PictureOf(const webrtc::VideoFrameBuffer& buffer);

    Type type() const override { return Type::kNative; }
    int width() const override;
    int height() const override;
    // A view of the planes of an I420 storage, keeping the storage alive;
    // null for every other format.
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override;

    const BitmapBuffer& picture() const override { return picture_; }

protected:
    explicit BitmapVideoFrameBuffer(BitmapBuffer picture) : picture_(std::move(picture)) {}

private:
    const BitmapBuffer picture_;
};

}  // namespace vopa
