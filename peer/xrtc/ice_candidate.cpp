/*
 * Creates ICE candidates from their text parts and reads the texts back, with an empty String for
 * an empty candidate.
 */
#include "peer/xrtc/ice_candidate.h"

namespace xrtc {

std::variant<IceCandidate, Error> IceCandidate::Create(const std::string& sdpMid, int32_t sdpMLineIndex,
                                                       const std::string& candidate) {
    XRTC_ErrorOpaque* error = nullptr;
    XRTC_IceCandidateOpaque* created = XRTC_IceCandidate_Create(sdpMid.c_str(), sdpMLineIndex, candidate.c_str(), &error);
    // Either result comes with a reference to take over. The Error is empty if the library filled
    // none, so callers test which alternative is held.
    if (created) return IceCandidate(created, false);
    return Error(error, false);
}

// The candidate keeps the references of its texts.
String IceCandidate::GetSDP() const { return get() ? String(XRTC_IceCandidate_GetSDP(get()), true) : String(); }
String IceCandidate::GetSDPMid() const {
    return get() ? String(XRTC_IceCandidate_GetSDPMid(get()), true) : String();
}

}  // namespace xrtc
