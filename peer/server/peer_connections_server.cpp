/*
 * Keeps the live peer connections by id and passes signalling between them and the owner. An
 * outgoing tunnel goes from CreateTunnel to MakeTunnel on the server's thread, while an incoming
 * offer with an unknown id enters through OnPeerMessage; both end in CreatePeerConnection, which
 * asks the maker for an rtcv1 or rtcv2 back-end and hooks up its signals. A closed stream closes
 * its connection, and a closed connection is taken out of the map by a task posted to that thread.
 * The map is shared between threads under connectionsLock_, which is released before connections
 * or listeners are called, except for the OwnsStream search.
 */
#include "peer/server/peer_connections_server.h"

#include <optional>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/logger.h"
#include "base/rtc/thread_runner_rtc.h"
#include "media/decoder/video_decoder_factory.h"
#include "peer/null_video_encoder_factories.h"
#include "peer/peer_connection2.h"
#include "peer/peer_payload.h"
#include "peer/rtcv1/peer_connection.h"
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"
#include "proto/connect/peer_connection.pb.h"
#include "rtc_base/helpers.h"
#include "rtc_base/thread.h"
#include "session/control/stats/stats_http_publisher.h"

namespace vopa {
namespace {

constexpr char kIdAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// sizeof counts the closing zero byte of the string, so one is taken off to leave 36.
constexpr size_t kIdAlphabetSize = sizeof(kIdAlphabet) - 1;

const std::shared_ptr<LogComponent>& PeerMessageLog() {
    // Made on first use, not at program start, so it does not depend on the order in which static
    // objects are set up.
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("rp");
    return log;
}

// On failure `message` is left as it was and the error is already logged, so callers need only
// return.
bool ReadPeerMessage(const std::string& data, connect::PeerConnectionMesg& message) {
    std::optional<connect::PeerConnectionMesg> read = ReadPeerPayload(data);
    if (!read) {
        VOPA_LOG_ERROR(PeerMessageLog(), "Could not parse peer message");
        return false;
    }
    message = std::move(*read);
    return true;
}

std::shared_ptr<RtcPeerInterface> MakeRtcV2(const PeerConnectionsServer& server,
                                            const PeerConnectionsServer::ConnectionRequest& request) {
    Pc2MediaFactories factories;
    factories.videoEncoder = std::make_unique<NullVideoEncoderFactory>();
    factories.SetClientVideoDecoder(std::make_unique<VideoDecoderFactory>(request.log, nullptr));
    factories.audioDecoder = MakeAudioDecoderFactory(server.audioDecoderCodecs);
    auto connection = std::make_shared<PeerConnection2>(request.log);
    // The connection is tied to the thread that makes this call. The port limits are passed on
    // unchanged, even when they are -1, unlike in MakeRtcV1.
    connection->Initialize(ThreadRunnerRtc::Current(), server.identityCertificate, server.identityKey,
                           server.iceServers(), request.connectionId, request.authCode, request.iceTransportsMode,
                           server.minPort, server.maxPort, server.proxy, std::move(factories));
    return connection;
}

std::shared_ptr<RtcPeerInterface> MakeRtcV1(const PeerConnectionsServer& server,
                                            const PeerConnectionsServer::ConnectionRequest& request,
                                            const PeerConnectionsServer::AllocatorFactoryMaker& allocators) {
    // An empty maker means the standard factory. Either way each connection gets the result of its
    // own call, so the settings below are made anew each time.
    auto factory = allocators ? allocators() : rtc::make_ref_counted<ProxyEnabledPortAllocatorFactory>();
    factory->proxy = server.proxy;
    // A limit of -1 means not set. Unless both are given, the factory keeps the range it came
    // with.
    if (server.minPort != -1 && server.maxPort != -1) {
        factory->minPort = server.minPort;
        factory->maxPort = server.maxPort;
    }
    auto connection = std::make_shared<PeerConnection>();
    connection->Init(request.log, rtc::Thread::Current(), server.identityCertificate, server.identityKey,
                     server.iceServers(), factory, request.connectionId, request.authCode,
                     request.iceTransportsMode);
    return connection;
}

}  // namespace

std::string MakePeerConnectionId() {
    // libwebrtc's table form wants a table size dividing 256, which 36 does
    // not, so the bytes are drawn here and taken modulo the alphabet.
    std::string bytes(PeerConnectionsServer::kConnectionIdLength, '\0');
    // Repeats until the random source succeeds, so an id is never built from the zero-filled
    // buffer.
    while (!rtc::CreateRandomData(bytes.size(), &bytes)) {
    }
    std::string id;
    // A byte of 200 gives 200 % 36 = 20, the letter 'k'. Without the cast a signed char would make
    // it -56 and the index negative.
    for (const char byte : bytes) id += kIdAlphabet[static_cast<uint8_t>(byte) % kIdAlphabetSize];
    return id;
}

// With no list the factory stays as it was created; a list that is present but empty is still
// handed over, with a count of zero.
xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> MakeAudioDecoderFactory(
    const std::optional<std::vector<std::pair<int32_t, int32_t>>>& codecs) {
    xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> factory(XRTC_VopaAudioDecoderFactory_Create(), false);
    if (codecs) {
        std::vector<int32_t> pairs;
        for (const auto& [codec, maxBitrate] : *codecs) {
            pairs.push_back(codec);
            pairs.push_back(maxBitrate);
        }
        // The array is flat, codec then bitrate, but the count is of pairs: two codecs make four
        // numbers and a count of 2.
        XRTC_VopaAudioDecoderFactory_SetCodecs(factory.get(), pairs.data(), static_cast<int32_t>(codecs->size()));
    }
    return factory;
}

// True only for a readable message whose description has the type "offer". In every other case
// `useRtcV2` is left untouched, so the caller must set it beforehand.
bool GetOfferFlag(const std::string& data, bool& useRtcV2) {
    connect::PeerConnectionMesg message;
    if (!ReadPeerMessage(data, message)) return false;
    if (!message.has_session_description()) return false;
    const auto& description = message.session_description();
    if (!description.has_sdp_type() || description.sdp_type() != "offer") return false;
    useRtcV2 = description.rtcv2();
    return true;
}

// An unreadable message counts as not being a close, and ReadPeerMessage logs it.
bool IsPeerCloseMessage(const std::string& data) {
    connect::PeerConnectionMesg message;
    return ReadPeerMessage(data, message) && message.has_close();
}

PeerConnectionsServer::ConnectionMaker PeerConnectionsServer::RealBackEnds(AllocatorFactoryMaker allocators) {
    // The allocator maker moves into the returned function and lives as long as it does. Only
    // rtcv1 connections use it.
    return [allocators = std::move(allocators)](const PeerConnectionsServer& server,
                                                const ConnectionRequest& request) -> std::shared_ptr<RtcPeerInterface> {
        if (request.useRtcV2) return MakeRtcV2(server, request);
        return MakeRtcV1(server, request, allocators);
    };
}

PeerConnectionsServer::PeerConnectionsServer(const std::shared_ptr<LogComponent>& parentLog, bool acceptIncoming)
    : PeerConnectionsServer(parentLog, acceptIncoming, RealBackEnds()) {}

// Taking the maker as a parameter lets an owner supply other connections than the two real
// back-ends.
PeerConnectionsServer::PeerConnectionsServer(const std::shared_ptr<LogComponent>& parentLog, bool acceptIncoming,
                                             ConnectionMaker maker)
    : log_(parentLog->CreateChild("pc_server")), maker_(std::move(maker)), acceptIncoming_(acceptIncoming) {
    // Decided once, here: raising the log level later does not start the publisher. Elsewhere a
    // null statsPublisher_ means that no statistics are kept.
    if (log_->CreateChild("pc_stats")->IsEnabled(LogLevel::Debug)) {
        statsPublisher_ = std::make_unique<StatsHttpPublisher>(log_);
        statsPublisher_->Start();
    }
}

PeerConnectionsServer::~PeerConnectionsServer() {
    // Streams closed while the connections go must not reach this half-gone
    // server. A closure on the server's thread can release the last hold on a
    // stream, whose going disconnects it from us there: the queued ones go
    // and the running ones end before we disconnect here.
    runner_.SetThread(nullptr);
    disconnect_all();
}

rtc::scoped_refptr<ConnectStreamInterface> PeerConnectionsServer::CreateTunnel(
    const std::shared_ptr<LogComponent>& log, const std::string& peerId, const std::string& label, bool useRtcV2,
    const std::string& authCode, const TimeVal& connectTimeout) {
    rtc::scoped_refptr<ConnectStreamInterface> stream;
    // The closure refers to the arguments and to `stream` on this stack frame, which works because
    // Send returns only once it has run or been refused. With no thread set, the caller gets a
    // null stream.
    const bool ran = runner_.Send([&] { stream = MakeTunnel(log, peerId, label, useRtcV2, authCode, connectTimeout); });
    if (!ran) VOPA_LOG_ERROR(log_, "No thread to create the tunnel to: {}", peerId);
    return stream;
}

rtc::scoped_refptr<ConnectStreamInterface> PeerConnectionsServer::MakeTunnel(
    const std::shared_ptr<LogComponent>& log, const std::string& peerId, const std::string& label, bool useRtcV2,
    const std::string& authCode, const TimeVal& connectTimeout) {
    const std::string id = MakePeerConnectionId();
    const auto connection = CreatePeerConnection({log, id, authCode, useRtcV2, iceTransportsMode_});
    if (!connection) return nullptr;
    VOPA_LOG_INFO(log_, "Created new PC id: {} for tunnel to: {}", id, label);
    // Made before ConnectToPeer so that the first offer already includes the data channel.
    auto stream = connection->CreateDataChannelStream(label);
    if (!stream) {
        // Nothing would ever use or close it.
        VOPA_LOG_ERROR(log_, "No data channel for tunnel: {}", label);
        connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
        return nullptr;
    }
    // Connected before the connection starts, so an early close of the stream is not missed.
    stream->SignalEvent.connect(this, &PeerConnectionsServer::OnStreamEvent);
    // A timeout of zero leaves the connection with its own default.
    if (connectTimeout.seconds != 0 || connectTimeout.microseconds != 0) connection->SetConnectTimeout(connectTimeout);
    connection->ConnectToPeer(peerId);
    return stream;
}

std::shared_ptr<RtcPeerInterface> PeerConnectionsServer::CreatePeerConnection(ConnectionRequest request) {
    // The maker may return null, and then nothing has been registered yet that would need undoing.
    auto connection = maker_(*this, request);
    if (!connection) return nullptr;
    // Comes before the connection is handed to anyone who could start it, so its first signals
    // already have a listener.
    RegisterOn(connection);
    {
        std::lock_guard lock(connectionsLock_);
        // A connection already stored under this id is replaced. RemoveConnection allows for that
        // by comparing the pointer as well as the id.
        connections_[connection->GetConnectionId()] = connection;
    }
    signalConnections_.ConnectSameThread(connection->CandidatePolicy,
                                         [this](const RtcIceCandidate& candidate, bool remote, bool& allow) {
                                             // `allow` is passed by reference, so a listener of
                                             // IceCandidateEvent decides whether the candidate may
                                             // be used.
                                             IceCandidateEvent(candidate, remote, allow);
                                         });
    if (statsPublisher_) {
        signalConnections_.ConnectSameThread(
            connection->StatsReady, [this, id = connection->GetConnectionId()](const xrtc::PeerConnectionStats& stats) {
                std::lock_guard lock(statsPublisher_->mutex());
                // Keeps just the latest report per connection. The publisher's mutex is held
                // because the reports are shared with it.
                statsPublisher_->reports().FindOrInsert(id) = stats;
            });
    }
    // Raised after the lock is released, so a listener may call ConnectionCount, which takes it.
    SignalConnectionsChanged();
    return connection;
}

void PeerConnectionsServer::RegisterOn(const std::shared_ptr<RtcPeerInterface>& connection) {
    // These handlers are stored in the connection's own signals. A strong pointer there would make
    // the connection hold itself and never go away.
    const std::weak_ptr<RtcPeerInterface> weak = connection;
    signalConnections_.ConnectSameThread(
        connection->PeerSignal,
        [this, weak](RtcPeerInterface::PeerSignalType type, const std::string& peerId, const std::string& data) {
            if (const auto held = weak.lock())
                PeerSignalToSend(type, peerId, held->GetConnectionId(), data, held->GetAuthCode());
        });
    signalConnections_.ConnectSameThread(connection->Closed, [this, weak](RtcPeerInterface::CloseReason) {
        // Removal is posted because erasing the entry could drop the last hold on a connection
        // that is still inside its own Closed signal. The closure keeps it alive until then.
        if (const auto held = weak.lock()) runner_.Post([this, held] { RemoveConnection(held); });
    });
    // Kept in a set of its own, so that OnIncomingTunnel can disconnect these handlers while
    // PeerSignal and Closed stay connected.
    incomingTunnelConnections_.ConnectSameThread(
        connection->IncomingStream,
        [this, weak](rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string& label) {
            if (const auto held = weak.lock()) OnIncomingTunnel(held, std::move(stream), label);
        });
}

void PeerConnectionsServer::RemoveConnection(const std::shared_ptr<RtcPeerInterface>& connection) {
    bool removed = false;
    {
        std::lock_guard lock(connectionsLock_);
        const auto entry = connections_.find(connection->GetConnectionId());
        // A later connection may have taken the id.
        removed = entry != connections_.end() && entry->second == connection;
        if (removed) connections_.erase(entry);
    }
    // Reports are stored by id too, so they are erased only if this connection still held the id;
    // otherwise those of its successor would go. The map's lock is already released, so the two
    // locks are never held together here.
    if (removed && statsPublisher_) {
        std::lock_guard lock(statsPublisher_->mutex());
        statsPublisher_->reports().Erase(connection->GetConnectionId());
    }
    SignalConnectionsChanged();
}

void PeerConnectionsServer::OnStreamEvent(rtc::StreamInterface* stream, int events, int) {
    // `events` is a set of bits, and a close may arrive together with others.
    if (!(events & rtc::SE_CLOSE)) return;
    // The cast holds because this handler is connected only to ConnectStreamInterface streams, in
    // MakeTunnel and OnIncomingTunnel. The reference keeps the stream alive until the posted task
    // has run.
    rtc::scoped_refptr<ConnectStreamInterface> held(static_cast<ConnectStreamInterface*>(stream));
    runner_.Post([this, held] {
        // By the time the task runs the connection may already have left the map, and then there
        // is nothing to close.
        if (const auto connection = FindPeerConnection(held))
            connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    });
}

void PeerConnectionsServer::OnPeerMessage(const std::string& peerId, const std::string& connectionId,
                                          const std::string& data) {
    // The pointer is copied out under the lock and used after it, because processing a message can
    // raise signals whose handlers take the lock again.
    std::shared_ptr<RtcPeerInterface> connection;
    {
        std::lock_guard lock(connectionsLock_);
        const auto entry = connections_.find(connectionId);
        if (entry != connections_.end()) connection = entry->second;
    }
    if (connection) {
        // Knowing the connection id is not enough: the sender must also be the peer this
        // connection belongs to, or the message is dropped.
        if (connection->GetPeerId() == peerId) {
            connection->ProcessPeerMessage(peerId, data);
        } else {
            VOPA_LOG_ERROR(log_, "Dropping message because peer id isn't exepected: {}, actual: {}",
                           connection->GetPeerId(), peerId);
        }
        return;
    }
    bool useRtcV2 = false;
    // For an unknown id only an offer can start a connection, and only where incoming ones are
    // accepted. The offer itself says which back-end is to answer.
    if (acceptIncoming_ && GetOfferFlag(data, useRtcV2)) {
        // The new connection takes the id the remote side chose, so that later messages with it
        // are found in the map, and has no auth code. It is then given the same offer to answer.
        if (const auto created = CreatePeerConnection({log_, connectionId, "", useRtcV2, iceTransportsMode_}))
            created->ProcessPeerMessage(peerId, data);
        return;
    }
    // A close can arrive after our side has already removed the connection, so it gets a log line
    // of its own.
    if (IsPeerCloseMessage(data)) {
        VOPA_LOG_WARN(log_, "Ignoring close message from peer: {}", connectionId);
    } else {
        VOPA_LOG_WARN(log_, "Dropping peer signal: Could not find the connection id({}) and msg is not an offer",
                      connectionId);
    }
}

void PeerConnectionsServer::SetIceServers(const std::vector<ConnectInterface::IceServer>& servers) {
    // The new list replaces the old one. Both back-ends are given it when a connection is made.
    iceServers_.clear();
    for (const auto& server : servers) iceServers_.push_back({server.url, server.username, server.password, ""});
}

std::shared_ptr<RtcPeerInterface> PeerConnectionsServer::FindPeerConnection(
    const rtc::scoped_refptr<ConnectStreamInterface>& stream) {
    std::lock_guard lock(connectionsLock_);
    for (const auto& [id, connection] : connections_) {
        // The lock is held across this call, so OwnsStream must not call back into a method here
        // that takes it.
        if (connection->OwnsStream(stream)) return connection;
    }
    return nullptr;
}

size_t PeerConnectionsServer::ConnectionCount() const {
    std::lock_guard lock(connectionsLock_);
    return connections_.size();
}

void PeerConnectionsServer::OnIncomingTunnel(const std::shared_ptr<RtcPeerInterface>& connection,
                                             rtc::scoped_refptr<ConnectStreamInterface> stream,
                                             const std::string& label) {
    // Connected before listeners or the relay get the stream, so that a close by either of them is
    // seen.
    stream->SignalEvent.connect(this, &PeerConnectionsServer::OnStreamEvent);
    IncomingTunnel(connection, stream, label);
    const std::optional<ConnectServerInfo> server =
        tunnelTarget_ ? tunnelTarget_->FindTargetServer(label) : std::nullopt;
    // A server without a port or an address cannot be connected to, so it counts as not found.
    if (server && server->port != 0 && !server->address.empty()) {
        tunnelTarget_->Start(connection->GetConnectionId(),
                             std::make_unique<RefCountedStreamToDisposableStreamWrapper>(std::move(stream)), *server);
    } else {
        VOPA_LOG_ERROR(log_, "Unknown server - closing tunnel: {}", label);
        stream->Close();
    }
    // Only the first incoming data channel is served.
    incomingTunnelConnections_.DisconnectAll(false);
}

}  // namespace vopa
