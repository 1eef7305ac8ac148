#include "peer/peer_connection2.h"

#include <mutex>

#include "base/logging/log.h"
#include "peer/pc2_configuration.h"
#include "peer/turn_server_dns_discovery.h"
#include "peer/xrtc/logging.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "api/make_ref_counted.h"

namespace vopa {
namespace {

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
    static std::once_flag once;
    std::call_once(once, [] {
        static xrtc::Logging* const logging = new xrtc::Logging;
        (void)logging;
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
        XRTC_Logging_SetLogThreadID(1);
    });
}

}  // namespace

PeerConnection2::PeerConnection2(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("pc2")), timers_([this](CloseReason reason) { Close(reason); }) {
    InstallLibraryLogging();
}

PeerConnection2::~PeerConnection2() {
    VOPA_LOG_DEBUG(log_, "Destroying....!");
    callbacksAlive_.reset();
    streams_.clear();
    turnWaitTimer_.Reset();
    timers_.SetRunner(nullptr);
    turnConnections_.DisconnectAll(false);
}

void PeerConnection2::Initialize(ThreadRunner* runner, const std::string& certificateDer,
                                 const std::string& privateKeyDer, const std::vector<RtcIceServer>& iceServers,
                                 const std::string& connectionId, const std::string& authCode, int32_t mode,
                                 int32_t minPort, int32_t maxPort, const rtc::ProxyInfo& proxy) {
    pc2::ApplyFieldTrials(log_);
    runner_ = runner;
    turnWaitTimer_.SetRunner(runner);
    timers_.SetRunner(runner);
    turnConnections_.SetRunner(runner);
    connectionId_ = connectionId;
    authCode_ = authCode;
    factory_ = xrtc::PeerConnectionFactory::Create({}, {}, {}, {}, {});
    if (!pc2::AddIdentity(log_, configuration_, certificateDer, privateKeyDer)) {
        VOPA_LOG_ERROR(log_, "Could not add identity");
        return;
    }
    pc2::AddIceServers(configuration_, iceServers);
    pc2::WriteConnectionSettings(log_, configuration_.record(), mode, minPort, maxPort, proxy);
    auto connection = std::make_unique<xrtc::PeerConnection>(factory_.CreatePeerConnection(configuration_));
    if (!*connection) {
        VOPA_LOG_ERROR(log_, "Could not create pc");
        return;
    }
    connection_ = std::move(connection);
    XRTC_BandwidthEstimationSettings bandwidth{};
    bandwidth.allow_probe_without_media = 1;
    connection_->ReconfigureBandwidthEstimation(bandwidth);
    RegisterCallbacks();
    StartTurnDiscovery(iceServers);
}

void PeerConnection2::Post(std::function<void()> task) { runner_->RunAsyncTracked(std::move(task), callbackTracker_); }

void PeerConnection2::RegisterCallbacks() {
    connection_->OnConnectionChange([this](int32_t state) { Post([this, state] { OnConnectionChange(state); }); });
    connection_->OnSignalingStateChange(
        [this](int32_t state) { Post([this, state] { OnSignalingStateChange(state); }); });
    connection_->OnDataChannel([this](xrtc::DataChannel channel) {
        // The channel's reference travels with the task.
        auto held = std::make_shared<xrtc::DataChannel>(std::move(channel));
        Post([this, held] { OnDataChannel(std::move(*held)); });
    });
}

// ---- TURN wait --------------------------------------------------------------

void PeerConnection2::StartTurnDiscovery(const std::vector<RtcIceServer>& servers) {
    if (turnWait_) return;
    VOPA_LOG_INFO(log_, "Starting turn Discovery...");
    const auto promise = TurnServerDnsDiscovery::Discover(log_, servers);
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
    if (!turnWait_ || closed_ || !connection_) return;
    VOPA_LOG_INFO(log_, "Updating turn config: {} servers", servers.size());
    configuration_.ClearIceServers();
    pc2::AddIceServers(configuration_, servers);
    if (const xrtc::Error error = connection_->SetConfiguration(configuration_)) {
        VOPA_LOG_ERROR(log_, "Could not set updated config: {}", error.ToString().GetData());
    }
    EndTurnWait();
}

void PeerConnection2::EndTurnWait() {
    turnWaitTimer_.Reset();
    turnWait_ = false;
    const auto held = std::exchange(heldMessages_, {});
    for (const auto& [peerId, data] : held) HandlePeerMessage(peerId, data);
}

// ---- Peer messages ------------------------------------------------------------

void PeerConnection2::ProcessPeerMessage(const std::string& peerId, const std::string& data) {
    if (turnWait_) {
        if (peerId_.empty()) peerId_ = peerId;
        heldMessages_.emplace_back(peerId, data);
        return;
    }
    HandlePeerMessage(peerId, data);
}

void PeerConnection2::HandlePeerMessage(const std::string& peerId, const std::string& data) {
    if (closed_) return;
    if (peerId_.empty()) peerId_ = peerId;
    connect::PeerConnectionMesg message;
    const auto read = proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), message);
    if (read.status != proto::FrameStatus::Parsed) {
        Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_BAD_PEER_MESSAGE);
        return;
    }
    signalingActive_ = true;
    if (message.has_close()) {
        // The peer knows already: nothing goes back.
        signalingActive_ = false;
        Close(message.close().reason());
        return;
    }
    VOPA_LOG_DEBUG(log_, "Peer message without a handler here: description {}, candidate {}",
                   message.has_session_description(), message.has_ice_candidate());
}

void PeerConnection2::ConnectToPeer(const std::string& peerId) {
    if (closed_ || !connection_) return;
    peerId_ = peerId;
    signalingActive_ = true;
    timers_.ConnectStarted();
}

// ---- States and close -----------------------------------------------------------

int32_t PeerConnection2::GetState() {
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
    timers_.StateChanged(state);
}

void PeerConnection2::OnSignalingStateChange(int32_t state) { VOPA_LOG_INFO(log_, "Signaling state changed: {}", state); }

void PeerConnection2::Close(CloseReason reason) {
    if (closed_) return;
    closed_ = true;
    VOPA_LOG_INFO(log_, "Closing. Reason:{}", static_cast<int32_t>(reason));
    if (!connection_) return;
    if (signalingActive_ && !peerId_.empty()) SendCloseNotice(reason);
    callbacksAlive_.reset();
    timers_.Closed();
    for (const auto& stream : streams_) stream->Close();
    Closed(reason);
    connection_->Close();
    connection_.reset();
    streams_.clear();
}

void PeerConnection2::SendCloseNotice(CloseReason reason) {
    connect::PeerConnectionMesg message;
    message.mutable_close()->set_reason(reason);
    const std::optional<std::string> payload = proto::EncodeFrame(message);
    if (!payload) return;
    bool handled = false;
    DirectSend(*payload, handled);
    if (!handled) PeerSignal(kPeerSignalClose, peerId_, *payload);
}

// ---- Data channels ------------------------------------------------------------------

rtc::scoped_refptr<ConnectStreamInterface> PeerConnection2::CreateDataChannelStreamWithConfig(
    const std::string&, const webrtc::DataChannelInit&) {
    return nullptr;
}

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
    streams_.push_back(stream);
    return stream;
}

void PeerConnection2::OnDataChannel(xrtc::DataChannel channel) {
    if (closed_) return;
    const std::string label = channel.GetLabel().GetData();
    IncomingStream(AddStream(std::move(channel)), label);
}

bool PeerConnection2::OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) {
    for (const auto& owned : streams_) {
        if (owned.get() == stream.get()) return true;
    }
    return false;
}

// ---- Media (not carried by this back-end yet) ---------------------------------------

void PeerConnection2::SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>&, const TimeVal&) {}

bool PeerConnection2::SuspendLocalVideo(const std::string&, bool) { return false; }

void PeerConnection2::SetBitrates(std::optional<int32_t>, std::optional<int32_t>, std::optional<int32_t>) {}

bool PeerConnection2::AddStreams(const std::string&, const std::string&, std::unique_ptr<VideoSource>,
                                 const std::string&, const rtc::scoped_refptr<webrtc::AudioTrackInterface>&, bool) {
    return false;
}

RtcPeerInterface::FrameSignal* PeerConnection2::FindMediaTrack(const std::string&, const std::string&) {
    return nullptr;
}

}  // namespace vopa
