/*
 * Holds a reference to a library ICE candidate and gives access to its text, media section id and
 * section index. Create builds one from plain values; the constructor with a handle wraps one that
 * exists already.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "peer/xrtc/error.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// One ICE candidate of a media section.
class IceCandidate : public Object<XRTC_IceCandidateOpaque> {
public:
    IceCandidate() = default;
    IceCandidate(XRTC_IceCandidateOpaque* handle, bool addRef) : Object(handle, addRef) {}
    static std::variant<IceCandidate, Error> Create(const std::string& sdpMid, int32_t sdpMLineIndex,
                                                    const std::string& candidate);

    String GetSDP() const;
    String GetSDPMid() const;
    // -1 stands for an empty wrapper, since 0 is a real index.
    int32_t GetSDPMLineIndex() const { return get() ? XRTC_IceCandidate_GetSDPMLineIndex(get()) : -1; }
    // Valid while this candidate lives; null for none.
    const XRTC_CricketCandidate* GetCricketCandidate() const {
        return get() ? XRTC_IceCandidate_GetCricketCandidate(get()) : nullptr;
    }
};

}  // namespace xrtc
