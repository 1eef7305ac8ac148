#pragma once

#include <atomic>

#include "absl/types/optional.h"
#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {

// A frame whose pixels belong to the program: libwebrtc only passes it on.
// Its delete callback runs when the last reference, wherever held, goes.
class NativeFrame : public webrtc::VideoFrameBuffer {
public:
    ~NativeFrame() override { onDelete.Invoke(); }

    Type type() const override { return Type::kNative; }
    int width() const override { return width_.load(); }
    int height() const override { return height_.load(); }
    // The pixels cannot be read here.
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override { return nullptr; }

    void SetResolution(int width, int height) {
        width_.store(width);
        height_.store(height);
    }
    std::atomic<void*> userData{nullptr};
    CallbackSlot<> onDelete{true};

private:
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
};

// The record of a frame; `buffer` is lent for as long as the record is used.
XRTC_VideoFrame FrameRecord(const webrtc::VideoFrame& frame, XRTC_VideoFrameBufferOpaque* buffer);
// The frame of a record; none without a buffer.
absl::optional<webrtc::VideoFrame> FrameOf(const XRTC_VideoFrame& record);

absl::optional<webrtc::ColorSpace> ColorSpaceOf(const XRTC_ColorSpace& record);
XRTC_ColorSpace ColorSpaceRecord(const webrtc::ColorSpace& space);

}  // namespace vopa::platform::xrtc

// A frame buffer as libwebrtc passes it around.
struct XRTC_VideoFrameBufferOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_VideoFrameBufferOpaque(rtc::scoped_refptr<webrtc::VideoFrameBuffer> frame)
        : buffer(std::move(frame)) {}
    const rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer;
};

struct XRTC_NativeVideoFrameBufferOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_NativeVideoFrameBufferOpaque(rtc::scoped_refptr<vopa::platform::xrtc::NativeFrame> native)
        : frame(std::move(native)) {}
    const rtc::scoped_refptr<vopa::platform::xrtc::NativeFrame> frame;
};
