#pragma once

#include <memory>
#include <vector>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/sdp_video_format.h"

namespace xrtc {

// An encoder of the program's, as the library holds it. The library tells
// when it is done with it; an encoder handed to the library is deleted then.
class VopaVideoEncoderBase : public Object<XRTC_VopaVideoEncoderOpaque> {
public:
    VopaVideoEncoderBase() : Object(XRTC_VopaVideoEncoder_Create(this), false) {}
    ~VopaVideoEncoderBase() override = default;

    // Takes over `encoder` until the library is done with it.
    static void HandOver(std::unique_ptr<VopaVideoEncoderBase> encoder);

private:
    ScopedCallback onWebrtcDone_;
};

// Base of the program's video encoder factories: the library asks it for
// its formats and encoders.
class VopaVideoEncoderFactoryBase : public Object<XRTC_VopaVideoEncoderFactoryOpaque> {
public:
    VopaVideoEncoderFactoryBase();
    VopaVideoEncoderFactoryBase(const VopaVideoEncoderFactoryBase&) = delete;
    VopaVideoEncoderFactoryBase& operator=(const VopaVideoEncoderFactoryBase&) = delete;
    ~VopaVideoEncoderFactoryBase() override = default;

    // None: the library's own encoder serves the format.
    virtual std::unique_ptr<VopaVideoEncoderBase> CreateEncoder(const SdpVideoFormat& format) = 0;
    virtual std::vector<SdpVideoFormat> GetSupportedFormats() = 0;

    // The formats the library's own encoders support.
    static std::vector<SdpVideoFormat> BuiltInSupportedFormats();

private:
    ScopedCallback onCreateVideoEncoder_;
    ScopedCallback onGetSupportedFormats_;
};

// Hands at most `capacity` of `formats`, in order, to the library's places;
// the rest are released.
void MoveFormats(std::vector<SdpVideoFormat> formats, int32_t capacity, XRTC_SdpVideoFormatOpaque** places);

}  // namespace xrtc
