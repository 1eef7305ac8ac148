// Cloud sessions end to end: the Connect wrapper, the cloud chain under the
// session manager and the Corran client against the aiortc test host,
// signalled through the fake Connect service.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/cloud_session_fixture.h"
#include "e2e/corran_session_fixture.h"
#include "platform/testing/wait_for.h"

namespace vopa::e2e {
namespace {

class CloudChainTest : public CorranSessionTest<CloudSessionTest> {
protected:
    // How the host's peer connection closed, once it did; watched from the
    // host's receipt of our peer information on. The target owns what it
    // writes, so it may outlive the test.
    std::shared_ptr<std::optional<RtcPeerInterface::CloseReason>> WatchClose() {
        HostReceived("peer_info");
        auto reason = std::make_shared<std::optional<RtcPeerInterface::CloseReason>>();
        EXPECT_TRUE(RunOnSessionPump([&] {
            client_->peer()->Closed.connect(
                [reason](RtcPeerInterface::CloseReason why) { *reason = why; });
        }));
        return reason;
    }
    bool SessionEnded() {
        return platform::testing::WaitFor([&] { return manager_->GetState() == kSessionEnded; });
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> errors;
        for (const std::string& line : callbacks_.lines())
            if (line.rfind("error ", 0) == 0) errors.push_back(line);
        return errors;
    }
};

// The host pings ten times a second and compresses what it sends: the
// client reads on while the service stream goes and comes back.
TEST_F(CloudChainTest, SignedOffClientConnectsOverZstdAndOutlivesTheServiceStream) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--ping-interval", "0.1"}));
    ASSERT_TRUE(viewer_.service.WaitForEvent("signed_on viewer"));
    WaitForHostEvent("control_received compression_start");
    EXPECT_TRUE(Client([](RTCProtocol& client) { return client.peer()->HasRtcV2Features(); }));
    ProbeHost(2);

    viewer_.service.Close("viewer");
    ASSERT_TRUE(viewer_.service.WaitForEvent("signed_off viewer"));
    ASSERT_TRUE(platform::testing::WaitFor([&] { return !viewer_.SignedOn(); }));
    ProbeHost(3);

    // A client that had signed on waits 20 s before it tries again.
    ASSERT_TRUE(viewer_.service.WaitForEvent("signed_on viewer", 40s)) << "the client's reconnection";
    ASSERT_TRUE(platform::testing::WaitFor([&] { return viewer_.SignedOn(); }));
    // Ours come every 30 s of the session, compressed too.
    EXPECT_EQ(HostReceived("ping", 1, 35).size(), 1u) << "the client's ping";
    ProbeHost(4);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(viewer_.wrapper.server().ConnectionCount(), 1u);
    EXPECT_EQ(manager_->GetState(), kSessionConnected);
}

TEST_F(CloudChainTest, Rtcv1DesktopVideoDecodesToTheHostsColourBarsAndItsTonePlays) {
    useRtcV2_ = false;
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    EXPECT_FALSE(Client([](RTCProtocol& client) { return client.peer()->HasRtcV2Features(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectTone());
}

TEST_F(CloudChainTest, Rtcv2DesktopVideoDecodesToTheHostsColourBarsAndItsTonePlays) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    ASSERT_NO_FATAL_FAILURE(ExpectTone());
}

// The host's close notice travels through the service, its closing channel
// straight to us; the service is kept from delivering the notice here, so
// what ends the session is the channel.
TEST_F(CloudChainTest, HostThatClosesTheConnectionEndsTheSession) {
    // Never pinged in time, the host gives up on us after two seconds.
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--ping-interval", "0.1", "--peer-timeout", "2"}));
    const auto reason = WatchClose();
    ASSERT_TRUE(viewer_.service.SetFault("viewer", "silence"));
    ASSERT_TRUE(SessionEnded());
    EXPECT_TRUE(RunOnSessionPump([&] {
        EXPECT_EQ(*reason, connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED);
    }));
    EXPECT_EQ(Errors(), std::vector<std::string>{"error 2.0 'Ping Timeout'"});
    // Not the user's doing; the transports end without an error of their own.
    EXPECT_EQ(manager_->GetErrorCode(), kTransportNoError);
}

// The notice and the closing channel race each other: whichever comes
// first gives the reason.
TEST_F(CloudChainTest, HostsCloseNoticeOrItsClosingChannelEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--ping-interval", "0.1", "--peer-timeout", "1"}));
    const auto reason = WatchClose();
    ASSERT_TRUE(SessionEnded());
    EXPECT_TRUE(RunOnSessionPump([&] {
        ASSERT_TRUE(reason->has_value());
        EXPECT_TRUE(**reason == connect::PeerConnectionCloseMesg::CLOSE_REASON_BAD_PEER_MESSAGE ||
                    **reason == connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED);
    }));
}

// Its own suite, so that its minute or so runs beside the others.
class CloudPingTimeoutTest : public CloudChainTest {};

// A host that stops pinging is let go at the first check of our 30 s pings
// that finds it silent for 45 s, and the session is told: at the latest the
// second check after the first ping.
TEST_F(CloudPingTimeoutTest, HostThatStopsPingingIsReportedAsAPingTimeout) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--fault", "no-pings"}));
    HostReceived("peer_info");
    EXPECT_EQ(HostReceived("ping", 1, 35).size(), 1u) << "the client's ping";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(callbacks_.WaitFor("error ", 75s), "error 2.0 'Ping Timeout'");
}

}  // namespace
}  // namespace vopa::e2e
