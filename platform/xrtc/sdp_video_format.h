#pragma once

#include <vector>

#include "absl/types/optional.h"
#include "api/video_codecs/sdp_video_format.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_SdpVideoFormatOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_SdpVideoFormatOpaque(webrtc::SdpVideoFormat described) : format(std::move(described)) {}
    const webrtc::SdpVideoFormat format;
};

namespace vopa::platform::xrtc {

// Most formats a program's factory is asked for at once.
constexpr int32_t kMaxProgramFormats = 64;

using FormatsSlot = CallbackSlot<int32_t, XRTC_SdpVideoFormatOpaque**>;

// The formats the program lists through `slot`; none without a registration.
std::vector<webrtc::SdpVideoFormat> AskFormats(const FormatsSlot& slot);
// New handles for up to `count` formats in `formats`; how many were filled.
int32_t HandOverFormats(const std::vector<webrtc::SdpVideoFormat>& list, int32_t count,
                        XRTC_SdpVideoFormatOpaque** formats);
// The format an answer handle names, taking over its reference.
absl::optional<webrtc::SdpVideoFormat> TakeFormat(XRTC_SdpVideoFormatOpaque* answer);

}  // namespace vopa::platform::xrtc
