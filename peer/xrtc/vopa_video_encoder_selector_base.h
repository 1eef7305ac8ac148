#pragma once

#include <cstdint>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/sdp_video_format.h"

namespace xrtc {

// Base of the program's encoder selectors: the library reports the current
// encoder and asks, on bitrate and resolution changes and a broken
// encoder, for a format to switch to (empty: keep the current one). Called
// on the library's encoder threads.
class VopaVideoEncoderSelectorBase : public Object<XRTC_VopaVideoEncoderSelectorOpaque> {
public:
    VopaVideoEncoderSelectorBase();
    VopaVideoEncoderSelectorBase(const VopaVideoEncoderSelectorBase&) = delete;
    VopaVideoEncoderSelectorBase& operator=(const VopaVideoEncoderSelectorBase&) = delete;
    ~VopaVideoEncoderSelectorBase() override = default;

    virtual void OnCurrentEncoder(const SdpVideoFormat& format) = 0;
    virtual SdpVideoFormat OnAvailableBitrate(int64_t bitrate) = 0;
    virtual SdpVideoFormat OnResolutionChange(int32_t width, int32_t height) = 0;
    virtual SdpVideoFormat OnEncoderBroken() = 0;

private:
    ScopedCallback onCurrentEncoder_;
    ScopedCallback onAvailableBitrate_;
    ScopedCallback onResolutionChange_;
    ScopedCallback onEncoderBroken_;
};

}  // namespace xrtc
