// A direct session end to end: the direct chain with its LAN hello and the
// Corran client against the aiortc test host on 127.0.0.1.

#include <gtest/gtest.h>

#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"

namespace vopa::e2e {
namespace {

using DirectChainTest = CorranSessionTest<DirectSessionTest>;

// The host pings ten times a second and compresses what it sends.
TEST_F(DirectChainTest, ControlStreamOverTheLanTunnelSwitchesToZstdAndKeepsPinging) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--ping-interval", "0.1"}));
    WaitForHostEvent("control_received compression_start");
    EXPECT_TRUE(Client([](RTCProtocol& client) { return client.peer()->HasRtcV2Features(); }))
        << "the hello picked rtcv2";
    ProbeHost(2);
    EXPECT_EQ(HostReceived("ping", 1, 35).size(), 1u) << "the client's ping, 30 s after the control was ready";
    ProbeHost(3);
    EXPECT_EQ(manager_->GetState(), kSessionConnected);
}

// The host's answer reaches the rtcv1 connection inside the pump's libevent
// dispatch, whose blocking calls to its network thread wait on the pump's
// socket server again.
TEST_F(DirectChainTest, HostWithoutRtcv2SendsItsDesktopAndToneOverAnRtcv1LanTunnel) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--no-rtcv2"}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    EXPECT_FALSE(Client([](RTCProtocol& client) { return client.peer()->HasRtcV2Features(); }))
        << "the hello picked rtcv1";
    ASSERT_NO_FATAL_FAILURE(ExpectTone());
}

}  // namespace
}  // namespace vopa::e2e
