#pragma once

#include <string>

#include "peer/xrtc/peer_connection_stats.h"

namespace vopa::testing {

// Real statistics reports of the xrtc engine: two engine instances connected
// over loopback with a data channel, each side's report taken once per test
// process and kept after the call ends.
struct EngineStatsReports {
    // Empty when both reports came.
    std::string error;
    xrtc::PeerConnectionStats caller;
    xrtc::PeerConnectionStats callee;

    static const EngineStatsReports& Shared();
};

}  // namespace vopa::testing
