/*
 * Drives a PeerConnectionsServer whose connections come from a fake maker, so a test can read what
 * the server asked of a connection and raise that connection's signals by hand. The server is
 * built on first use and bound to a started rtc thread; tests open tunnels from their own thread
 * and raise connection signals on the server's thread through OnServerThread. The maker's lists of
 * requests, ICE servers and peers outlive a server, so tests that need several servers reset the
 * server and clear the lists they read. Captured log texts show why a message or tunnel was turned
 * away.
 */
#include "peer/server/peer_connections_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "peer/testing/fake_peer_maker.h"
#include "proto/frame_writer.h"
#include "rtc_base/thread.h"
#include "session/control/stats/stats_http_publisher.h"
#include "session/control/testing/engine_stats_reports.h"

namespace vopa {
namespace {

using testing::FakeRtcPeer;

// An empty `rtcv2` leaves the field unset, which differs on the wire from an explicit false; the
// routing table below expects both to lead to a connection without rtcv2.
std::string OfferMessage(std::optional<bool> rtcv2) {
    connect::PeerConnectionMesg message;
    message.mutable_session_description()->set_sdp_type("offer");
    message.mutable_session_description()->set_sdp("v=0");
    if (rtcv2) message.mutable_session_description()->set_rtcv2(*rtcv2);
    return *proto::EncodeFrame(message);
}

// Neither an offer nor a close, so it is delivered to a known connection but can't create one for
// an unknown id.
std::string CandidateMessage() {
    connect::PeerConnectionMesg message;
    message.mutable_ice_candidate()->set_candidate("candidate:1 1 udp 1 127.0.0.1 9 typ host");
    return *proto::EncodeFrame(message);
}

std::string CloseMessage() {
    connect::PeerConnectionMesg message;
    message.mutable_close()->set_reason(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_1);
    return *proto::EncodeFrame(message);
}

// Local servers of a test: answers `servers` by label and keeps what it was
// asked to relay.
class FakeTunnelTarget : public IncomingTunnelTarget {
public:
    // Owns the relay's end of the tunnel, so that end stays alive until the test resets it or the
    // target goes.
    struct Started {
        std::string sessionId;
        std::unique_ptr<rtc::StreamInterface> tunnel;
        ConnectServerInfo server;
    };

    // Looks only at the label and returns a copy of the entry. It hands out entries without an
    // address or port too, so when such a tunnel isn't started, the refusal is the server's.
    std::optional<ConnectServerInfo> FindTargetServer(const std::string& label) const override {
        const auto found = servers.find(label);
        return found == servers.end() ? std::nullopt : std::optional(found->second);
    }
    void Start(const std::string& sessionId, std::unique_ptr<rtc::StreamInterface> tunnel,
               const ConnectServerInfo& server) override {
        started.push_back({sessionId, std::move(tunnel), server});
    }

    std::map<std::string, ConnectServerInfo> servers;
    std::vector<Started> started;
};

// The server id is the same for every entry; the fake target finds a server by its map key, so a
// "vnc" entry works although its id says "rdp".
ConnectServerInfo LocalServer(const std::string& address, int64_t port) {
    ConnectServerInfo server;
    server.serverId = "rdp";
    server.address = address;
    server.port = port;
    return server;
}

class PeerConnectionsServerTest : public ::testing::Test, public sigslot::has_slots<> {
protected:
    // The thread has to run before the first tunnel is asked for, because CreateTunnel waits for
    // work done on it.
    void SetUp() override {
        logger_->SetSinks({sink_});
        ASSERT_TRUE(thread_->Start());
    }
    // Runs while the fixture's members are still alive, so texts logged during their final
    // destruction aren't part of this output.
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        }
    }

    // `acceptIncoming` counts only in the call that builds the server; later calls return the
    // existing one whatever they pass. To change it, reset server_ first. SetThread comes right
    // after construction because it must precede the first CreateTunnel.
    PeerConnectionsServer& Server(bool acceptIncoming = false) {
        if (!server_) {
            server_ = std::make_unique<PeerConnectionsServer>(log_, acceptIncoming, maker_.Maker());
            server_->SetThread(thread_.get());
            server_->SignalConnectionsChanged.connect(this, &PeerConnectionsServerTest::OnConnectionsChanged);
        }
        return *server_;
    }
    // Returns once the server's thread has made the tunnel, so the maker's lists can be read
    // straight afterwards. The default time-out is zero, which leaves the connection's own in
    // force.
    rtc::scoped_refptr<ConnectStreamInterface> Tunnel(const std::string& peerId, const TimeVal& timeout = {},
                                                      const std::string& authCode = "") {
        return Server().CreateTunnel(log_, peerId, "rtc", true, authCode, timeout);
    }
    // Runs `work` on the server's thread, then everything it posted there.
    template <typename F>
    void OnServerThread(F work) {
        thread_->BlockingCall(work);
        // The empty call queues behind the tasks that `work` posted and so returns after them.
        // Delayed tasks, and tasks posted by those tasks in turn, aren't waited for.
        thread_->BlockingCall([] {});
    }
    void OnConnectionsChanged() { ++connectionsChanged_; }
    // Compares whole texts, not parts of them. Entries pile up over a test, so a loop has to
    // compare the counts before and after a step.
    size_t Count(const std::string& text) const {
        size_t count = 0;
        for (const auto& entry : sink_->entries()) count += entry.text == text;
        return count;
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("test");
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
    testing::FakePeerMaker maker_;
    // These three refer to the maker's own lists, so maker_ must be declared before them, and
    // clearing one empties the maker's list.
    std::vector<PeerConnectionsServer::ConnectionRequest>& requests_ = maker_.requests;
    std::vector<std::vector<RtcIceServer>>& iceServersSeen_ = maker_.iceServers;
    std::vector<std::shared_ptr<FakeRtcPeer>>& peers_ = maker_.peers;
    int connectionsChanged_ = 0;
    // Declared last and so destroyed first, while the thread, the log and the fake peers still
    // exist.
    std::unique_ptr<PeerConnectionsServer> server_;
};


TEST_F(PeerConnectionsServerTest, TwoTunnelsToOnePeerGetDistinctIdsOfLettersAndDigits) {
    const auto first = Tunnel("host-1", {}, "code-7");
    const auto second = Tunnel("host-1");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(peers_.size(), 2u);
    EXPECT_NE(peers_[0]->connectionId, peers_[1]->connectionId);
    for (const auto& peer : peers_) {
        EXPECT_EQ(peer->connectionId.size(), 8u);
        EXPECT_EQ(peer->connectionId.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
        EXPECT_EQ(peer->peerId, "host-1");
    }
    EXPECT_EQ(requests_[0].authCode, "code-7");
    EXPECT_TRUE(requests_[0].useRtcV2);
    EXPECT_EQ(requests_[0].iceTransportsMode, 3);
    // The caller gets the very stream the connection made, not a wrapper. FindPeerConnection
    // relies on that identity: both connections here share a peer id, so the stream is what tells
    // them apart.
    EXPECT_EQ(first.get(), peers_[0]->streams.at(0).get());
    EXPECT_EQ(Server().FindPeerConnection(second), peers_[1]);
    EXPECT_EQ(Server().ConnectionCount(), 2u);
    EXPECT_EQ(connectionsChanged_, 2);
    EXPECT_TRUE(sink_->HasText("Created new PC id: " + peers_[0]->connectionId + " for tunnel to: rtc"));
}

// Zero means both fields are zero: {0, 500} still counts as a time-out and is passed on, though
// the fake's record of it reads 0. The setting must come before ConnectToPeer so that it holds
// from the start of the attempt.
TEST_F(PeerConnectionsServerTest, OnlyANonZeroTimeOutIsSetAndBeforeConnecting) {
    Tunnel("host-1");
    Tunnel("host-1", TimeVal{30, 0});
    Tunnel("host-1", TimeVal{0, 500});
    EXPECT_EQ(peers_[0]->calls, (std::vector<std::string>{"CreateDataChannelStream rtc", "ConnectToPeer host-1"}));
    EXPECT_EQ(peers_[1]->calls, (std::vector<std::string>{"CreateDataChannelStream rtc", "SetConnectTimeout 30",
                                                          "ConnectToPeer host-1"}));
    EXPECT_EQ(peers_[2]->calls.at(1), "SetConnectTimeout 0");
}

TEST_F(PeerConnectionsServerTest, AConnectionWithoutADataChannelGivesAnEmptyTunnelAndIsClosed) {
    maker_.makesStreams = false;
    EXPECT_FALSE(Tunnel("host-1"));
    ASSERT_EQ(peers_.size(), 1u);
    // ConnectToPeer is absent: without a stream the server gives up before connecting, and closes
    // the connection once rather than leaving it open.
    EXPECT_EQ(peers_[0]->calls, (std::vector<std::string>{"CreateDataChannelStream rtc"}));
    EXPECT_EQ(peers_[0]->closeReasons.size(), 1u);
}

// A known connection id isn't enough; the sender must also be the peer that the connection belongs
// to. The mismatch drops the message and leaves the connection's peer id as it was.
TEST_F(PeerConnectionsServerTest, SignalsReachTheirConnectionOnlyFromItsPeer) {
    Tunnel("host-1");
    const std::string id = peers_[0]->connectionId;
    Server().OnPeerMessage("host-1", id, CandidateMessage());
    Server().OnPeerMessage("intruder", id, CandidateMessage());
    ASSERT_EQ(peers_[0]->processedMessages.size(), 1u);
    EXPECT_EQ(peers_[0]->processedMessages[0].peerId, "host-1");
    EXPECT_EQ(peers_[0]->peerId, "host-1");
    EXPECT_TRUE(sink_->HasText("Dropping message because peer id isn't exepected: host-1, actual: intruder"));
}

TEST_F(PeerConnectionsServerTest, UnknownIdsAreDroppedUnlessAnAcceptedOffer) {
    struct Case {
        bool acceptIncoming;
        std::string data;
        bool created;
        bool rtcv2;
        std::string log;
    };
    const std::string dropped = "Dropping peer signal: Could not find the connection id(abcd1234) and msg is not an offer";
    // An unknown id leads to a new connection only when the server accepts incoming ones and the
    // message is an offer. A refused offer logs the same text as a non-offer, while a close has
    // its own. Data that can't be read as an offer is dropped like any other non-offer.
    const std::vector<Case> cases = {
        {false, OfferMessage(true), false, false, dropped},
        {true, OfferMessage(true), true, true, ""},
        {true, OfferMessage(false), true, false, ""},
        {true, OfferMessage(std::nullopt), true, false, ""},
        {true, CandidateMessage(), false, false, dropped},
        {true, CloseMessage(), false, false, "Ignoring close message from peer: abcd1234"},
        {false, "\x05garbage", false, false, dropped},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(index);
        // Whether incoming offers are accepted is fixed at construction, so each row needs a new
        // server.
        server_.reset();
        peers_.clear();
        requests_.clear();
        Server(c.acceptIncoming).OnPeerMessage("host-1", "abcd1234", c.data);
        ASSERT_EQ(peers_.size(), c.created ? 1u : 0u);
        if (c.created) {
            // The new connection takes over the id the peer sent instead of a fresh one, so later
            // signals with that id find it. The auth code is empty, as no local CreateTunnel call
            // supplied one.
            EXPECT_EQ(requests_[0].connectionId, "abcd1234");
            EXPECT_EQ(requests_[0].useRtcV2, c.rtcv2);
            EXPECT_EQ(requests_[0].authCode, "");
            // The offer that created the connection is also handed to it, unchanged; otherwise the
            // connection would exist without ever seeing the offer.
            ASSERT_EQ(peers_[0]->processedMessages.size(), 1u);
            EXPECT_EQ(peers_[0]->processedMessages[0].data, c.data);
            EXPECT_EQ(Server().ConnectionCount(), 1u);
        }
        if (!c.log.empty()) {
            EXPECT_TRUE(sink_->HasText(c.log));
        }
    }
}

TEST_F(PeerConnectionsServerTest, PeerSignalsLeaveWithTheConnectionIdAndAuthCode) {
    std::vector<std::string> sent;
    const auto connection = Server().PeerSignalToSend.connect(
        [&](RtcPeerInterface::PeerSignalType type, const std::string& peerId, const std::string& connectionId,
            const std::string& data, const std::string& authCode) {
            sent.push_back(std::to_string(type) + " " + peerId + " " + connectionId + " " + data + " " + authCode);
        });
    Tunnel("host-1", {}, "code-7");
    const std::string id = peers_[0]->connectionId;
    // The connection raises only the type, peer id and data. The server adds the connection id and
    // the auth code given to CreateTunnel, so "code-7" appears in the result although it isn't
    // passed here.
    OnServerThread([&] { peers_[0]->PeerSignal(RtcPeerInterface::kPeerSignalOffer, "host-1", "sdp"); });
    EXPECT_EQ(sent, (std::vector<std::string>{"0 host-1 " + id + " sdp code-7"}));
    // The handler refers to the local `sent`, which goes before the fixture's server does, so the
    // connection is ended here.
    connection.disconnect();
}

TEST_F(PeerConnectionsServerTest, AClosedTunnelStreamClosesItsConnectionWithReasonFive) {
    const auto stream = Tunnel("host-1");
    OnServerThread([&] { peers_[0]->streams[0]->EmitClose(); });
    EXPECT_EQ(peers_[0]->closeReasons,
              (std::vector<RtcPeerInterface::CloseReason>{
                  connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED}));

    // A stream that no connection owns any more is ignored.
    peers_[0]->streams.clear();
    // The test's own reference keeps the stream alive, but the connection no longer lists it. The
    // server therefore finds no owner to close, and the count stays at one.
    OnServerThread([&] { static_cast<testing::FakeConnectStream*>(stream.get())->EmitClose(); });
    EXPECT_EQ(peers_[0]->closeReasons.size(), 1u);
}

TEST_F(PeerConnectionsServerTest, AClosedConnectionLeavesTheMapAndTunnelsStillWork) {
    Tunnel("host-1");
    std::weak_ptr<FakeRtcPeer> first = peers_[0];
    OnServerThread([&] { peers_[0]->Closed(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_1); });
    EXPECT_EQ(Server().ConnectionCount(), 0u);
    // One change for adding the connection and one for removing it.
    EXPECT_EQ(connectionsChanged_, 2);
    peers_.clear();
    // With the fake maker's reference dropped, expiry shows that the server kept no reference of
    // its own after the close.
    EXPECT_TRUE(first.expired());

    EXPECT_TRUE(Tunnel("host-1"));
    EXPECT_EQ(Server().ConnectionCount(), 1u);
}

// "First" counts across the whole server, not per connection: the second channel arrives on
// another connection, yet it is neither announced nor closed. The first is announced through
// IncomingTunnel even though it is then closed for want of a local server.
TEST_F(PeerConnectionsServerTest, OnlyTheFirstIncomingDataChannelIsHandledAndWithoutLocalServersClosed) {
    std::vector<std::string> incoming;
    const auto connection = Server().IncomingTunnel.connect(
        [&](std::shared_ptr<RtcPeerInterface> peer, rtc::scoped_refptr<ConnectStreamInterface>,
            const std::string& label) { incoming.push_back(peer->GetConnectionId() + " " + label); });
    Tunnel("host-1");
    Tunnel("host-2");
    const auto firstStream = testing::FakeConnectStream::Create();
    const auto secondStream = testing::FakeConnectStream::Create();
    OnServerThread([&] { peers_[0]->IncomingStream(firstStream, "rdp"); });
    OnServerThread([&] { peers_[1]->IncomingStream(secondStream, "rdp"); });
    EXPECT_EQ(incoming, (std::vector<std::string>{peers_[0]->connectionId + " rdp"}));
    EXPECT_EQ(firstStream->closeCount, 1);
    EXPECT_EQ(secondStream->closeCount, 0);
    EXPECT_TRUE(sink_->HasText("Unknown server - closing tunnel: rdp"));
    connection.disconnect();
}

TEST_F(PeerConnectionsServerTest, AnIncomingTunnelGoesToTheLocalServerOfItsLabelOnlyWithAnAddressAndPort) {
    struct Case {
        const char* name;
        bool target;
        std::map<std::string, ConnectServerInfo> servers;
        bool started;
    };
    const std::vector<Case> cases = {
        {"no target", false, {}, false},
        {"no server of the label", true, {{"vnc", LocalServer("127.0.0.1", 5900)}}, false},
        {"no port", true, {{"rdp", LocalServer("127.0.0.1", 0)}}, false},
        {"no address", true, {{"rdp", LocalServer("", 3389)}}, false},
        {"served", true, {{"rdp", LocalServer("127.0.0.1", 3389)}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server handles just one incoming tunnel, so reusing it would make every later row look
        // refused.
        server_.reset();
        peers_.clear();
        auto owned = std::make_unique<FakeTunnelTarget>();
        // Ownership moves to the server when the row has a target, and this pointer stays usable
        // as long as that server lives. Otherwise `owned` keeps the object until the end of the
        // row.
        FakeTunnelTarget* const target = owned.get();
        target->servers = c.servers;
        if (c.target) OnServerThread([&] { Server().SetTunnelTarget(std::move(owned)); });
        Tunnel("host-1");
        // A peer-opened channel belongs to its connection, as the back-ends keep it.
        const auto stream = testing::FakeConnectStream::Create();
        peers_[0]->streams.push_back(stream);
        // The sink keeps the texts of earlier rows, so only the increase belongs to this one.
        const size_t unknownBefore = Count("Unknown server - closing tunnel: rdp");
        OnServerThread([&] { peers_[0]->IncomingStream(stream, "rdp"); });
        EXPECT_EQ(stream->closeCount, c.started ? 0 : 1);
        EXPECT_EQ(Count("Unknown server - closing tunnel: rdp") - unknownBefore, c.started ? 0u : 1u);
        if (!c.target) continue;
        ASSERT_EQ(target->started.size(), c.started ? 1u : 0u);
        if (!c.started) continue;
        // The relay's session is named after the connection id, which ties the two together.
        EXPECT_EQ(target->started[0].sessionId, peers_[0]->connectionId);
        EXPECT_EQ(target->started[0].server.port, 3389);
        EXPECT_EQ(target->started[0].tunnel->GetState(), rtc::SS_OPEN);
        // The relay's end of the tunnel closes the stream when it goes, and
        // the stream's close ends the connection.
        OnServerThread([&] {
            target->started[0].tunnel.reset();
            stream->EmitClose();
        });
        EXPECT_EQ(stream->closeCount, 1);
        EXPECT_EQ(peers_[0]->closeReasons.size(), 1u);
    }
}

// Both channels carry a label with a complete local server, so the second is passed over only
// because one tunnel was already taken. It is left open, not closed.
TEST_F(PeerConnectionsServerTest, OnlyTheFirstIncomingTunnelReachesTheLocalServers) {
    auto owned = std::make_unique<FakeTunnelTarget>();
    FakeTunnelTarget* const target = owned.get();
    target->servers = {{"rdp", LocalServer("127.0.0.1", 3389)}};
    OnServerThread([&] { Server().SetTunnelTarget(std::move(owned)); });
    Tunnel("host-1");
    Tunnel("host-2");
    const auto first = testing::FakeConnectStream::Create();
    const auto second = testing::FakeConnectStream::Create();
    OnServerThread([&] { peers_[0]->IncomingStream(first, "rdp"); });
    OnServerThread([&] { peers_[1]->IncomingStream(second, "rdp"); });
    EXPECT_EQ(target->started.size(), 1u);
    EXPECT_EQ(second->closeCount, 0);
}

TEST_F(PeerConnectionsServerTest, StatisticsArePublishedByConnectionIdOnlyAtDebugLevel) {
    Tunnel("host-1");
    EXPECT_EQ(Server().statsPublisher(), nullptr);
    // Without a publisher, statistics from a connection must simply be ignored.
    OnServerThread([&] { peers_[0]->StatsReady(xrtc::PeerConnectionStats()); });

    const auto& reports = testing::EngineStatsReports::Shared();
    ASSERT_EQ(reports.error, "");
    server_.reset();
    peers_.clear();
    // Set after the old server is gone and before Tunnel builds the next, so the new server sees
    // the debug level from its beginning.
    logger_->SetLevelRules({Logger::LevelRule("pc_stats", "debug")});
    Tunnel("host-1");
    Tunnel("host-2");
    ASSERT_NE(Server().statsPublisher(), nullptr);
    EXPECT_NE(Server().statsPublisher()->port(), 0);
    OnServerThread([&] {
        peers_[0]->StatsReady(reports.caller);
        // A later report replaces the earlier one of the same connection: the first peer sends
        // caller then callee, and only callee is expected under its id.
        peers_[0]->StatsReady(reports.callee);
        peers_[1]->StatsReady(reports.caller);
    });
    // Takes the publisher's mutex, since reports are stored on another thread, and copies only the
    // raw handles. Comparing them shows that the reports published are the same objects the
    // connections raised.
    const auto published = [&] {
        std::map<std::string, XRTC_PeerConnectionStatsOpaque*> handles;
        std::lock_guard lock(Server().statsPublisher()->mutex());
        for (const auto& [id, stats] : Server().statsPublisher()->reports().reports()) handles[id] = stats.get();
        return handles;
    };
    EXPECT_EQ(published(), (std::map<std::string, XRTC_PeerConnectionStatsOpaque*>{
                               {peers_[0]->connectionId, reports.callee.get()},
                               {peers_[1]->connectionId, reports.caller.get()}}));

    // A closed connection's statistics go with it.
    OnServerThread([&] { peers_[0]->Closed(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_1); });
    EXPECT_EQ(published(), (std::map<std::string, XRTC_PeerConnectionStatsOpaque*>{
                               {peers_[1]->connectionId, reports.caller.get()}}));
}

// The list is read when a connection is made, so the first one keeps its empty list. The
// conversion to RtcIceServer leaves the fourth field empty.
TEST_F(PeerConnectionsServerTest, NewIceServersReachOnlyLaterConnections) {
    Tunnel("host-1");
    OnServerThread([&] {
        Server().SetIceServers({{"turn:127.0.0.1:3478", "user", "secret"}, {"stun:127.0.0.1:3478", "", ""}});
    });
    Tunnel("host-1");
    ASSERT_EQ(iceServersSeen_.size(), 2u);
    EXPECT_TRUE(iceServersSeen_[0].empty());
    EXPECT_EQ(iceServersSeen_[1], (std::vector<RtcIceServer>{{"turn:127.0.0.1:3478", "user", "secret", ""},
                                                             {"stun:127.0.0.1:3478", "", "", ""}}));
}

TEST_F(PeerConnectionsServerTest, CandidatesAreReEmittedAndMayBeRefused) {
    const auto connection = Server().IceCandidateEvent.connect(
        [](const RtcIceCandidate&, bool remote, bool& allow) { allow = !remote; });
    Tunnel("host-1");
    bool localAllowed = true;
    bool remoteAllowed = true;
    OnServerThread([&] {
        peers_[0]->CandidatePolicy(RtcIceCandidate{}, false, localAllowed);
        peers_[0]->CandidatePolicy(RtcIceCandidate{}, true, remoteAllowed);
    });
    EXPECT_TRUE(localAllowed);
    EXPECT_FALSE(remoteAllowed);
    connection.disconnect();
}

TEST(PeerConnectionIdTest, IdsAreEightCharactersOfTheAlphabetAndDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const std::string id = MakePeerConnectionId();
        ASSERT_EQ(id.size(), 8u);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
        ids.insert(id);
    }
    // There are 36^8, about 2.8 trillion, possible ids. With evenly drawn ids, the 19,900 pairs
    // among 200 collide with a chance of about 7 in a billion, so a repeat points to poor
    // randomness rather than bad luck.
    EXPECT_EQ(ids.size(), 200u);
}

}  // namespace
}  // namespace vopa
