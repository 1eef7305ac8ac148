#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"

namespace xrtc {

// A decoder of the program's, as the library holds it. The library tells
// when it is done with it; a decoder handed to the library is deleted then.
class VopaVideoDecoder : public Object<XRTC_VopaVideoDecoderOpaque> {
public:
    VopaVideoDecoder() : Object(XRTC_VopaVideoDecoder_Create(this), false) {}
    VopaVideoDecoder(const VopaVideoDecoder&) = delete;
    VopaVideoDecoder& operator=(const VopaVideoDecoder&) = delete;
    ~VopaVideoDecoder() override = default;

    void SetOnWebrtcDone(std::function<void()> function) {
        onWebrtcDone_.Register(get(), &XRTC_AddCallback_VopaVideoDecoder_OnWebrtcDone, false, std::move(function));
    }

protected:
    ScopedCallback configure_;
    ScopedCallback decode_;
    ScopedCallback onWebrtcDone_;
    ScopedCallback release_;
};

// Base of the program's decoders: the library's Configure, Decode and
// Release land in the virtual operations, on its decoding thread.
class VopaVideoDecoderBase : public VopaVideoDecoder {
public:
    VopaVideoDecoderBase() { SetupCallbacks(); }
    ~VopaVideoDecoderBase() override = default;

    virtual bool Configure(const XRTC_VideoDecoder_Settings* settings) = 0;
    // XRTC_VIDEO_DECODED, XRTC_VIDEO_NO_PICTURE or XRTC_VIDEO_FAILED.
    virtual int32_t Decode(const XRTC_VideoDecoder_DecodeInfo* info) = 0;
    virtual void Release() = 0;

    // Takes over `decoder` until the library is done with it.
    static void HandOver(std::unique_ptr<VopaVideoDecoderBase> decoder);

private:
    void SetupCallbacks();
};

}  // namespace xrtc
