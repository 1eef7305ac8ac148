#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// An offer, answer or provisional answer.
class SessionDescription : public Object<XRTC_SessionDescriptionOpaque> {
public:
    SessionDescription() = default;
    SessionDescription(XRTC_SessionDescriptionOpaque* handle, bool addRef) : Object(handle, addRef) {}
    // The description, or the library's reason why `sdp` does not parse as `type`.
    static std::variant<SessionDescription, String> Create(int32_t type, const std::string& sdp);

    String GetSDP() const;
    int32_t GetType() const { return get() ? XRTC_SessionDescription_GetType(get()) : -1; }

    static int32_t SDPType_FromString(const std::string& text) { return XRTC_SDPType_FromString(text.c_str()); }
    static String SDPType_ToString(int32_t type) { return String(XRTC_SDPType_ToString(type), false); }
};

}  // namespace xrtc
