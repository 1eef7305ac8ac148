// Cloud sessions end to end: the Connect wrapper, the cloud chain under the
// session manager and the control session against the aiortc test host,
// signalled through the fake Connect service.

#include <gtest/gtest.h>

#include "e2e/cloud_session_fixture.h"

namespace vopa::e2e {
namespace {

TEST_F(CloudSessionTest, SignedOffClientConnectsAndTheControlSessionSwitchesToZstdAndKeepsPinging) {
    ASSERT_NO_FATAL_FAILURE(StartHost({"--ping-interval", "0.1"}));
    ASSERT_NO_FATAL_FAILURE(StartSession());

    ASSERT_TRUE(WaitForHostEvent("control_ready rtc", 40s));
    ASSERT_TRUE(WaitUntil([](ControlSession& tunnel) { return tunnel.controlReady; })) << "our control ready";
    ASSERT_TRUE(WaitForHostEvent("control_received peer_info")) << "our peer information";
    ASSERT_TRUE(WaitUntil([](ControlSession& tunnel) { return tunnel.session->peerInfo().supports_peer_signal(); }))
        << "the host's peer information";
    ASSERT_NO_FATAL_FAILURE(ExpectZstdAndPingsBothWays());
    EXPECT_TRUE(SignedOn());
}

TEST_F(CloudSessionTest, HostThatStopsPingingTimesTheSessionOut) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--ping-interval", "0.1", "--fault", "no-pings"}));
    ASSERT_TRUE(WaitForHostEvent("ping_skipped"));
    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitForHostEvent("control_received ping"));
    EXPECT_TRUE(Session([](ControlSession& tunnel) { return tunnel.disconnects.errors.empty(); }));

    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitUntil([](ControlSession& tunnel) { return !tunnel.disconnects.errors.empty(); }));
    Session([](ControlSession& tunnel) {
        EXPECT_EQ(tunnel.disconnects.errors.size(), 1u);
        EXPECT_EQ(tunnel.disconnects.errors[0].code(), rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
        EXPECT_EQ(tunnel.disconnects.errors[0].text(), "Ping Timeout");
        EXPECT_EQ(tunnel.peerPings, 0);
        return true;
    });
}

TEST_F(CloudSessionTest, SessionOutlivesTheServiceStreamAndTheClientSignsOnAgain) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--ping-interval", "0.1"}));
    ASSERT_TRUE(service_.WaitForEvent("signed_on viewer"));

    service_.Close("viewer");
    ASSERT_TRUE(service_.WaitForEvent("signed_off viewer"));
    ASSERT_TRUE(platform::testing::WaitFor([&] { return !SignedOn(); }));

    // The tunnel needs the service no more: both sides' pings still pass.
    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitForHostEvent("control_received ping"));
    const int seen = PeerPings();
    ASSERT_TRUE(WaitUntil([&](ControlSession& tunnel) { return tunnel.peerPings > seen; }));

    // A client that had signed on waits 20 s before it tries again.
    ASSERT_TRUE(service_.WaitForEvent("signed_on viewer", 40s)) << "the client's reconnection";
    ASSERT_TRUE(platform::testing::WaitFor([&] { return SignedOn(); }));
    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitForHostEvent("control_received ping"));
    Session([&](ControlSession& tunnel) {
        EXPECT_EQ(tunnel.peer->GetState(), RtcPeerInterface::kStateConnected);
        EXPECT_FALSE(tunnel.closeReason.has_value());
        EXPECT_FALSE(tunnel.sessionClosing);
        EXPECT_TRUE(tunnel.disconnects.errors.empty());
        return true;
    });
    EXPECT_EQ(wrapper_.server().ConnectionCount(), 1u);
    EXPECT_EQ(manager_->GetState(), kSessionConnected);
    EXPECT_TRUE(protocol_.disconnects.empty());
}

TEST_F(CloudSessionTest, Rtcv1DesktopVideoDecodesToTheHostsColourBarsAndItsTonePlays) {
    useRtcV2_ = false;
    ASSERT_NO_FATAL_FAILURE(ConnectSession({}));
    EXPECT_FALSE(Session([](ControlSession& control) { return control.peer->HasRtcV2Features(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectDesktopMedia());
}

TEST_F(CloudSessionTest, Rtcv2DesktopVideoDecodesToTheHostsColourBarsAndItsTonePlays) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({}));
    ASSERT_NO_FATAL_FAILURE(ExpectDesktopMedia());
}

// The host's close notice travels through the service, its closing channel
// straight to us; the service is kept from delivering the notice here, so
// what ends the session is the channel.
TEST_F(CloudSessionTest, HostThatClosesTheConnectionEndsTheSession) {
    // Never pinged, the host gives up on us after two seconds.
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--ping-interval", "0.1", "--peer-timeout", "2"}));
    ASSERT_TRUE(service_.SetFault("viewer", "silence"));
    ASSERT_TRUE(WaitUntil([](ControlSession& tunnel) { return tunnel.closeReason.has_value(); }));
    Session([](ControlSession& tunnel) {
        EXPECT_EQ(*tunnel.closeReason, connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED);
        EXPECT_TRUE(tunnel.sessionClosing);
        EXPECT_EQ(tunnel.peerErrors.size(), 1u);
        if (!tunnel.peerErrors.empty()) {
            EXPECT_EQ(tunnel.peerErrors[0].code(), rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
            EXPECT_EQ(tunnel.peerErrors[0].text(), "Ping Timeout");
        }
        return true;
    });
    ASSERT_TRUE(platform::testing::WaitFor([&] { return manager_->GetState() == kSessionEnded; }));
    // Not the user's doing; the transports end without an error of their own.
    EXPECT_EQ(protocol_.disconnects, std::vector<bool>{false});
    EXPECT_EQ(manager_->GetErrorCode(), kTransportNoError);
}

// The notice and the closing channel race each other: whichever comes
// first gives the reason.
TEST_F(CloudSessionTest, HostsCloseNoticeOrItsClosingChannelEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(ConnectSession({"--ping-interval", "0.1", "--peer-timeout", "1"}));
    ASSERT_TRUE(WaitUntil([](ControlSession& tunnel) { return tunnel.closeReason.has_value(); }));
    Session([](ControlSession& tunnel) {
        EXPECT_TRUE(*tunnel.closeReason == connect::PeerConnectionCloseMesg::CLOSE_REASON_BAD_PEER_MESSAGE ||
                    *tunnel.closeReason == connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED);
        EXPECT_TRUE(tunnel.sessionClosing);
        return true;
    });
}

}  // namespace
}  // namespace vopa::e2e
