/*
 * Carries a captured picture through WebRTC as a native frame buffer. Our own encoder gets the
 * picture back with PictureOf, while other code can ask for an I420 view with ToI420; both reach
 * the same storage, so no pixels are copied.
 */
#include "media/encoder/bitmap_video_frame_buffer.h"

#include <utility>

#include "api/make_ref_counted.h"
#include "common_video/include/video_frame_buffer.h"

namespace vopa {

rtc::scoped_refptr<BitmapVideoFrameBuffer> BitmapVideoFrameBuffer::Create(BitmapBuffer picture) {
    return rtc::make_ref_counted<BitmapVideoFrameBuffer>(std::move(picture));
}

const BitmapBuffer* BitmapVideoFrameBuffer::PictureOf(const webrtc::VideoFrameBuffer& buffer) {
    if (buffer.type() != Type::kNative) return nullptr;
    // Other code can define native buffers too, so the type alone proves nothing. The pointer
    // returned is valid only as long as the buffer.
    const auto* ours = dynamic_cast<const BitmapVideoFrameBuffer*>(&buffer);
    return ours ? &ours->picture_ : nullptr;
}

int BitmapVideoFrameBuffer::width() const { return picture_.storage() ? picture_.storage()->GetSize().width : 0; }

int BitmapVideoFrameBuffer::height() const {
    return picture_.storage() ? picture_.storage()->GetSize().height : 0;
}

rtc::scoped_refptr<webrtc::I420BufferInterface> BitmapVideoFrameBuffer::ToI420() {
    const std::shared_ptr<BitmapStorageInterface> storage = picture_.storage();
    I420Buffer* planes = storage ? storage->GetI420() : nullptr;
    if (!planes) return nullptr;
    // The callback does nothing when run; its capture of storage is what keeps the planes alive.
    return webrtc::WrapI420Buffer(width(), height(), planes->DataY(), static_cast<int>(planes->StrideY()),
                                  planes->DataU(), static_cast<int>(planes->StrideU()), planes->DataV(),
                                  static_cast<int>(planes->StrideV()), [storage] {});
}

}  // namespace vopa
