#pragma once

#include <cstdint>
#include <memory>

#include "peer/xrtc/object.h"

namespace xrtc {

// The library's frame buffer handle (with its reference).
class VideoFrameBuffer : public Object<XRTC_VideoFrameBufferOpaque> {
public:
    VideoFrameBuffer() = default;
    VideoFrameBuffer(XRTC_VideoFrameBufferOpaque* handle, bool addRef) : Object(handle, addRef) {}
};

// A frame buffer whose pixels the program holds.
class NativeVideoFrameBuffer : public Object<XRTC_NativeVideoFrameBufferOpaque> {
public:
    using Object::Object;

    void SetResolution(int32_t width, int32_t height) {
        if (get()) XRTC_NativeVideoFrameBuffer_SetResolution(get(), width, height);
    }
    VideoFrameBuffer ToVideoFrameBuffer() const {
        return get() ? VideoFrameBuffer(XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(get()), false)
                     : VideoFrameBuffer();
    }
};

// Hands a copy of a `T` to the library as a native frame buffer; the copy
// lives until the library deletes its buffer (and while this wrapper lives).
template <typename T>
class NativeVideoFrameBufferWrapper : public NativeVideoFrameBuffer {
public:
    explicit NativeVideoFrameBufferWrapper(const T& frame)
        : NativeVideoFrameBuffer(XRTC_NativeVideoFrameBuffer_Create(this), false),
          frame_(std::make_shared<T>(frame)) {
        if (!get()) return;
        auto* record = new UserData{frame_};
        XRTC_NativeVideoFrameBuffer_SetUserData(get(), record);
        // The buffer keeps the registration (the handle returned is borrowed)
        // and calls it once, when it goes.
        XRTC_AddCallback_NativeVideoFrameBuffer_OnDelete(get(), record, &OnDelete);
    }

    const std::shared_ptr<T>& frame() const { return frame_; }

    // The frame a library frame buffer carries when one of these made it;
    // empty for any other buffer.
    static std::shared_ptr<T> FrameOf(XRTC_VideoFrameBufferOpaque* buffer) {
        XRTC_NativeVideoFrameBufferOpaque* native = buffer ? XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(buffer) : nullptr;
        if (!native) return nullptr;
        const NativeVideoFrameBuffer held(native, false);
        const auto* record = static_cast<const UserData*>(XRTC_NativeVideoFrameBuffer_GetUserData(native));
        return record ? record->frame : nullptr;
    }

private:
    struct UserData {
        std::shared_ptr<T> frame;
    };

    static void OnDelete(void* context) { delete static_cast<UserData*>(context); }

    std::shared_ptr<T> frame_;
};

}  // namespace xrtc
