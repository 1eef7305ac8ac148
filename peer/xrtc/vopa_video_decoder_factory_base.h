#pragma once

#include <memory>
#include <vector>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/sdp_video_format.h"
#include "peer/xrtc/vopa_video_decoder.h"

namespace xrtc {

// Base of the program's video decoder factories: the library asks it for
// its formats and decoders, on threads of its own.
class VopaVideoDecoderFactoryBase : public Object<XRTC_VopaVideoDecoderFactoryOpaque> {
public:
    VopaVideoDecoderFactoryBase();
    VopaVideoDecoderFactoryBase(const VopaVideoDecoderFactoryBase&) = delete;
    VopaVideoDecoderFactoryBase& operator=(const VopaVideoDecoderFactoryBase&) = delete;
    ~VopaVideoDecoderFactoryBase() override = default;

    // None: the library's own decoder serves the format.
    virtual std::unique_ptr<VopaVideoDecoderBase> CreateDecoder(const SdpVideoFormat& format) = 0;
    virtual std::vector<SdpVideoFormat> GetSupportedFormats() = 0;

    // The formats the library's own decoders support.
    static std::vector<SdpVideoFormat> BuiltInSupportedFormats();

private:
    void SetupCallbacks();

    ScopedCallback onCreateVideoDecoder_;
    ScopedCallback onGetSupportedFormats_;
};

}  // namespace xrtc
