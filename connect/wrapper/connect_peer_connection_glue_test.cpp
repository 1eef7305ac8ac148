/*
 * Tests the glue between a fake Connect client and a real PeerConnectionsServer whose peers are
 * fakes. Signals raised on a fake peer should show up in the client's sentPeerSignals, and
 * messages raised by the client in the peer's processedMessages. The tests raise both on the
 * signalling thread and look at the results once its queue has run.
 */
#include "connect/wrapper/connect_peer_connection_glue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "connect/testing/fake_connect_interface.h"
#include "peer/server/peer_connections_server.h"
#include "peer/testing/fake_peer_maker.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using Sent = testing::FakeConnectInterface::SentPeerSignal;

class ConnectPeerConnectionGlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        ASSERT_TRUE(thread_->Start());
        // The thread and ICE servers must be set before Use, which reads both from the client at
        // once.
        connect_.signalingThread = thread_.get();
        connect_.iceServers = {{"stun:127.0.0.1:3478", "", ""}};
        glue_->Use(&connect_, &server_);
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        }
    }
    // Runs `work` on the signalling thread, then everything it posted there.
    template <typename F>
    void OnSignalingThread(F work) {
        thread_->BlockingCall(work);
        // The glue posts incoming messages as tasks. This empty call queues behind them, so when
        // it returns they have run and the test can check their effect.
        thread_->BlockingCall([] {});
    }
    // Relies on the server making its peer through maker_ during CreateTunnel, so the newest entry
    // belongs to this tunnel.
    testing::FakeRtcPeer& Tunnel(const std::string& authCode) {
        EXPECT_TRUE(server_.CreateTunnel(log_, "host-1", "rtc", true, authCode, {}));
        return *maker_.peers.back();
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("test");
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
    testing::FakeConnectInterface connect_;
    testing::FakePeerMaker maker_;
    PeerConnectionsServer server_{log_, false, maker_.Maker()};
    // Declared last so that it is destroyed first, while the client, server and thread it points
    // to still exist.
    std::unique_ptr<ConnectPeerConnectionGlue> glue_ = std::make_unique<ConnectPeerConnectionGlue>();
};

TEST_F(ConnectPeerConnectionGlueTest, OnlyAnOfferCarriesTheAuthCodeAndFlag) {
    auto& peer = Tunnel("code-7");
    // The tunnel without a code shows that the flag follows the signal type: its offer goes out
    // with an empty code and the flag still true.
    auto& bare = Tunnel("");
    OnSignalingThread([&] {
        peer.PeerSignal(RtcPeerInterface::kPeerSignalOffer, "host-1", "offer");
        peer.PeerSignal(RtcPeerInterface::kPeerSignalAnswer, "host-1", "answer");
        peer.PeerSignal(RtcPeerInterface::kPeerSignalIceCandidate, "host-1", "candidate");
        peer.PeerSignal(RtcPeerInterface::kPeerSignalClose, "host-1", "close");
        bare.PeerSignal(RtcPeerInterface::kPeerSignalOffer, "host-1", "offer");
    });
    const std::string id = peer.connectionId;
    EXPECT_EQ(connect_.sentPeerSignals, (std::vector<Sent>{{"host-1", id, "offer", "code-7", true},
                                                           {"host-1", id, "answer", "", false},
                                                           {"host-1", id, "candidate", "", false},
                                                           {"host-1", id, "close", "", false},
                                                           {"host-1", bare.connectionId, "offer", "", true}}));
}

TEST_F(ConnectPeerConnectionGlueTest, ServiceSignalsReachTheServerOnTheSignalingThread) {
    // No tunnel exists yet, so the id matches no connection. The server's log line is the proof
    // that the message got as far as the server.
    OnSignalingThread([&] { connect_.SignalPeerMessage({"host-1", "abcd1234", "\x01\x00", "", false}); });
    EXPECT_TRUE(sink_->HasText(
        "Dropping peer signal: Could not find the connection id(abcd1234) and msg is not an offer"));

    auto& peer = Tunnel("");
    // With a known id the message goes to that tunnel's peer. The glue passes on only the peer id,
    // connection id and data, not the code or flag.
    OnSignalingThread([&] { connect_.SignalPeerMessage({"host-1", peer.connectionId, "answer", "code", true}); });
    ASSERT_EQ(peer.processedMessages.size(), 1u);
    EXPECT_EQ(peer.processedMessages[0].data, "answer");
}

TEST_F(ConnectPeerConnectionGlueTest, TheServiceIceServersReachLaterConnections) {
    Tunnel("");
    OnSignalingThread([&] { connect_.SignalIceServers({{"turn:127.0.0.1:3478", "user", "secret"}}); });
    Tunnel("");
    // The maker notes the ICE servers given to each connection. The first has the STUN server from
    // SetUp; the second has only the TURN server, so a new list replaces the old one.
    ASSERT_EQ(maker_.iceServers.size(), 2u);
    EXPECT_EQ(maker_.iceServers[0], (std::vector<RtcIceServer>{{"stun:127.0.0.1:3478", "", "", ""}}));
    EXPECT_EQ(maker_.iceServers[1], (std::vector<RtcIceServer>{{"turn:127.0.0.1:3478", "user", "secret", ""}}));
}

TEST_F(ConnectPeerConnectionGlueTest, NothingIsRelayedOnceTheGlueIsGone) {
    auto& peer = Tunnel("");
    // The server and the client outlive the glue here, so both can still raise signals, and the
    // test tries each direction.
    glue_.reset();
    OnSignalingThread([&] {
        peer.PeerSignal(RtcPeerInterface::kPeerSignalOffer, "host-1", "offer");
        connect_.SignalPeerMessage({"host-1", peer.connectionId, "answer", "", false});
    });
    EXPECT_TRUE(connect_.sentPeerSignals.empty());
    EXPECT_TRUE(peer.processedMessages.empty());
}

TEST_F(ConnectPeerConnectionGlueTest, AMessageStillQueuedWhenTheGlueGoesIsDropped) {
    auto& peer = Tunnel("");
    OnSignalingThread([&] {
        // The glue posts a task that shares the message target. Resetting the glue within the same
        // turn clears the target's server pointer before that task can run.
        connect_.SignalPeerMessage({"host-1", peer.connectionId, "answer", "", false});
        // Handed on at the thread's next turn, not inside the client's read.
        EXPECT_TRUE(peer.processedMessages.empty());
        glue_.reset();
    });
    // The task has run by now, so an empty list means the message was dropped and is not merely
    // waiting.
    EXPECT_TRUE(peer.processedMessages.empty());
}

}  // namespace
}  // namespace vopa
