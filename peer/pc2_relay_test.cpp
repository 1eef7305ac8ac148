// A connection that may only use a TURN relay, configured the way the
// rtcv2 connection configures the library, through coturn on 127.0.0.1
// with long-term credentials.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "peer/pc2_configuration.h"
#include "platform/testing/turn_server.h"
#include "platform/testing/xrtc_peer.h"

namespace vopa {
namespace {

using platform::testing::XrtcChannelEnd;
using platform::testing::XrtcEvents;
using platform::testing::XrtcHandle;
using platform::testing::XrtcPeer;

constexpr int32_t kRelayOnly = 1;  // libwebrtc's kRelay, as the server passes it

// The server is declared first and so is destroyed last, after the factory. The peers are locals
// of the test and end before any member does.
class Pc2RelayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without a working relay
        // the test fails here with the reason instead of timing out later.
        ASSERT_TRUE(turn.started()) << "coturn (turnserver) is missing";
        ASSERT_TRUE(turn.WaitUntilServing()) << "coturn did not start";
    }

    // The record as the rtcv2 connection writes it, with one relay.
    std::function<void(XRTC_RTCConfiguration&)> RelayOnly(const std::string& password) {
        auto configuration = std::make_shared<xrtc::RTCConfiguration>();
        pc2::AddIceServers(*configuration, {{turn.url(), platform::testing::TurnServer::kUser, password, ""}});
        pc2::WriteConnectionSettings(log, configuration->record(), kRelayOnly, 0, 0, rtc::ProxyInfo());
        configurations.push_back(configuration);
        // The record is copied when a peer asks for it. The lambda and the configurations member
        // both hold the object it came from, so anything the copy still refers to outlives the
        // peers.
        return [configuration](XRTC_RTCConfiguration& record) {
            record = configuration->record();
            // Set after the copy, which would overwrite it; the relay listens on the loopback
            // address.
            record.networks = XRTC_NETWORKS_LOOPBACK;
        };
    }

    platform::testing::TurnServer turn;
    std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("pc2");
    std::vector<std::shared_ptr<xrtc::RTCConfiguration>> configurations;
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
};

TEST_F(Pc2RelayTest, ConnectsThroughTheRelayOnly) {
    XrtcPeer caller(factory.get(), events, RelayOnly(platform::testing::TurnServer::kPassword));
    XrtcPeer callee(factory.get(), events, RelayOnly(platform::testing::TurnServer::kPassword));
    XrtcHandle<XRTC_DataChannelOpaque> channel = caller.CreateDataChannel("rtc");
    // The helper returns an empty string on success and otherwise text that the failed assertion
    // prints.
    ASSERT_EQ(platform::testing::ConnectXrtcPeers(caller, callee, events), "");
    for (XrtcPeer* peer : {&caller, &callee}) {
        const auto candidates = peer->AllCandidates();
        // Without this check an empty list would pass the loop below with nothing verified. Every
        // gathered candidate must be a relay one, on both sides.
        ASSERT_FALSE(candidates.empty());
        for (const auto& candidate : candidates) EXPECT_STREQ(candidate.record.type, "relay") << candidate.line;
    }
    // The channel moves into the sender here and must not be used through the old handle
    // afterwards.
    XrtcChannelEnd sender(std::move(channel), events);
    XrtcChannelEnd receiver(callee.WaitForRemoteChannel(), events);
    ASSERT_TRUE(sender.WaitForState(XRTC_DATA_CHANNEL_OPEN));
    ASSERT_EQ(sender.Send({'r', 'e', 'l', 'a', 'y'}, 5, 1 << 20), "");
    // Waits for as many bytes as were sent, so the comparison sees the whole message.
    ASSERT_TRUE(receiver.WaitForReceived(5));
    EXPECT_EQ(receiver.TakeReceived(), (std::vector<uint8_t>{'r', 'e', 'l', 'a', 'y'}));
}

}  // namespace
}  // namespace vopa
