// Cloud sessions end to end: the Connect wrapper, the peer-connection server
// and the control session against the aiortc test host, signalled through
// the fake Connect service.

#include <gtest/gtest.h>

#include "e2e/cloud_session_fixture.h"

namespace vopa::e2e {
namespace {

TEST_F(CloudSessionTest, ControlSessionOnTheTunnelSwitchesToZstdAndKeepsPinging) {
    ASSERT_NO_FATAL_FAILURE(StartHost({"--ping-interval", "0.1"}));
    ASSERT_NO_FATAL_FAILURE(SignOn());
    ASSERT_NO_FATAL_FAILURE(OpenSession());

    ASSERT_TRUE(WaitForHostEvent("control_ready rtc"));
    ASSERT_TRUE(WaitUntil([](TunnelSession& tunnel) { return tunnel.controlReady; })) << "our control ready";
    ASSERT_TRUE(WaitForHostEvent("control_received peer_info")) << "our peer information";
    ASSERT_TRUE(WaitUntil([](TunnelSession& tunnel) { return tunnel.session->peerInfo().supports_peer_signal(); }))
        << "the host's peer information";
    ASSERT_TRUE(WaitForHostEvent("control_received compression_start"));
    ASSERT_TRUE(WaitUntil([](TunnelSession& tunnel) {
        return tunnel.session->stream().decompressing() && tunnel.session->stream().compressing();
    })) << "zstd both ways";

    for (int round = 0; round < 2; ++round) {
        AdvanceSessionClock(TimeVal{30, 0});
        ASSERT_TRUE(WaitForHostEvent("control_received ping")) << "our zstd-framed ping, round " << round;
        const int seen = Session([](TunnelSession& tunnel) { return tunnel.peerPings; });
        ASSERT_TRUE(WaitUntil([&](TunnelSession& tunnel) { return tunnel.peerPings > seen; }))
            << "the host's zstd-framed pings";
    }
    Session([](TunnelSession& tunnel) {
        EXPECT_TRUE(tunnel.disconnects.errors.empty());
        EXPECT_TRUE(tunnel.readable);
        EXPECT_EQ(tunnel.peer->GetState(), RtcPeerInterface::kStateConnected);
        return true;
    });
}

}  // namespace
}  // namespace vopa::e2e
