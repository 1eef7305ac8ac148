/*
 * Builds a library video format from a name and a parameter map, passing the parameters as two
 * parallel arrays of string handles.
 */
#include "peer/xrtc/sdp_video_format.h"

#include <vector>

namespace xrtc {

SdpVideoFormat SdpVideoFormat::Create(const std::string& name, const std::map<std::string, std::string>& parameters) {
    const String nameHandle = String::Create(name);
    std::vector<String> keys;
    std::vector<String> values;
    std::vector<XRTC_StringOpaque*> keyHandles;
    std::vector<XRTC_StringOpaque*> valueHandles;
    for (const auto& [key, value] : parameters) {
        // `keys` and `values` own the strings until the library call returns; the raw handles stay
        // good when those vectors grow, as they point to library objects.
        keyHandles.push_back(keys.emplace_back(String::Create(key)).get());
        valueHandles.push_back(values.emplace_back(String::Create(value)).get());
    }
    return SdpVideoFormat(XRTC_SdpVideoFormat_Create(nameHandle.get(), static_cast<int32_t>(keyHandles.size()),
                                                     keyHandles.data(), valueHandles.data()),
                          false);
}

}  // namespace xrtc
