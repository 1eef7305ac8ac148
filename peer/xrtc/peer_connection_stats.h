/*
 * Holds one statistics report and turns it into JSON text on request.
 */
#pragma once

#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// One statistics report of a connection.
class PeerConnectionStats : public Object<XRTC_PeerConnectionStatsOpaque> {
public:
    PeerConnectionStats() = default;
    PeerConnectionStats(XRTC_PeerConnectionStatsOpaque* handle, bool addRef) : Object(handle, addRef) {}

    // Unlike an error's message, this text comes with a reference for the caller, so none is
    // added.
    String ToJSON() const { return get() ? String(XRTC_PeerConnectionStats_ToJSON(get()), false) : String(); }
};

}  // namespace xrtc
