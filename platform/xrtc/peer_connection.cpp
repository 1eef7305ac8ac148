#include "platform/xrtc/peer_connection.h"

#include <utility>

#include "api/jsep.h"
#include "p2p/client/basic_port_allocator.h"
#include "platform/xrtc/data_channel.h"
#include "platform/xrtc/ice_candidate.h"
#include "platform/xrtc/stats.h"
#include "platform/xrtc/string.h"

namespace vopa::platform::xrtc {
namespace {

std::unique_ptr<cricket::PortAllocator> MakePortAllocator(Engine& engine, const ConnectionSettings& settings) {
    rtc::NetworkManager& networks = settings.loopbackOnly ? engine.loopbackNetworks() : engine.systemNetworks();
    auto allocator = std::make_unique<cricket::BasicPortAllocator>(&networks, &engine.socketFactory());
    if (settings.minPort != 0 || settings.maxPort != 0) allocator->SetPortRange(settings.minPort, settings.maxPort);
    if (settings.proxy.type != rtc::PROXY_NONE) allocator->set_proxy(settings.proxyUserAgent, settings.proxy);
    return allocator;
}

absl::optional<webrtc::Priority> Priority(int32_t value) {
    switch (value) {
        case 1: return webrtc::Priority::kVeryLow;
        case 2: return webrtc::Priority::kLow;
        case 3: return webrtc::Priority::kMedium;
        case 4: return webrtc::Priority::kHigh;
        default: return absl::nullopt;
    }
}

webrtc::DataChannelInit ChannelSettings(const XRTC_DataChannelInit& init) {
    webrtc::DataChannelInit settings;
    settings.ordered = init.ordered != 0;
    settings.negotiated = init.negotiated != 0;
    if (init.max_retransmit_time_ms >= 0) settings.maxRetransmitTime = init.max_retransmit_time_ms;
    if (init.max_retransmits >= 0) settings.maxRetransmits = init.max_retransmits;
    settings.id = init.id;
    settings.priority = Priority(init.priority);
    settings.protocol = std::string(init.protocol, strnlen(init.protocol, sizeof init.protocol));
    return settings;
}

}  // namespace
}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

XRTC_PeerConnectionOpaque::XRTC_PeerConnectionOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> engine)
    : engine_(std::move(engine)) {}

XRTC_PeerConnectionOpaque::~XRTC_PeerConnectionOpaque() {
    if (!connection_) return;
    if (engine_->signaling().IsCurrent()) {
        // libwebrtc's connection must not end inside one of its own calls.
        engine_->signaling().PostTask([connection = std::move(connection_), engine = engine_] {});
        return;
    }
    engine_->OnSignaling([this] {
        connection_ = nullptr;
        localDescription_ = nullptr;
    });
}

bool XRTC_PeerConnectionOpaque::Open(const vopa::platform::xrtc::ConnectionSettings& settings, std::string& error) {
    engine_->OnSignaling([&] {
        webrtc::PeerConnectionDependencies dependencies(&observer_);
        dependencies.allocator = vopa::platform::xrtc::MakePortAllocator(*engine_, settings);
        auto created = engine_->factory(settings.loopbackOnly).CreatePeerConnectionOrError(settings.rtc, std::move(dependencies));
        if (created.ok()) {
            connection_ = created.MoveValue();
        } else {
            error = created.error().message();
        }
    });
    return connection_ != nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::Close() {
    if (closed_.exchange(true)) return Fail("peer connection already closed");
    connection_->Close();
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::SetConfiguration(const vopa::platform::xrtc::ConnectionSettings& settings) {
    if (closed_) return Fail("peer connection closed");
    webrtc::PeerConnectionInterface::RTCConfiguration current = connection_->GetConfiguration();
    current.servers = settings.rtc.servers;
    current.type = settings.rtc.type;
    current.turn_port_prune_policy = settings.rtc.turn_port_prune_policy;
    current.presume_writable_when_fully_relayed = settings.rtc.presume_writable_when_fully_relayed;
    current.surface_ice_candidates_on_ice_transport_type_changed =
        settings.rtc.surface_ice_candidates_on_ice_transport_type_changed;
    const webrtc::RTCError result = connection_->SetConfiguration(current);
    return result.ok() ? nullptr : Fail(result.message());
}

XRTC_DataChannelOpaque* XRTC_PeerConnectionOpaque::CreateDataChannel(const char* label,
                                                                     const XRTC_DataChannelInit& init) {
    if (closed_) return nullptr;
    const webrtc::DataChannelInit settings = vopa::platform::xrtc::ChannelSettings(init);
    auto created = connection_->CreateDataChannelOrError(label, &settings);
    if (!created.ok()) return nullptr;
    return HandOver(Make<XRTC_DataChannelOpaque>(engine_, created.MoveValue()));
}

XRTC_SessionDescriptionOpaque* XRTC_PeerConnectionOpaque::LocalDescription() {
    return engine_->OnSignaling([this]() -> XRTC_SessionDescriptionOpaque* {
        const webrtc::SessionDescriptionInterface* current = connection_->local_description();
        if (!current) return nullptr;
        std::string text;
        current->ToString(&text);
        if (!localDescription_ || localDescription_->type != current->GetType() ||
            localDescription_->sdp->text != text) {
            localDescription_ = Make<XRTC_SessionDescriptionOpaque>(current->GetType(), std::move(text));
        }
        return localDescription_.get();
    });
}

XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::RequestStats() {
    connection_->GetStats(rtc::make_ref_counted<vopa::platform::xrtc::StatsDelivery>(onStats.state()).get());
    return nullptr;
}

void XRTC_PeerConnectionOpaque::Observer::OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) {
    owner_.onSignalingStateChange.Invoke(static_cast<int32_t>(state));
}

void XRTC_PeerConnectionOpaque::Observer::OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
    auto opened = Make<XRTC_DataChannelOpaque>(owner_.engine_, std::move(channel));
    owner_.onDataChannel.Invoke(opened.get());
}

void XRTC_PeerConnectionOpaque::Observer::OnNegotiationNeededEvent(uint32_t eventId) {
    if (owner_.connection_ && owner_.connection_->ShouldFireNegotiationNeededEvent(eventId)) {
        owner_.onNegotiationNeededEvent.Invoke(eventId);
    }
}

void XRTC_PeerConnectionOpaque::Observer::OnStandardizedIceConnectionChange(
    webrtc::PeerConnectionInterface::IceConnectionState state) {
    owner_.onIceConnectionChange.Invoke(static_cast<int32_t>(state));
}

void XRTC_PeerConnectionOpaque::Observer::OnConnectionChange(
    webrtc::PeerConnectionInterface::PeerConnectionState state) {
    owner_.onConnectionChange.Invoke(static_cast<int32_t>(state));
}

void XRTC_PeerConnectionOpaque::Observer::OnIceGatheringChange(
    webrtc::PeerConnectionInterface::IceGatheringState state) {
    owner_.onIceGatheringChange.Invoke(static_cast<int32_t>(state));
}

void XRTC_PeerConnectionOpaque::Observer::OnIceCandidate(const webrtc::IceCandidateInterface* candidate) {
    auto copy = Make<XRTC_IceCandidateOpaque>(
        webrtc::CreateIceCandidate(candidate->sdp_mid(), candidate->sdp_mline_index(), candidate->candidate()));
    owner_.onIceCandidate.Invoke(copy.get());
}

namespace {

template <typename Completion>
rtc::scoped_refptr<Completion> CompletionFor(XRTC_SessionDescriptionObserverOpaque* observer) {
    return rtc::make_ref_counted<Completion>(rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque>(observer));
}

XRTC_ErrorOpaque* Refusal(XRTC_PeerConnectionOpaque* connection) {
    if (!connection) return Fail("no peer connection");
    if (connection->closed()) return Fail("peer connection closed");
    return nullptr;
}

// Why a description operation cannot start; the observer it refuses will
// report nothing.
XRTC_ErrorOpaque* DescriptionRefusal(XRTC_PeerConnectionOpaque* connection,
                                     XRTC_SessionDescriptionObserverOpaque* observer, bool descriptionMissing) {
    XRTC_ErrorOpaque* refusal = Refusal(connection);
    if (!refusal && !observer) refusal = Fail("no observer");
    if (!refusal && descriptionMissing) refusal = Fail("no description");
    if (refusal && observer) observer->DropLibraryReference();
    return refusal;
}

}  // namespace

extern "C" {

XRTC_ErrorOpaque* XRTC_PeerConnection_SetConfiguration(XRTC_PeerConnectionOpaque* connection,
                                                       const XRTC_RTCConfiguration* configuration) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    if (!configuration) return Fail("no configuration");
    std::string error;
    const auto settings = vopa::platform::xrtc::ReadConfiguration(*configuration, error);
    return settings ? connection->SetConfiguration(*settings) : Fail(error);
}

XRTC_ErrorOpaque* XRTC_PeerConnection_ReconfigureBandwidthEstimation(XRTC_PeerConnectionOpaque* connection,
                                                                     const XRTC_BandwidthEstimationSettings* settings) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    return settings ? nullptr : Fail("no settings");
}

XRTC_ErrorOpaque* XRTC_PeerConnection_CreateOffer(XRTC_PeerConnectionOpaque* connection,
                                                 XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, false)) return refusal;
    connection->connection().CreateOffer(CompletionFor<vopa::platform::xrtc::CreateDescriptionCompletion>(observer).get(),
                                         webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_CreateAnswer(XRTC_PeerConnectionOpaque* connection,
                                                  XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, false)) return refusal;
    connection->connection().CreateAnswer(
        CompletionFor<vopa::platform::xrtc::CreateDescriptionCompletion>(observer).get(),
        webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_SetLocalDescription(XRTC_PeerConnectionOpaque* connection,
                                                         XRTC_SessionDescriptionOpaque* description,
                                                         XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, !description)) return refusal;
    connection->connection().SetLocalDescription(
        description->Parse(), CompletionFor<vopa::platform::xrtc::LocalDescriptionCompletion>(observer));
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_SetRemoteDescription(XRTC_PeerConnectionOpaque* connection,
                                                          XRTC_SessionDescriptionOpaque* description,
                                                          XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, !description)) return refusal;
    connection->connection().SetRemoteDescription(
        description->Parse(), CompletionFor<vopa::platform::xrtc::RemoteDescriptionCompletion>(observer));
    return nullptr;
}

XRTC_SessionDescriptionOpaque* XRTC_PeerConnection_GetLocalDescription(XRTC_PeerConnectionOpaque* connection) {
    return connection ? connection->LocalDescription() : nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_AddIceCandidate(XRTC_PeerConnectionOpaque* connection,
                                                     XRTC_IceCandidateOpaque* candidate) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    if (!candidate) return Fail("no candidate");
    return connection->connection().AddIceCandidate(candidate->candidate.get())
               ? nullptr
               : Fail("candidate not taken (no remote description, or no such media section)");
}

int32_t XRTC_PeerConnection_GetSignalingState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().signaling_state()) : -1;
}

int32_t XRTC_PeerConnection_GetConnectionState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().peer_connection_state()) : -1;
}

int32_t XRTC_PeerConnection_GetIceConnectionState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().standardized_ice_connection_state()) : -1;
}

XRTC_DataChannelOpaque* XRTC_PeerConnection_CreateDataChannel(XRTC_PeerConnectionOpaque* connection,
                                                             const char* label, const XRTC_DataChannelInit* init) {
    return connection && label && init ? connection->CreateDataChannel(label, *init) : nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_RequestStats(XRTC_PeerConnectionOpaque* connection) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    return connection->RequestStats();
}

XRTC_ErrorOpaque* XRTC_PeerConnection_Close(XRTC_PeerConnectionOpaque* connection) {
    return connection ? connection->Close() : Fail("no peer connection");
}

void* XRTC_AddCallback_PeerConnection_OnIceCandidate(XRTC_PeerConnectionOpaque* connection, void* context,
                                                     XRTC_PeerConnection_OnIceCandidate_Fn function) {
    return connection && function ? connection->onIceCandidate.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnConnectionChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                         XRTC_PeerConnection_OnState_Fn function) {
    return connection && function ? connection->onConnectionChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnIceConnectionChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                            XRTC_PeerConnection_OnState_Fn function) {
    return connection && function ? connection->onIceConnectionChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnIceGatheringChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                           XRTC_PeerConnection_OnState_Fn function) {
    return connection && function ? connection->onIceGatheringChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnSignalingStateChange(XRTC_PeerConnectionOpaque* connection, void* context,
                                                             XRTC_PeerConnection_OnState_Fn function) {
    return connection && function ? connection->onSignalingStateChange.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnNegotiationNeededEvent(XRTC_PeerConnectionOpaque* connection, void* context,
                                                               XRTC_PeerConnection_OnNegotiationNeededEvent_Fn function) {
    return connection && function ? connection->onNegotiationNeededEvent.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnDataChannel(XRTC_PeerConnectionOpaque* connection, void* context,
                                                    XRTC_PeerConnection_OnDataChannel_Fn function) {
    return connection && function ? connection->onDataChannel.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnStats(XRTC_PeerConnectionOpaque* connection, void* context,
                                              XRTC_PeerConnection_OnStats_Fn function) {
    return connection && function ? connection->onStats.Register(context, function) : nullptr;
}

}
