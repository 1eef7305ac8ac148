// A direct session end to end: the direct chain with its LAN hello and the
// control session against the aiortc test host on 127.0.0.1.

#include <gtest/gtest.h>

#include "e2e/direct_session_fixture.h"

namespace vopa::e2e {
namespace {

TEST_F(DirectSessionTest, ControlSessionOverTheLanTunnelSwitchesToZstdAndKeepsPinging) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--ping-interval", "0.1"}));
    ASSERT_TRUE(WaitForHostEvent("control_received peer_info")) << "our peer information";
    ASSERT_NO_FATAL_FAILURE(ExpectZstdAndPingsBothWays());
    EXPECT_TRUE(Session([](ControlSession& control) { return control.peer->HasRtcV2Features(); }))
        << "the hello picked rtcv2";
}

// The host's answer reaches the rtcv1 connection inside the pump's libevent
// dispatch, whose blocking calls to its network thread wait on the pump's
// socket server again.
TEST_F(DirectSessionTest, HostWithoutRtcv2SendsItsDesktopOverAnRtcv1LanTunnel) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--no-rtcv2"}));
    EXPECT_FALSE(Session([](ControlSession& control) { return control.peer->HasRtcV2Features(); }))
        << "the hello picked rtcv1";
    ASSERT_NO_FATAL_FAILURE(ExpectDesktopMedia());
}

}  // namespace
}  // namespace vopa::e2e
