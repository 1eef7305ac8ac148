/*
 * Drives a factory-made transport from the test thread while the transport itself lives on a real
 * pump thread. The test plays the host by adding frames to the input buffer and decoding what
 * appears in the output buffer. Fake peers stand in for real connections and record the calls made
 * on them. Access to the transport and its buffers goes through OnPump, which waits for its task,
 * so results can be read on the test thread afterwards.
 */
#include "transport/lan/local_peer_transport_factory.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/unknown_log_component.h"
#include "base/rtc/message_pump_rtc_with_libevent.h"
#include "peer/testing/fake_peer_maker.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "rtc_base/thread.h"
#include "transport/testing/owned_evbuffer.h"

namespace vopa {
namespace {

using transport::testing::OwnedEvBuffer;

// A factory-made transport over a server of fake connections, on a real
// pump thread: what the server does must happen on that thread.
class LocalPeerTransportFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        pump_.Start();
        auto server = std::make_unique<PeerConnectionsServer>(
            GetUnknownLogComponent(), false,
            [this](const PeerConnectionsServer& server, const PeerConnectionsServer::ConnectionRequest& request) {
                // Thread and identity are noted at the moment a connection is made, which shows
                // what the server had by then and not what it was given later.
                makerThreads_.push_back(rtc::Thread::Current());
                identities_.push_back(server.identityCertificate + "/" + server.identityKey);
                return maker_.Maker()(server, request);
            });
        // Has to precede the creation below, because the factory copies the identity into the
        // server there.
        factory_.SetIdentity("certificate", "key");
        // The task finishes before OnPump returns, so capturing the local server by reference and
        // moving from it works.
        OnPump([&] {
            transport_ = factory_.CreateLocalPeerTransport(GetUnknownLogComponent(), std::move(server), "rtc", &pump_);
            transport_->SetLowerBuffers(input_.get(), output_.get());
            transport_->Connect();
        });
    }
    void TearDown() override {
        // The transport must die on the thread it runs on, and the pump must still be running to
        // take this task, so Quit comes last.
        OnPump([&] { transport_.reset(); });
        pump_.Quit();
    }

    // A failed assertion here leaves this helper alone; the calling test goes on.
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump_.TryRunSync(task)); }
    // Lets the tasks posted so far run.
    void Settle() { OnPump([] {}); }
    void HostSends(const connect::ConnectLocalServerMesg& message) {
        OnPump([&] {
            const std::string frame = *proto::EncodeFrame(message);
            // Added on the pump thread, since the transport reads this buffer there.
            evbuffer_add(input_.get(), frame.data(), frame.size());
        });
        // Reading the frame can post further tasks, such as the one that handles a server hello.
        // The empty task queues behind them, so they have run when this returns.
        Settle();
    }
    // The messages the client wrote to the host so far.
    std::vector<connect::ConnectLocalClientMesg> Written() {
        std::vector<connect::ConnectLocalClientMesg> messages;
        OnPump([&] {
            for (;;) {
                connect::ConnectLocalClientMesg message;
                const size_t length = evbuffer_get_length(output_.get());
                // The pullup makes the bytes contiguous, as a frame may be spread over several
                // pieces of the evbuffer.
                const proto::FrameRead read = proto::ReadFrame({evbuffer_pullup(output_.get(), -1), length}, message);
                // An empty buffer or a partial frame ends the loop. This leaves the lambda, and
                // the messages gathered so far are returned below.
                if (read.status != proto::FrameStatus::Parsed) return;
                // Draining means the next call starts after this message, so a test can discard
                // earlier traffic by calling Written once.
                evbuffer_drain(output_.get(), read.consumed);
                messages.push_back(message);
            }
        });
        return messages;
    }

    // Declared before the transport, as are the buffers, so these outlive it.
    MessagePumpRtcWithLibevent pump_;
    testing::FakePeerMaker maker_;
    std::vector<rtc::Thread*> makerThreads_;
    std::vector<std::string> identities_;
    LocalPeerTransportFactory factory_;
    OwnedEvBuffer input_{evbuffer_new()};
    OwnedEvBuffer output_{evbuffer_new()};
    std::unique_ptr<LocalPeerTransport> transport_;
};

// A host hello that offers rtcv2 must lead to exactly one connection, made on the pump thread by a
// server that already holds the identity.
TEST_F(LocalPeerTransportFactoryTest, TheServerMakesTheTunnelOnThePumpThreadWithTheIdentity) {
    connect::ConnectLocalServerMesg hello;
    hello.mutable_server_hello()->set_supports_rtcv2(true);
    HostSends(hello);

    ASSERT_EQ(maker_.peers.size(), 1u);
    EXPECT_EQ(makerThreads_, std::vector<rtc::Thread*>{pump_.thread()});
    EXPECT_EQ(identities_, std::vector<std::string>{"certificate/key"});
    EXPECT_TRUE(maker_.requests[0].useRtcV2);
    // The LAN tunnel server passes an empty auth code for its tunnels.
    EXPECT_EQ(maker_.requests[0].authCode, "");
    // The order matters: stream, then time-out, then connect. The 30 is the transport's 30000 ms
    // in seconds.
    EXPECT_EQ(maker_.peers[0]->calls, (std::vector<std::string>{"CreateDataChannelStream rtc", "SetConnectTimeout 30",
                                                                 "ConnectToPeer directpeer"}));
    std::shared_ptr<RtcPeerInterface> found;
    // The lookup goes from the bridge's stream back to the connection that made it, so it must
    // find the same fake peer.
    OnPump([&] { found = transport_->GetPeerConnection(); });
    EXPECT_EQ(found, maker_.peers[0]);
}

TEST_F(LocalPeerTransportFactoryTest, PeerSignalsTravelBetweenTheServerAndTheHost) {
    connect::ConnectLocalServerMesg hello;
    hello.mutable_server_hello()->set_supports_rtcv2(false);
    HostSends(hello);
    ASSERT_EQ(maker_.peers.size(), 1u);
    const std::shared_ptr<testing::FakeRtcPeer> peer = maker_.peers[0];
    EXPECT_FALSE(maker_.requests[0].useRtcV2);

    Written();  // the client hello
    // The offer passes from the fake peer through both servers and the transport to the client,
    // which writes it as a frame.
    OnPump([&] { peer->PeerSignal(RtcPeerInterface::kPeerSignalOffer, "directpeer", "offer"); });
    const std::vector<connect::ConnectLocalClientMesg> sent = Written();
    ASSERT_EQ(sent.size(), 1u);
    // The host's hello has arrived by now, so the signal uses the later field.
    ASSERT_TRUE(sent[0].has_peer_signal_after_hello());
    EXPECT_EQ(sent[0].peer_signal_after_hello().connection_id(), peer->connectionId);
    EXPECT_EQ(sent[0].peer_signal_after_hello().data(), "offer");
    // An empty auth code is left out of the message and not sent as an empty string.
    EXPECT_FALSE(sent[0].peer_signal_after_hello().has_auth_code());

    connect::ConnectLocalServerMesg answer;
    // The answer names the connection it belongs to, which is how it reaches this peer.
    answer.mutable_peer_signal()->set_connection_id(peer->connectionId);
    answer.mutable_peer_signal()->set_data("answer");
    HostSends(answer);
    ASSERT_EQ(peer->processedMessages.size(), 1u);
    // The host's message carries no peer id; the transport supplied this one.
    EXPECT_EQ(peer->processedMessages[0].peerId, "directpeer");
    EXPECT_EQ(peer->processedMessages[0].data, "answer");
}

}  // namespace
}  // namespace vopa
