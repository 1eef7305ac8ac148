/*
 * Runs one peer-to-peer connection over the xrtc library, from set-up through offer, answer and
 * candidates to close. Library callbacks are posted to the runner given to Initialize, and the
 * handlers that run there change the shared state. Incoming peer messages and negotiation requests
 * are held while TURN discovery runs, then replayed by EndTurnWait. Remote candidates queue until
 * an offer is begun here or a local answer is set. Initialize must come first; Close sets closed_
 * and drops connection_, and many methods test both before they act.
 */
#include "peer/peer_connection2.h"

#include <cstring>
#include <mutex>
#include <variant>

#include "base/logging/log.h"
#include "peer/null_video_encoder_factories.h"
#include "peer/null_vopa_video_decoder_factory.h"
#include "peer/pc2_codec_request.h"
#include "peer/pc2_configuration.h"
#include "peer/pc2_signalling.h"
#include "peer/peer_payload.h"
#include "peer/turn_server_dns_discovery.h"
#include "media/video_codec.h"
#include "peer/xrtc/logging.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_writer.h"
#include "api/make_ref_counted.h"

namespace vopa {
namespace {

// Null marks a number outside the six known states. Both callers rely on that: GetState falls back
// to closed, and OnConnectionChange logs the raw number.
const char* StateText(int32_t state) {
    switch (state) {
        case RtcPeerInterface::kStateNew: return "New";
        case RtcPeerInterface::kStateConnecting: return "Connecting";
        case RtcPeerInterface::kStateConnected: return "Connected";
        case RtcPeerInterface::kStateDisconnected: return "Disconnected";
        case RtcPeerInterface::kStateFailed: return "Failed";
        case RtcPeerInterface::kStateClosed: return "Closed";
        default: return nullptr;
    }
}

// The library's log lines, bridged once per process for good.
void InstallLibraryLogging() {
    // Every PeerConnection2 constructor comes through here, possibly on different threads;
    // call_once lets one of them do the work while the others wait for it to finish.
    static std::once_flag once;
    std::call_once(once, [] {
        // Held by a static pointer and not deleted, so the bridge outlives each connection and is
        // still there for library threads that log late in the process.
        static xrtc::Logging* const logging = new xrtc::Logging;
        (void)logging;
        // Turns off the library's own debug output.
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
        XRTC_Logging_SetLogThreadID(1);
    });
}

// Compared with the results of SDPType_FromString and GetType. The library's value between them,
// 1, is a provisional answer; it equals neither constant, so it is applied as a remote description
// without the offer or answer handling.
constexpr int32_t kSdpOffer = 0;
constexpr int32_t kSdpAnswer = 2;

}  // namespace

// The null factories keep both video factory pointers set, because Initialize dereferences them
// when it creates the library's factory, even if the caller supplies none. The timers get Close as
// their callback, so a timeout ends the connection with the reason they pass.
PeerConnection2::PeerConnection2(const std::shared_ptr<LogComponent>& parentLog, TimedTaskQueue::Clock monotonicClock)
    : log_(parentLog->CreateChild("pc2")),
      timers_([this](CloseReason reason) { Close(reason); }),
      statsTimer_(std::move(monotonicClock)),
      videoEncoderFactory_(std::make_unique<NullVopaVideoEncoderFactory>()),
      videoDecoderFactory_(std::make_unique<NullVopaVideoDecoderFactory>()),
      eventLog_(parentLog) {
    ForwardVideoEvents(videoEventForwards_, *videoEvents_, VideoEvents);
    InstallLibraryLogging();
}

// Does not go through Close, so the peer gets no notice and Closed is not raised; an owner that
// wants either must call Close first. The token, timers and signal connections are let go here
// because their callbacks capture this object.
PeerConnection2::~PeerConnection2() {
    VOPA_LOG_DEBUG(log_, "Destroying....!");
    callbacksAlive_.reset();
    streams_.clear();
    turnWaitTimer_.Reset();
    timers_.SetRunner(nullptr);
    turnConnections_.DisconnectAll(false);
    videoEventForwards_.DisconnectAll(false);
}

// Sets up the connection in dependency order: runner, media factories, library factory,
// configuration, connection, callbacks, TURN discovery. If the identity or the connection fails,
// it returns with connection_ still null and no TURN wait begun; the first peer message then
// reaches RefuseWithoutConnection, which closes and tells the peer.
void PeerConnection2::Initialize(ThreadRunner* runner, const std::string& certificateDer,
                                 const std::string& privateKeyDer, const std::vector<RtcIceServer>& iceServers,
                                 const std::string& connectionId, const std::string& authCode, int32_t mode,
                                 int32_t minPort, int32_t maxPort, const rtc::ProxyInfo& proxy,
                                 Pc2MediaFactories factories) {
    pc2::ApplyFieldTrials(log_);
    runner_ = runner;
    turnWaitTimer_.SetRunner(runner);
    timers_.SetRunner(runner);
    turnConnections_.SetRunner(runner);
    // A missing video factory leaves the constructor's null one in place.
    if (factories.videoEncoder) videoEncoderFactory_ = std::move(factories.videoEncoder);
    if (factories.videoDecoder) {
        videoDecoderFactory_ = std::move(factories.videoDecoder);
        clientVideoDecoderFactory_ = factories.clientVideoDecoder;
    }
    audioDecoderFactory_ = std::move(factories.audioDecoder);
    // The check is needed because Close drops connection_, and a tick may find it gone.
    statsTimer_.Init(runner, [this] {
        if (connection_) connection_->RequestStats();
    });
    connectionId_ = connectionId;
    authCode_ = authCode;
    audioPuller_.SetAudioDeviceModule(audioModule_);
    factory_ = xrtc::PeerConnectionFactory::Create(audioModule_, *videoEncoderFactory_, *videoDecoderFactory_,
                                                   audioDecoderFactory_, {});
    if (!pc2::AddIdentity(log_, configuration_, certificateDer, privateKeyDer)) {
        VOPA_LOG_ERROR(log_, "Could not add identity");
        return;
    }
    pc2::AddIceServers(configuration_, iceServers);
    pc2::WriteConnectionSettings(log_, configuration_.record(), mode, minPort, maxPort, proxy);
    // Built in a local and tested first, so a non-null connection_ stands for a connection the
    // library really created. The null tests in the other methods depend on this.
    auto connection = std::make_unique<xrtc::PeerConnection>(factory_.CreatePeerConnection(configuration_));
    if (!*connection) {
        VOPA_LOG_ERROR(log_, "Could not create pc");
        return;
    }
    connection_ = std::move(connection);
    XRTC_BandwidthEstimationSettings bandwidth{};
    // Lets bandwidth probing start before any media is sent.
    bandwidth.allow_probe_without_media = 1;
    connection_->ReconfigureBandwidthEstimation(bandwidth);
    // Registered once connection_ is in place and before discovery starts, so the handlers find a
    // complete object.
    RegisterCallbacks();
    eventLog_.StartIfDebugging(log_, *connection_);
    StartTurnDiscovery(iceServers);
}

// Carries work from a library callback over to the runner. callbackTracker_ goes along with each
// task so that the runner can tie the task to this object's lifetime; a callback that captures
// this should be posted here and not run in place.
void PeerConnection2::Post(std::function<void()> task) { runner_->RunAsyncTracked(std::move(task), callbackTracker_); }

// Each callback only wraps its arguments and posts. Objects that are moved in are placed in a
// shared_ptr, because std::function needs a closure it can copy; plain numbers and the stats
// report are captured by value.
void PeerConnection2::RegisterCallbacks() {
    connection_->OnConnectionChange([this](int32_t state) { Post([this, state] { OnConnectionChange(state); }); });
    connection_->OnSignalingStateChange(
        [this](int32_t state) { Post([this, state] { OnSignalingStateChange(state); }); });
    connection_->OnDataChannel([this](xrtc::DataChannel channel) {
        // The channel's reference travels with the task.
        auto held = std::make_shared<xrtc::DataChannel>(std::move(channel));
        Post([this, held] { OnDataChannel(std::move(*held)); });
    });
    connection_->OnNegotiationNeededEvent([this](uint32_t id) { Post([this, id] { OnNegotiationNeeded(id); }); });
    connection_->OnIceCandidate([this](xrtc::IceCandidate candidate) {
        auto held = std::make_shared<xrtc::IceCandidate>(std::move(candidate));
        Post([this, held] { OnIceCandidate(*held); });
    });
    connection_->OnTrack([this](xrtc::RtpTransceiver transceiver) {
        auto held = std::make_shared<xrtc::RtpTransceiver>(std::move(transceiver));
        Post([this, held] { OnTrack(*held); });
    });
    connection_->OnRemoveTrack([this](xrtc::RtpReceiver receiver) {
        auto held = std::make_shared<xrtc::RtpReceiver>(std::move(receiver));
        Post([this, held] { OnRemoveTrack(*held); });
    });
    connection_->OnStats(
        [this](xrtc::PeerConnectionStats report) { Post([this, report] { StatsReady(report); }); });
}

// Builds a one-shot observer whose completion runs on the runner. The slot is a member of this
// object, so the observer outlives the asynchronous library call that is given a reference to it.
// Offer, answer and remote description have separate slots, so starting one operation does not
// destroy the observer of another; reusing a slot does destroy its previous observer.
const xrtc::SessionDescriptionObserver& PeerConnection2::Observe(
    std::unique_ptr<xrtc::SessionDescriptionObserver>& slot,
    std::function<void(const xrtc::Error&, const xrtc::SessionDescription&)> completion) {
    slot = std::make_unique<xrtc::SessionDescriptionObserver>(xrtc::SessionDescriptionObserver::Create());
    slot->OnComplete([this, completion = std::move(completion)](xrtc::Error error, xrtc::SessionDescription created) {
        auto held = std::make_shared<std::pair<xrtc::Error, xrtc::SessionDescription>>(std::move(error), std::move(created));
        Post([held, completion] { completion(held->first, held->second); });
    });
    return *slot;
}

// ---- TURN wait --------------------------------------------------------------

void PeerConnection2::StartTurnDiscovery(const std::vector<RtcIceServer>& servers) {
    if (turnWait_) return;
    VOPA_LOG_INFO(log_, "Starting turn Discovery...");
    const auto promise = TurnServerDnsDiscovery::Discover(log_, servers);
    // Set before the continuation is attached, because OnTurnDiscoveryDone discards a result that
    // arrives while no wait is open.
    turnWait_ = true;
    turnConnections_.Add(promise->Then(
        turnConnections_.Async([this](const std::vector<RtcIceServer>& found) { OnTurnDiscoveryDone(found); })));
    turnWaitTimer_.RunAsync(
        [this] {
            VOPA_LOG_INFO(log_, "Turn discovery timeout");
            EndTurnWait();
        },
        turnWaitDelay_);
}

void PeerConnection2::OnTurnDiscoveryDone(const std::vector<RtcIceServer>& servers) {
    VOPA_LOG_INFO(log_, "Turn discovery done");
    // A result that comes after the timeout, or after Close, is dropped: the held messages have
    // been replayed by then, or there is no connection left to configure.
    if (!turnWait_ || closed_ || !connection_) return;
    VOPA_LOG_INFO(log_, "Updating turn config: {} servers", servers.size());
    // Cleared first, since AddIceServers appends and the servers from Initialize would otherwise
    // remain beside the discovered ones.
    configuration_.ClearIceServers();
    pc2::AddIceServers(configuration_, servers);
    if (const xrtc::Error error = connection_->SetConfiguration(configuration_)) {
        VOPA_LOG_ERROR(log_, "Could not set updated config: {}", error.ToString().GetData());
    }
    // Reached even if the new configuration was refused; the connection then goes on with its
    // earlier servers instead of keeping messages held.
    EndTurnWait();
}

// Replays what was held, in order of arrival. turnWait_ must be false first, or
// OnNegotiationNeeded would only mark itself pending again. Remote messages go before the local
// negotiation, so a held remote offer is handled before an offer is made here. If the connection
// was closed during the wait, the replay has no effect, since closed_ stops both paths.
void PeerConnection2::EndTurnWait() {
    turnWaitTimer_.Reset();
    turnWait_ = false;
    // Emptied before the loop, so a handler that adds to the list cannot upset the iteration.
    const auto held = std::exchange(heldMessages_, {});
    for (const auto& [peerId, data] : held) HandlePeerMessage(peerId, data);
    // The original event id was not kept; 0 appears only in the log.
    if (negotiationPending_) OnNegotiationNeeded(0);
}

// ---- Peer messages ------------------------------------------------------------

void PeerConnection2::ProcessPeerMessage(const std::string& peerId, const std::string& data) {
    if (turnWait_) {
        // Remembered even though the message itself is held, so a negotiation resumed by
        // EndTurnWait knows whom to address.
        if (peerId_.empty()) peerId_ = peerId;
        heldMessages_.emplace_back(peerId, data);
        return;
    }
    HandlePeerMessage(peerId, data);
}

// One message may carry a description, a close and a candidate, handled in that order. A message
// that cannot be parsed closes the connection. Example: an offer with a candidate on a fresh
// answering side starts SetRemoteDescription, queues the candidate because
// applyCandidatesDirectly_ is not set yet, and OnSetLocalAnswer adds it later.
void PeerConnection2::HandlePeerMessage(const std::string& peerId, const std::string& data) {
    const std::optional<connect::PeerConnectionMesg> read = ReadPeerPayload(data);
    if (!read) {
        VOPA_LOG_ERROR(log_, "Could not parse remote peer message");
        Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_BAD_PEER_MESSAGE);
        return;
    }
    const connect::PeerConnectionMesg& message = *read;
    if (!connection_) {
        RefuseWithoutConnection(peerId, message);
        return;
    }
    if (message.has_session_description()) {
        if (closed_) return;
        bool ignoreRest = false;
        HandleSessionDescription(peerId, message.session_description(), ignoreRest);
        // A refused description also discards the close and the candidate in the same message,
        // because a candidate belongs to the description it came with.
        if (ignoreRest) return;
    }
    if (message.has_close()) {
        VOPA_LOG_INFO(log_, "Got close message from remote: Reason: {}", static_cast<int32_t>(message.close().reason()));
        // The peer knows already: nothing goes back.
        signalingActive_ = false;
        Close(message.close().reason());
    }
    // The close branch above may just have dropped connection_, so closed_ has to be tested again
    // here.
    if (message.has_ice_candidate() && !closed_) {
        if (applyCandidatesDirectly_) {
            AddRemoteCandidate(message.ice_candidate(), false);
        } else {
            queuedCandidates_.push_back(message.ice_candidate());
        }
    }
}

// Ends a connection whose set-up failed, on the first message that arrives. If the peer is closing
// anyway, signalingActive_ is not raised, so this path does not ask for a notice back.
void PeerConnection2::RefuseWithoutConnection(const std::string& peerId, const connect::PeerConnectionMesg& message) {
    if (closed_) return;
    VOPA_LOG_ERROR(log_, "Peer message refused: the connection was never set up");
    // Close sends its notice only when a peer id is known.
    if (peerId_.empty()) peerId_ = peerId;
    if (message.has_close()) {
        Close(message.close().reason());
        return;
    }
    // The peer waits for an answer that cannot come: tell it.
    signalingActive_ = true;
    Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_CREATE_DESCRIPTION_FAILED);
}

void PeerConnection2::HandleSessionDescription(const std::string& peerId, const connect::PeerConnectionSdpMesg& sdp,
                                               bool& ignoreRest) {
    // Assumes refusal, so each early return below drops the rest of the message; it is cleared
    // once the description has been accepted.
    ignoreRest = true;
    // The first peer seen, or the one named in ConnectToPeer, stays the only one whose
    // descriptions are accepted.
    if (!peerId_.empty() && peerId_ != peerId) {
        VOPA_LOG_ERROR(log_, "Peer id changed mid-connection");
        return;
    }
    if (peerId_.empty()) peerId_ = peerId;
    const int32_t type = xrtc::SessionDescription::SDPType_FromString(sdp.sdp_type());
    auto created = xrtc::SessionDescription::Create(type, sdp.sdp());
    if (auto* error = std::get_if<xrtc::String>(&created)) {
        // The full SDP goes to the Sensitive level only; the error log gets just the parser's
        // message.
        VOPA_LOG(log_, LogLevel::Sensitive, "Could not parse received sdp: {} - {}", sdp.sdp(), error->GetData());
        VOPA_LOG_ERROR(log_, "Could not parse received sdp: {}", error->GetData());
        return;
    }
    VOPA_LOG(log_, LogLevel::Sensitive, "Remote SDP received: {}", sdp.sdp());
    const bool offer = type == kSdpOffer;
    // Both sides may offer at the same time. The decision depends on whether this side is polite,
    // is making an offer, is in a stable signaling state or is still applying an answer; an
    // ignored offer leaves all of that state unchanged.
    if (offer && pc2::IgnoresRemoteOffer(polite_, makingOffer_, connection_->GetSignalingState(), settingRemoteAnswer_)) {
        VOPA_LOG_INFO(log_, "Glare, ignoring offer");
        return;
    }
    ignoreRest = false;
    // Stays true until OnSetRemoteDescription runs, so an offer that arrives meanwhile is judged
    // with the pending answer in mind.
    settingRemoteAnswer_ = type == kSdpAnswer;
    if (settingRemoteAnswer_) timers_.RemoteAnswerAccepted();
    // Later descriptions, for example from a renegotiation, do not start this timer again.
    if (!remoteDescriptionTimerStarted_) {
        timers_.RemoteDescriptionAccepted();
        remoteDescriptionTimerStarted_ = true;
    }
    signalingActive_ = true;
    // The completion does not say which type was set, so it is kept here for
    // OnSetRemoteDescription, which answers offers only.
    remoteDescriptionType_ = type;
    if (const xrtc::Error error =
            connection_->SetRemoteDescription(
            std::get<xrtc::SessionDescription>(created),
            Observe(remoteObserver_, [this](const xrtc::Error& error, const xrtc::SessionDescription&) {
                OnSetRemoteDescription(error);
            }))) {
        VOPA_LOG_ERROR(log_, "Could not set remote description: {}", error.ToString().GetData());
    }
}

// Makes this the polite side for offer collisions and allows a close notice to be sent. It creates
// no offer itself; that begins with the library's negotiation event.
void PeerConnection2::ConnectToPeer(const std::string& peerId) {
    VOPA_LOG_DEBUG(log_, "PeerConnection: Connecting to peer: {}", peerId);
    if (closed_ || !connection_) return;
    polite_ = true;
    peerId_ = peerId;
    signalingActive_ = true;
    timers_.ConnectStarted();
}

// ---- Offer and answer -----------------------------------------------------------

void PeerConnection2::OnNegotiationNeeded(uint32_t eventId) {
    VOPA_LOG_DEBUG(log_, "Negotiation needed:{} ", eventId);
    if (closed_ || !connection_) return;
    if (turnWait_) {
        negotiationPending_ = true;
        return;
    }
    if (peerId_.empty()) {
        negotiationPending_ = true;
        VOPA_LOG_DEBUG(log_, "Ignoring negotiation needed event because peer id is not set");
        return;
    }
    negotiationPending_ = false;
    // The offering side does not queue remote candidates; the queue serves the side that has to
    // build an answer first.
    applyCandidatesDirectly_ = true;
    // Raised before CreateOffer, so a remote offer that arrives while this one is being built
    // counts as a collision. OnSetLocalOffer lowers it.
    makingOffer_ = true;
    if (const xrtc::Error error = connection_->CreateOffer(Observe(
            offerObserver_, [this](const xrtc::Error& error, const xrtc::SessionDescription& offer) {
                OnCreateOffer(error, offer);
            }))) {
        VOPA_LOG_ERROR(log_, "CreateOffer failed: {}", error.ToString().GetData());
    }
}

void PeerConnection2::OnCreateOffer(const xrtc::Error& error, const xrtc::SessionDescription& offer) {
    if (closed_) return;
    if (error) {
        VOPA_LOG_ERROR(log_, "CreateOffer failed: {}", error.ToString().GetData());
        return;
    }
    // The rewritten offer is what gets set locally, so the SDP sent later matches what the library
    // itself uses.
    const xrtc::SessionDescription munged = MungeSessionDescription(offer);
    if (!munged) {
        VOPA_LOG_ERROR(log_, "Could not mutate offer");
        return;
    }
    // There are two ways to fail: an immediate refusal is returned here, while a later error
    // reaches OnSetLocalOffer through the posted callback.
    const xrtc::Error refusal = connection_->SetLocalDescription(
        munged, [this](xrtc::Error error, xrtc::SessionDescription) {
            auto held = std::make_shared<xrtc::Error>(std::move(error));
            Post([this, held] { OnSetLocalOffer(*held); });
        });
    if (refusal) VOPA_LOG_ERROR(log_, "SetLocalDescription failed: {}", refusal.ToString().GetData());
}

void PeerConnection2::OnSetLocalOffer(const xrtc::Error& error) {
    if (closed_) return;
    // Cleared before the error check, so a failed local description also ends the collision
    // window.
    makingOffer_ = false;
    const xrtc::SessionDescription local = connection_->GetLocalDescription();
    if (error) {
        VOPA_LOG_ERROR(log_, "SetLocalDescription failed: {}", error.ToString().GetData());
        return;
    }
    // From here on the peer hears about the connection, so Close has to notify it.
    signalingActive_ = true;
    SendSessionDescription(local);
}

void PeerConnection2::OnSetRemoteDescription(const xrtc::Error& error) {
    if (closed_) return;
    // The answer is no longer pending, whether it was applied or failed.
    settingRemoteAnswer_ = false;
    if (error) {
        VOPA_LOG_ERROR(log_, "Could not set remote description: {}", error.ToString().GetData());
        return;
    }
    // Setting an answer completes the exchange; only an offer calls for CreateAnswer.
    if (remoteDescriptionType_ != kSdpOffer) return;
    if (const xrtc::Error refusal = connection_->CreateAnswer(Observe(
            answerObserver_, [this](const xrtc::Error& error, const xrtc::SessionDescription& answer) {
                OnCreateAnswer(error, answer);
            }))) {
        VOPA_LOG_ERROR(log_, "Could not create answer: {}", refusal.ToString().GetData());
    }
}

void PeerConnection2::OnCreateAnswer(const xrtc::Error& error, const xrtc::SessionDescription& answer) {
    if (closed_) return;
    if (error) {
        VOPA_LOG_ERROR(log_, "Could not create answer: {}", error.ToString().GetData());
        return;
    }
    const xrtc::SessionDescription munged = MungeSessionDescription(answer);
    if (!munged) {
        VOPA_LOG_ERROR(log_, "Could not mutate answer");
        return;
    }
    const xrtc::Error refusal =
        connection_->SetLocalDescription(munged, [this](xrtc::Error error, xrtc::SessionDescription) {
            auto held = std::make_shared<xrtc::Error>(std::move(error));
            Post([this, held] { OnSetLocalAnswer(*held); });
        });
    if (refusal) VOPA_LOG_ERROR(log_, "Could not set local description: {}", refusal.ToString().GetData());
}

// Last step on the answering side. The answer is sent first, then the candidates that came in
// meanwhile are added, since both descriptions are now in place.
void PeerConnection2::OnSetLocalAnswer(const xrtc::Error& error) {
    if (closed_) return;
    if (error) {
        VOPA_LOG_ERROR(log_, "Could not set local description: {}", error.ToString().GetData());
        return;
    }
    SendSessionDescription(connection_->GetLocalDescription());
    // From now on HandlePeerMessage adds candidates at once, so nothing new joins the queue that
    // is emptied below.
    applyCandidatesDirectly_ = true;
    VOPA_LOG_DEBUG(log_, "Processing queued remote candidates");
    const auto queued = std::exchange(queuedCandidates_, {});
    for (const auto& candidate : queued) AddRemoteCandidate(candidate, true);
}

// Rewrites the SDP text with AddOpusStereo and parses it again under the same type. On failure it
// returns an empty description, which tests false; both callers stop there, so nothing is set or
// sent.
xrtc::SessionDescription PeerConnection2::MungeSessionDescription(const xrtc::SessionDescription& description) {
    const std::string rewritten = pc2::AddOpusStereo(description.GetSDP().GetData());
    auto created = xrtc::SessionDescription::Create(description.GetType(), rewritten);
    if (auto* error = std::get_if<xrtc::String>(&created)) {
        VOPA_LOG(log_, LogLevel::Sensitive, "Could not mutate: {} - {}", rewritten, error->GetData());
        VOPA_LOG_ERROR(log_, "Could not mutate: {}", error->GetData());
        return {};
    }
    return std::move(std::get<xrtc::SessionDescription>(created));
}

void PeerConnection2::SendSessionDescription(const xrtc::SessionDescription& description) {
    if (peerId_.empty()) {
        VOPA_LOG_ERROR(log_, "Null peer id, can not send session desc");
        return;
    }
    const std::string sdp = description.GetSDP().GetData();
    connect::PeerConnectionMesg message;
    auto* field = message.mutable_session_description();
    field->set_sdp_type(xrtc::SessionDescription::SDPType_ToString(description.GetType()).GetData());
    field->set_sdp(sdp);
    field->set_rtcv2(true);
    // Anything other than an offer is signalled as an answer.
    Send(description.GetType() == kSdpOffer ? kPeerSignalOffer : kPeerSignalAnswer, message);
    VOPA_LOG(log_, LogLevel::Sensitive, "Sending Session Description: {}", sdp);
}

// ---- Candidates -----------------------------------------------------------------

namespace {

std::string CandidateType(const xrtc::IceCandidate& candidate) {
    const XRTC_CricketCandidate* record = candidate.GetCricketCandidate();
    // The length is bounded by the field's size, so text that fills the field without a terminator
    // is not read past its end. Without a record the type is an empty string.
    return record ? std::string(record->type, strnlen(record->type, sizeof(record->type))) : std::string();
}

std::string CandidateAddress(const xrtc::IceCandidate& candidate) {
    const XRTC_CricketCandidate* record = candidate.GetCricketCandidate();
    return record ? std::string(record->address, strnlen(record->address, sizeof(record->address))) : std::string();
}

}  // namespace

// Sends a local candidate to the peer unless a CandidatePolicy receiver clears allowed. The second
// argument tells the directions apart: false here, true for remote candidates in
// AddRemoteCandidate.
void PeerConnection2::OnIceCandidate(const xrtc::IceCandidate& candidate) {
    if (closed_) return;
    bool allowed = true;
    CandidatePolicy(RtcIceCandidate{CandidateType(candidate)}, false, allowed);
    const std::string line = candidate.GetSDP().GetData();
    if (!allowed) {
        VOPA_LOG_INFO(log_, "Not sending candidate due to policy: {}", line);
        return;
    }
    connect::PeerConnectionMesg message;
    auto* field = message.mutable_ice_candidate();
    field->set_candidate(line);
    field->set_sdp_mid(candidate.GetSDPMid().GetData());
    field->set_sdp_mline_index(candidate.GetSDPMLineIndex());
    VOPA_LOG_INFO(log_, "Sending candidate: {}", line);
    Send(kPeerSignalIceCandidate, message);
}

// Parses a remote candidate, applies the policy and hands it to the connection. A bad, unwanted or
// refused candidate is logged and skipped, so one failure does not stop the others in the queue;
// queued changes only the log text.
void PeerConnection2::AddRemoteCandidate(const connect::PeerConnectionIceCandidateMesg& fields, bool queued) {
    VOPA_LOG_INFO(log_, "Got candidate: {} {}", fields.candidate(), queued ? "(queued)" : "");
    auto created = xrtc::IceCandidate::Create(fields.sdp_mid(), fields.sdp_mline_index(), fields.candidate());
    if (auto* error = std::get_if<xrtc::Error>(&created)) {
        VOPA_LOG_ERROR(log_, "Could not parse ice candidate: {}", error->ToString().GetData());
        return;
    }
    const auto& candidate = std::get<xrtc::IceCandidate>(created);
    bool allowed = true;
    const std::string type = CandidateType(candidate);
    CandidatePolicy(RtcIceCandidate{type}, true, allowed);
    if (!allowed) {
        VOPA_LOG_INFO(log_, "Dropping candidate of type: {} due to policy: {}", type, CandidateAddress(candidate));
        return;
    }
    if (connection_->AddIceCandidate(candidate)) VOPA_LOG_ERROR(log_, "Could not add Ice candidate");
}

// Encodes once and offers the payload to DirectSend first. PeerSignal carries it only if no
// receiver there set handled, so a message does not take both routes. A message that cannot be
// encoded is dropped.
void PeerConnection2::Send(PeerSignalType type, const connect::PeerConnectionMesg& message) {
    const std::optional<std::string> payload = proto::EncodeFrame(message);
    if (!payload) return;
    bool handled = false;
    DirectSend(*payload, handled);
    if (!handled) PeerSignal(type, peerId_, *payload);
}

// ---- States and close -----------------------------------------------------------

int32_t PeerConnection2::GetState() {
    // An unknown number is reported as closed, so callers only see states they know.
    if (StateText(connectionState_)) return connectionState_;
    VOPA_LOG_INFO(log_, "Connection State: Unknown ({})", connectionState_);
    return kStateClosed;
}

void PeerConnection2::OnConnectionChange(int32_t state) {
    connectionState_ = state;
    if (const char* text = StateText(state)) {
        VOPA_LOG_INFO(log_, "Connection State: {}", text);
    } else {
        VOPA_LOG_INFO(log_, "Connection State: Unknown ({})", state);
    }
    // Statistics are of no use after Close, but the timers below are told of every state change.
    if (!closed_) statsTimer_.ConnectionStateChanged();
    timers_.StateChanged(state);
}

void PeerConnection2::OnSignalingStateChange(int32_t state) {
    VOPA_LOG_INFO(log_, "Signaling state changed: {}", state);
    // Codec changes wait for a stable state. Reaching it means the exchange announced by
    // AddStreams is over, so the flag is lowered and the queue is tried again.
    if (state != pc2::kSignalingStable) return;
    expectingSignalingChange_ = false;
    ProcessQueuedSendingCodecs();
}

// Ends the connection once, with a fixed order: notify the peer, stop callbacks and timers, close
// the streams, raise Closed, then close the library's connection and free what is left. Local
// calls, timeouts, remote closes and bad messages all end up here.
void PeerConnection2::Close(CloseReason reason) {
    if (closed_) return;
    // Set before anything else, so a receiver of the signals raised below that calls Close again
    // returns at once.
    closed_ = true;
    VOPA_LOG_INFO(log_, "Closing. Reason:{}", static_cast<int32_t>(reason));
    // Nothing is sent if the peer closed first, because HandlePeerMessage cleared
    // signalingActive_, or if no peer was ever addressed.
    if (signalingActive_ && !peerId_.empty()) SendCloseNotice(reason);
    if (!connection_) {
        // Set-up failed: there is nothing of the library's to end, but the
        // owner still has to learn that the connection is over.
        Closed(reason);
        return;
    }
    // Let go before the teardown, so callbacks still on their way are not meant to act on a
    // connection that is being taken apart.
    callbacksAlive_.reset();
    statsTimer_.Stop();
    timers_.Closed();
    for (const auto& stream : streams_) {
        // The error is set first, so the reason is in place by the time the stream closes.
        stream->SetCloseError(static_cast<int>(reason));
        stream->Close();
    }
    Closed(reason);
    connection_->Close();
    // From here on the null tests in the other methods turn late calls away.
    connection_.reset();
    streams_.clear();
    remoteVideo_.Clear();
}

void PeerConnection2::SendCloseNotice(CloseReason reason) {
    connect::PeerConnectionMesg message;
    message.mutable_close()->set_reason(reason);
    Send(kPeerSignalClose, message);
}

// ---- Data channels ------------------------------------------------------------------

rtc::scoped_refptr<ConnectStreamInterface> PeerConnection2::CreateDataChannelStreamWithConfig(
    const std::string&, const webrtc::DataChannelInit&) {
    return nullptr;
}

// Opens a channel with the library's default settings. Returns null when closed, before a
// successful Initialize, or when the library refuses the channel.
rtc::scoped_refptr<ConnectStreamInterface> PeerConnection2::CreateDataChannelStream(const std::string& label) {
    if (closed_ || !connection_) return nullptr;
    XRTC_DataChannelInit init;
    xrtc::DataChannel::DataChannelInit_SetDefaults(init);
    xrtc::DataChannel channel = connection_->CreateDataChannel(label, init);
    if (!channel) return nullptr;
    return AddStream(std::move(channel));
}

rtc::scoped_refptr<ConnectStreamInterface> PeerConnection2::AddStream(xrtc::DataChannel channel) {
    auto stream = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(log_, runner_, std::move(channel));
    // A second reference is kept here, so the stream stays alive until Close or the destructor,
    // even if the caller lets go of its own.
    streams_.push_back(stream);
    return stream;
}

void PeerConnection2::OnDataChannel(xrtc::DataChannel channel) {
    if (closed_) return;
    // Read before the channel is moved into the stream below.
    const std::string label = channel.GetLabel().GetData();
    VOPA_LOG_INFO(log_, "DataChannel added: {}", label);
    IncomingStream(AddStream(std::move(channel)), label);
}

bool PeerConnection2::OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) {
    for (const auto& owned : streams_) {
        // Compares identity: two streams with the same label are still different streams.
        if (owned.get() == stream.get()) return true;
    }
    return false;
}

// ---- Codec changes -------------------------------------------------------------------

bool PeerConnection2::SetAudioCodec(const std::string& streamId, int32_t codec) {
    struct Choice {
        const char* name;
        int32_t channels;
    };
    // The channel count is part of the match, because the two surround layouts share a name: codec
    // 2 asks for "multiopus" with 6 channels, codec 3 for "multiopus" with 8.
    Choice choice;
    switch (codec) {
        case 1: choice = {"opus", 2}; break;
        case 2: choice = {"multiopus", 6}; break;
        case 3: choice = {"multiopus", 8}; break;
        default: VOPA_LOG_ERROR(log_, "Unknown codec: {}", codec); return false;
    }
    if (closed_ || !connection_) return false;
    const std::optional<bool> changed = RequestSenderCodec("audio", streamId, choice.name, choice.channels);
    // An empty result means no sender matched; false means one matched but refused the change,
    // which RequestSenderCodec has already logged.
    if (!changed) {
        VOPA_LOG_ERROR(log_, "Could not find negotiated audio codec for stream:{} codec:{}", streamId, choice.name);
        return false;
    }
    return *changed;
}

bool PeerConnection2::SetSendingVideoCodec(const std::string& streamId, int32_t codec) {
    queuedSendingCodecs_.emplace_back(streamId, codec);
    ProcessQueuedSendingCodecs();
    // True means the request was queued, not that the codec has changed; the change may come later
    // or fail with only a log line.
    return true;
}

// Applies the waiting video codec requests once the signaling state is stable and no exchange is
// about to start. Otherwise they stay queued, and OnSignalingStateChange tries again.
void PeerConnection2::ProcessQueuedSendingCodecs() {
    if (closed_ || !connection_ || queuedSendingCodecs_.empty()) return;
    if (connection_->GetSignalingState() != pc2::kSignalingStable) {
        VOPA_LOG_DEBUG(log_, "Not processing queued set-sending-codec because state is not stable");
        return;
    }
    if (expectingSignalingChange_) {
        VOPA_LOG_DEBUG(log_, "Not processing queued set-sending-codec expecting signaling state to change soon");
        return;
    }
    // Taken out as a whole, so each request is tried once; one that fails is not queued again.
    const auto queued = std::exchange(queuedSendingCodecs_, {});
    for (const auto& [streamId, codec] : queued) ChangeVideoCodec(streamId, codec);
    expectingSignalingChange_ = false;
}

void PeerConnection2::ChangeVideoCodec(const std::string& streamId, int32_t codec) {
    const std::string name = CodecName(static_cast<VideoCodec>(codec));
    if (!RequestSenderCodec("video", streamId, name, std::nullopt)) {
        VOPA_LOG_ERROR(log_, "Could not find negotiated video codec for stream:{} codec:{}", streamId, name);
    }
}

// Looks for the sender whose track has this kind and id, then asks for the codec in its
// parameters. Returns true when applied, false when the library refused, and nothing when no
// matching sender has negotiated the codec. Callers must make sure that connection_ is set.
std::optional<bool> PeerConnection2::RequestSenderCodec(const std::string& kind, const std::string& streamId,
                                                        const std::string& name, std::optional<int32_t> channels) {
    for (const xrtc::RtpTransceiver& transceiver : connection_->GetTransceivers()) {
        xrtc::RtpSender sender = transceiver.GetSender();
        const xrtc::MediaStreamTrack track = sender.GetTrack();
        if (!track || track.GetKind().GetData() != kind || track.GetId().GetData() != streamId) continue;
        // Read, changed and written back within one step, as the library expects SetParameters to
        // receive what the latest GetParameters returned.
        const std::unique_ptr<XRTC_RtpParameters> parameters = sender.GetParameters();
        if (!pc2::RequestCodec(*parameters, name, channels)) continue;
        if (const xrtc::Error error = sender.SetParameters(*parameters)) {
            VOPA_LOG_ERROR(log_, "Could not change codec: {}", error.ToString().GetData());
            return false;
        }
        return true;
    }
    return std::nullopt;
}

// ---- Media ------------------------------------------------------------------------------

void PeerConnection2::SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>& output, const TimeVal&) {
    // Kept as well as passed on, because OnTrack marks it active when remote audio arrives.
    audioOutput_ = output;
    audioPuller_.SetAudioOutput(output);
}

void PeerConnection2::OnTrack(const xrtc::RtpTransceiver& transceiver) {
    if (closed_) return;
    xrtc::RtpReceiver receiver = transceiver.GetReceiver();
    const xrtc::MediaStreamTrack track = receiver.GetTrack();
    const std::string id = track.GetId().GetData();
    const bool video = track.IsVideo();
    VOPA_LOG_INFO(log_, "Track added: {}({})", id, video ? "video" : "audio");
    if (video) {
        remoteVideo_.Add(id, xrtc::VideoTrack::From_MediaStreamTrack(track));
    } else {
        connection_->SetAudioPlayout(true);
        // The output is optional; a track may arrive before one has been set.
        if (audioOutput_) audioOutput_->active.Set(true);
    }
    // Asks for the shortest playout delay the receiver can manage, favouring low latency over
    // smoothing.
    receiver.SetJitterBufferMinimumDelay(0.0);
    // Raised last, so a receiver that calls FindMediaTrack with this id finds the video track
    // already registered.
    TrackAdded(video ? kMediaTrackVideo : kMediaTrackAudio, id);
}

void PeerConnection2::OnRemoveTrack(const xrtc::RtpReceiver& receiver) {
    const xrtc::MediaStreamTrack track = receiver.GetTrack();
    VOPA_LOG_INFO(log_, "Track removed: {}({})", track.GetId().GetData(), track.IsVideo() ? "video" : "audio");
}

RtcPeerInterface::FrameSignal* PeerConnection2::FindMediaTrack(const std::string&, const std::string& trackId) {
    return remoteVideo_.Find(trackId);
}

bool PeerConnection2::AddStreams(const std::string&, const std::string& videoId, std::unique_ptr<VideoSource> videoSource,
                                 const std::string& audioId,
                                 const rtc::scoped_refptr<webrtc::AudioTrackInterface>& audioTrack,
                                 bool startSuspended) {
    if (!videoSource && !audioTrack) {
        VOPA_LOG_ERROR(log_, "Trying to add empty streams");
        return false;
    }
    if (closed_ || !connection_) return false;
    if (videoSource) {
        // Adding a track leads to a new negotiation, but the state still reads stable until that
        // starts. The flag closes this gap: a SetSendingVideoCodec call made right after
        // AddStreams waits until the signaling state next becomes stable.
        expectingSignalingChange_ = true;
        if (!localMedia_.AddVideo(factory_, *connection_, videoId, std::move(videoSource), startSuspended)) return false;
    }
    if (audioTrack) {
        expectingSignalingChange_ = true;
        if (!localMedia_.AddAudio(factory_, *connection_, audioId, audioTrack)) return false;
    }
    return true;
}

bool PeerConnection2::SuspendLocalVideo(const std::string& videoId, bool suspend) {
    return localMedia_.SuspendVideo(videoId, suspend);
}

void PeerConnection2::SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                                  std::optional<int32_t> maximum) {
    if (closed_ || !connection_) return;
    // The library takes minimum, maximum, start, unlike this method's own order, and 0 stands in
    // for a missing value. SetBitrates(500000, nullopt, 2000000) becomes SetBitrate(0, 2000000,
    // 500000).
    if (const xrtc::Error error = connection_->SetBitrate(minimum.value_or(0), maximum.value_or(0), start.value_or(0))) {
        VOPA_LOG_ERROR(log_, "Could not set bitrates: {}", error.ToString().GetData());
    }
}

}  // namespace vopa
