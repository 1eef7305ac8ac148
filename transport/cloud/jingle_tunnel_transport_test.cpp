/*
 * Drives the tunnel transport against fake peers and a fake Connect client, and checks the exact
 * sequence of states and events it reports. Each test runs twice, with the pump on the Connect
 * client's thread and on a thread of its own, so both the direct and the posted paths are covered.
 * Tests act on the transport through OnPump and on the fakes through OnConnectThread, then use
 * WaitForStates or Settle before they look at results. The last test puts the transport at the top
 * of a whole chain under a session manager.
 */
#include "transport/cloud/jingle_tunnel_transport.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/rtc/message_pump_rtc.h"
#include "base/rtc/thread_runner_rtc.h"
#include "base/testing/capture_sink.h"
#include "connect/testing/fake_connect_interface.h"
#include "peer/server/peer_connections_server.h"
#include "peer/testing/fake_rtc_peer.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"
#include "transport/cloud/jingle_login_transport.h"
#include "transport/cloud/wol_transport.h"
#include "transport/session_manager.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace {

using vopa::platform::testing::WaitFor;
using vopa::transport::testing::EventReport;
using vopa::transport::testing::FakeProtocol;
using vopa::transport::testing::RecordingSessionHandler;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;

// Expected reports read {transport id, state, error}, where state 2 is connecting, 1 connected and
// 0 disconnected.
constexpr int kTunnel = kJingleTunnelTransportId;

// A stream that takes at most `writeRoom` more bytes.
class RoomLimitedStream : public vopa::testing::FakeConnectStream {
public:
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        // With room for 1000 bytes, a write of 5000 takes 1000 and reports that count. The next
        // write finds no room and gets SR_BLOCK until a test raises the limit.
        if (writeRoom == 0) return rtc::SR_BLOCK;
        const size_t count = std::min(length, writeRoom);
        writeRoom -= count;
        return FakeConnectStream::Write(data, count, written, error);
    }
    // Without a test's change the limit is too large to be reached.
    size_t writeRoom = SIZE_MAX;
};

class RoomLimitedPeer : public vopa::testing::FakeRtcPeer {
public:
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStream(const std::string& label) override {
        calls.push_back("CreateDataChannelStream " + label);
        // The call is recorded before this check, so a refused stream still shows up in `calls`.
        if (!makesStreams) return nullptr;
        const rtc::scoped_refptr<RoomLimitedStream> stream(new rtc::RefCountedObject<RoomLimitedStream>());
        // Kept a second time under its own type, because tests need `writeRoom`, which the base
        // class's stream type does not have.
        limitedStreams.push_back(stream);
        streams.push_back(stream);
        return stream;
    }
    std::vector<rtc::scoped_refptr<RoomLimitedStream>> limitedStreams;
};

// The two kinds take different branches in RunForAttempt and RunOnConnectThread: on the shared
// thread tasks may run in place, on separate threads they are posted or waited for.
enum class PumpKind {
    ConnectThread,  // a cloud session's: the pump is the Connect client's thread
    OwnThread,
};

// A tunnel transport over a server of fake peer connections, the server and
// the fake Connect client on one rtc::Thread, the pump on that thread or on
// one of its own.
class JingleTunnelTransportTest : public ::testing::TestWithParam<PumpKind> {
protected:
    void SetUp() override {
        logger->SetSinks({sink});
        // Started first, since the runner, the server and one kind of pump are all tied to this
        // thread.
        ASSERT_TRUE(connectThread->Start());
        connect.signalingThread = connectThread.get();
        connect.threadRunner = vopa::ThreadRunnerRtc::RunnerFor(*connectThread);
        server.SetThread(connectThread.get());
        if (GetParam() == PumpKind::ConnectThread) {
            auto pump = std::make_unique<vopa::MessagePumpRtc>();
            pump->SetThread(connectThread.get());
            pump_ = std::move(pump);
        } else {
            pump_ = std::make_unique<MessagePumpLibevent>(log);
            // Only this pump is started here; the other kind uses the Connect thread, which
            // already runs.
            pump_->Start();
        }
    }
    void TearDown() override {
        // The captured log is printed only for a failed test, where it shows how far the tunnel
        // got.
        if (HasFailure()) {
            for (const auto& text : sink->texts()) std::cerr << "log: " << text << "\n";
        }
        // Destroyed on the pump, as the transport's destructor requires. The session goes before
        // the chain it was given a pointer to, and the pump quits last because this task needs it
        // running.
        OnPump([&] {
            session.reset();
            chain.reset();
            transport.reset();
        });
        pump_->Quit();
    }

    JingleTunnelTransport& MakeTransport(const std::string& authCode = "") {
        transport = std::make_unique<JingleTunnelTransport>(log, &connect, &server, "host", "rtc", authCode, true,
                                                            pump_.get());
        // The handler is set before any Connect, so the recorded history starts with the first
        // report.
        transport->SetUpdateHandler(&handler);
        return *transport;
    }
    // Waits for the task, so tasks may capture a test's locals by reference.
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump_->TryRunSync(task)); }
    template <typename F>
    auto OnConnectThread(F work) {
        return connectThread->BlockingCall(work);
    }
    // What either thread posted to the other has run.
    void Settle() {
        // One round empties the Connect thread and then the pump. A stream event may post to the
        // pump, whose task may need the Connect thread again, so a single round would not be
        // enough for such a chain.
        for (int hop = 0; hop < 3; ++hop) {
            OnConnectThread([] {});
            OnPump([] {});
        }
    }
    bool WaitForStates(const std::vector<StateReport>& expected) {
        // Compares the whole history and not just the latest state, so an extra or repeated report
        // makes the wait fail.
        return WaitFor([&] { return handler.states() == expected; });
    }
    // Each tunnel gets a peer of its own, so index 0 belongs to the first Connect and 1 to the
    // second. `at` throws when that tunnel was not made.
    rtc::scoped_refptr<RoomLimitedStream> Stream(size_t connection = 0) {
        return OnConnectThread([&] { return peers.at(connection)->limitedStreams.at(0); });
    }
    void StreamEvent(const rtc::scoped_refptr<RoomLimitedStream>& stream, int events) {
        // Raised on the Connect thread, where the transport expects the stream's signals.
        OnConnectThread([&] { stream->SignalEvent(stream.get(), events, 0); });
    }
    // Connects and waits until the tunnel is being made.
    void StartTunnel() {
        OnPump([&] { transport->Connect(); });
        // Connecting is reported only once the bridge is stored, so after this wait Stream() and
        // the buffers can be used.
        ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}}));
    }
    void Write(const std::string& bytes) {
        // Adding to the output buffer is all a writer does; Settle then gives the bridge time to
        // pass the bytes to the stream.
        OnPump([&] { evbuffer_add(transport->GetOutputBuffer(), bytes.data(), bytes.size()); });
        Settle();
    }
    std::set<std::pair<std::string, std::string>> AuthorizedConnections() {
        return OnConnectThread([&] { return connect.authorizedConnections; });
    }
    std::string Sent(const rtc::scoped_refptr<RoomLimitedStream>& stream) {
        return OnConnectThread([&] { return stream->written(); });
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    std::shared_ptr<vopa::LogComponent> log = logger->GetComponent("rdsess");
    std::unique_ptr<rtc::Thread> connectThread = rtc::Thread::Create();
    vopa::testing::FakeConnectInterface connect;
    // Copied into each peer as it is made, so a test must change it before Connect. Like `peers`,
    // it is declared ahead of the server whose factory uses it.
    bool makesStreams = true;
    std::vector<std::shared_ptr<RoomLimitedPeer>> peers;  // on the Connect thread
    vopa::PeerConnectionsServer server{
        log, false, [this](const vopa::PeerConnectionsServer&, const vopa::PeerConnectionsServer::ConnectionRequest& r) {
            auto peer = std::make_shared<RoomLimitedPeer>();
            // The request's id and code are kept so that tests can compare them with what the
            // transport passed in and authorised.
            peer->connectionId = r.connectionId;
            peer->authCode = r.authCode;
            peer->makesStreams = makesStreams;
            peers.push_back(peer);
            return peer;
        }};
    std::unique_ptr<MessagePump> pump_;
    RecordingTransportHandler handler;
    std::unique_ptr<JingleTunnelTransport> transport;
    FakeProtocol protocol;
    RecordingSessionHandler events;
    std::unique_ptr<TransportAggregator> chain;
    std::unique_ptr<SessionManager> session;
};

TEST_P(JingleTunnelTransportTest, OpensAndCarriesTheStreamsBytesBothWays) {
    MakeTransport("code-1");
    StartTunnel();
    EXPECT_EQ(handler.events(), (std::vector<EventReport>{{kTunnel, 0, "<null>"}}));
    const auto stream = Stream();
    const std::string connectionId = OnConnectThread([&] {
        EXPECT_EQ(peers[0]->peerId, "host");
        EXPECT_EQ(peers[0]->authCode, "code-1");
        EXPECT_EQ(peers[0]->calls.front(), "CreateDataChannelStream rtc");
        return peers[0]->connectionId;
    });
    // The pair is the peer id given to the transport and the connection id of the peer made for
    // it. It is there only because this test passes an auth code.
    EXPECT_EQ(AuthorizedConnections(), (std::set<std::pair<std::string, std::string>>{{"host", connectionId}}));
    EXPECT_EQ(transport->GetPeerConnection(), OnConnectThread([&] { return peers[0]; }));

    StreamEvent(stream, rtc::SE_OPEN);
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}}));

    // The bytes wait in the fake until the read event tells the bridge to fetch them.
    OnConnectThread([&] { stream->incoming = "from the host"; });
    StreamEvent(stream, rtc::SE_READ);
    std::string received;
    OnPump([&] {
        evbuffer* input = transport->GetInputBuffer();
        received.resize(evbuffer_get_length(input));
        evbuffer_remove(input, received.data(), received.size());
    });
    EXPECT_EQ(received, "from the host");
    Write("to the host");
    EXPECT_EQ(Sent(stream), "to the host");

    // The host ends the channel.
    OnConnectThread([&] { stream->EmitClose(7); });
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}, {kTunnel, 0, 7}}));
    // One close, although the host ended the channel and the transport then closed it too.
    EXPECT_EQ(OnConnectThread([&] { return stream->closeCount; }), 1);
    EXPECT_TRUE(AuthorizedConnections().empty());
}

TEST_P(JingleTunnelTransportTest, TheServiceClosingBeforeTheTunnelOpensFailsWith50000) {
    MakeTransport();
    StartTunnel();
    const auto stream = Stream();
    // Neither number reaches the state report: the transport logs both and reports 50000 for any
    // close at this stage.
    OnConnectThread([&] { connect.SignalClose(4, 10054); });
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 0, JingleTunnelTransport::kConnectClosedError}}));
    EXPECT_EQ(OnConnectThread([&] { return stream->closeCount; }), 1);
    EXPECT_TRUE(AuthorizedConnections().empty()) << "nothing is authorised without an auth code";

    // A late open of the given-up tunnel changes nothing.
    StreamEvent(stream, rtc::SE_OPEN);
    Settle();
    EXPECT_EQ(handler.states().size(), 2u);
}

TEST_P(JingleTunnelTransportTest, TheServiceClosingAfterTheTunnelOpenedChangesNothing) {
    MakeTransport();
    StartTunnel();
    StreamEvent(Stream(), rtc::SE_OPEN);
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}}));
    // The transport let go of this signal when the tunnel opened, so there is no listener left to
    // end it.
    OnConnectThread([&] { connect.SignalClose(4, 10054); });
    Settle();
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kTunnel, 2, 0}, {kTunnel, 1, 0}}));
}

TEST_P(JingleTunnelTransportTest, AWriteBurstLargerThanTheStreamAcceptsResumesOnTheWriteEvent) {
    MakeTransport();
    StartTunnel();
    const auto stream = Stream();
    StreamEvent(stream, rtc::SE_OPEN);
    // Room for a fifth of the burst: 1000 of the 5000 bytes go out and 4000 stay in the output
    // buffer.
    OnConnectThread([&] { stream->writeRoom = 1000; });
    const std::string burst(5000, 'b');
    Write(burst);
    EXPECT_EQ(Sent(stream).size(), 1000u);
    size_t waiting = 0;
    OnPump([&] { waiting = evbuffer_get_length(transport->GetOutputBuffer()); });
    EXPECT_EQ(waiting, 4000u);

    // More room alone moves nothing. The write event makes the bridge try again, and comparing
    // with the full burst shows that no byte was lost or sent twice.
    OnConnectThread([&] { stream->writeRoom = SIZE_MAX; });
    StreamEvent(stream, rtc::SE_WRITE);
    EXPECT_EQ(Sent(stream), burst);
}

TEST_P(JingleTunnelTransportTest, ASecondConnectMakesANewTunnelAndANewBufferPair) {
    MakeTransport();
    StartTunnel();
    const auto first = Stream();
    StreamEvent(first, rtc::SE_OPEN);
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}}));
    evbuffer* firstInput = nullptr;
    evbuffer* firstOutput = nullptr;
    OnPump([&] {
        // The first pair is noted before the Disconnect, to be compared with the pair of the
        // second tunnel.
        transport->GetBuffers(&firstInput, &firstOutput);
        transport->Disconnect();
    });
    // No wait is needed: Disconnect reports its state before it returns.
    EXPECT_EQ(handler.states().back(), (StateReport{kTunnel, 0, 0}));
    EXPECT_EQ(OnConnectThread([&] { return first->closeCount; }), 1);

    OnPump([&] { transport->Connect(); });
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}, {kTunnel, 0, 0}, {kTunnel, 2, 0}}));
    const auto second = Stream(1);
    evbuffer* secondInput = nullptr;
    evbuffer* secondOutput = nullptr;
    OnPump([&] { transport->GetBuffers(&secondInput, &secondOutput); });
    // CreateTunnel constructs the new bridge before it frees the old one.
    EXPECT_NE(secondInput, firstInput);
    EXPECT_NE(secondOutput, firstOutput);
    StreamEvent(second, rtc::SE_OPEN);
    EXPECT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 1, 0}, {kTunnel, 0, 0}, {kTunnel, 2, 0}, {kTunnel, 1, 0}}));
}

TEST_P(JingleTunnelTransportTest, ATunnelWithoutAStreamFailsWithItsOwnCode) {
    makesStreams = false;
    MakeTransport("code-1");
    OnPump([&] { transport->Connect(); });
    ASSERT_TRUE(WaitForStates({{kTunnel, 2, 0}, {kTunnel, 0, JingleTunnelTransport::kNoTunnelError}}));
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    OnPump([&] {
        transport->GetBuffers(&input, &output);
        EXPECT_EQ(transport->GetPeerConnection(), nullptr);
        // With no stream to close, this Disconnect must stay silent, which the count of two states
        // below confirms.
        transport->Disconnect();
    });
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    // Empty despite the auth code, because CreateTunnel returns before the authorising step when
    // it gets no stream.
    EXPECT_TRUE(AuthorizedConnections().empty());
    EXPECT_EQ(handler.states().size(), 2u);
}

TEST_P(JingleTunnelTransportTest, DisconnectBeforeTheFirstTunnelChangesNothing) {
    MakeTransport();
    // There is neither an attempt nor a bridge, so CloseTunnel returns false and nothing is
    // reported.
    OnPump([&] { transport->Disconnect(); });
    Settle();
    EXPECT_TRUE(handler.states().empty());
    EXPECT_EQ(transport->GetInputBuffer(), nullptr);
}

// The chain of a cloud session under the session manager: a service that
// closes before the tunnel opens ends the session with the tunnel's code.
TEST_P(JingleTunnelTransportTest, ACloudChainWhoseServiceClosesEndsWithTheTunnelsIdAndCode) {
    connect.signedOn = true;
    chain = std::make_unique<TransportAggregator>(log);
    ASSERT_TRUE(chain->AddTransport(std::make_unique<JingleLoginTransport>(&connect, pump_.get())));
    // Given no addresses, it sends nothing and connects at once, so the chain moves on to the
    // tunnel.
    ASSERT_TRUE(chain->AddTransport(std::make_unique<vopa::WolTransport>(log)));
    ASSERT_TRUE(chain->AddTransport(
        std::make_unique<JingleTunnelTransport>(log, &connect, &server, "host", "rtc", "", true, pump_.get())));
    session = std::make_unique<SessionManager>(log);
    session->Init(&protocol, chain.get(), pump_.get(), &events);
    OnPump([&] { session->Connect(); });
    // A peer exists only once the tunnel is being made. Settle then lets the connecting report
    // arrive, so the close below hits a tunnel that is under way but not open.
    ASSERT_TRUE(WaitFor([&] { return OnConnectThread([&] { return !peers.empty(); }); }));
    Settle();
    EXPECT_EQ(events.events(), (std::vector<EventReport>{{kTunnel, 0, "<null>"}}));

    OnConnectThread([&] { connect.SignalClose(4, 10054); });
    ASSERT_TRUE(WaitFor([&] { return session->GetState() == kSessionEnded; }));
    EXPECT_EQ(session->GetFailingTransportId(), kTunnel);
    EXPECT_EQ(session->GetErrorCode(), JingleTunnelTransport::kConnectClosedError);
    // The tunnel never opened, so the protocol must not have been told that the chain is ready.
    EXPECT_EQ(protocol.readyCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pumps, JingleTunnelTransportTest,
                         ::testing::Values(PumpKind::ConnectThread, PumpKind::OwnThread),
                         [](const auto& info) {
                             // Puts the pump kind into the test names, so a failure shows at once
                             // which threading it needs.
                             return info.param == PumpKind::ConnectThread ? "OnTheConnectThread" : "OnItsOwnThread";
                         });

}  // namespace
