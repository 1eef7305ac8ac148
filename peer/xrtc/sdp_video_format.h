/*
 * Wraps a library video format handle, which is either adopted or built from a name and parameters
 * by Create.
 */
#pragma once

#include <map>
#include <string>

#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// A video codec name with its SDP parameters.
class SdpVideoFormat : public Object<XRTC_SdpVideoFormatOpaque> {
public:
    SdpVideoFormat() = default;
    SdpVideoFormat(XRTC_SdpVideoFormatOpaque* handle, bool addRef) : Object(handle, addRef) {}
    static SdpVideoFormat Create(const std::string& name, const std::map<std::string, std::string>& parameters = {});

    // The returned string's reference passes to the wrapper, hence false.
    String GetName() const { return get() ? String(XRTC_SdpVideoFormat_GetName(get()), false) : String(); }
};

}  // namespace xrtc
