/*
 * Parses SDP text into a description and reads it back. The library fills one of two out
 * parameters, and its boolean result decides which one is wrapped and returned in the variant.
 */
#include "peer/xrtc/session_description.h"

namespace xrtc {

std::variant<SessionDescription, String> SessionDescription::Create(int32_t type, const std::string& sdp) {
    XRTC_SessionDescriptionOpaque* description = nullptr;
    XRTC_StringOpaque* message = nullptr;
    if (XRTC_SessionDescription_Create(type, sdp.c_str(), &description, &message)) {
        return SessionDescription(description, false);
    }
    return String(message, false);
}

// The description keeps its text's reference.
String SessionDescription::GetSDP() const {
    return get() ? String(XRTC_SessionDescription_GetSDP(get()), true) : String();
}

}  // namespace xrtc
