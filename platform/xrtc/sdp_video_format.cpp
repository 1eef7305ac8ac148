/*
 * Carries video formats between the program's handles and libwebrtc's own type. Formats asked of
 * the program arrive as handles whose references are consumed here; formats given to the program
 * leave as new handles that it must release.
 */
#include "platform/xrtc/sdp_video_format.h"

#include <array>

#include "platform/xrtc/string.h"

namespace vopa::platform::xrtc {

std::vector<webrtc::SdpVideoFormat> AskFormats(const FormatsSlot& slot) {
    // Starts as nulls, so entries the program does not fill, or a slot with no registration, add
    // nothing to the list.
    std::array<XRTC_SdpVideoFormatOpaque*, kMaxProgramFormats> formats{};
    slot.Invoke(kMaxProgramFormats, formats.data());
    std::vector<webrtc::SdpVideoFormat> listed;
    for (XRTC_SdpVideoFormatOpaque* format : formats) {
        if (absl::optional<webrtc::SdpVideoFormat> taken = TakeFormat(format)) listed.push_back(std::move(*taken));
    }
    return listed;
}

int32_t HandOverFormats(const std::vector<webrtc::SdpVideoFormat>& list, int32_t count,
                        XRTC_SdpVideoFormatOpaque** formats) {
    if (!formats || count <= 0) return 0;
    int32_t filled = 0;
    // Stops at the shorter of the two: room for 4 and a list of 2 fills 2, and later entries are
    // not written.
    for (; filled < count && static_cast<size_t>(filled) < list.size(); ++filled) {
        formats[filled] = HandOver(Make<XRTC_SdpVideoFormatOpaque>(list[filled]));
    }
    return filled;
}

absl::optional<webrtc::SdpVideoFormat> TakeFormat(XRTC_SdpVideoFormatOpaque* answer) {
    if (!answer) return absl::nullopt;
    // Copied before Release, which may free the handle.
    webrtc::SdpVideoFormat format = answer->format;
    answer->Release();
    return format;
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;
using vopa::platform::xrtc::MakeString;

extern "C" {

XRTC_SdpVideoFormatOpaque* XRTC_SdpVideoFormat_Create(XRTC_StringOpaque* name, int32_t count,
                                                      XRTC_StringOpaque* const* keys,
                                                      XRTC_StringOpaque* const* values) {
    // The arrays may be null only when count is 0.
    if (!name || count < 0 || (count > 0 && (!keys || !values))) return nullptr;
    webrtc::SdpVideoFormat::Parameters parameters;
    for (int32_t index = 0; index < count; ++index) {
        if (!keys[index] || !values[index]) return nullptr;
        // A repeated key keeps its last value.
        parameters[keys[index]->text] = values[index]->text;
    }
    return HandOver(Make<XRTC_SdpVideoFormatOpaque>(webrtc::SdpVideoFormat(name->text, parameters)));
}

XRTC_StringOpaque* XRTC_SdpVideoFormat_GetName(XRTC_SdpVideoFormatOpaque* format) {
    return format ? HandOver(MakeString(format->format.name)) : nullptr;
}

}
