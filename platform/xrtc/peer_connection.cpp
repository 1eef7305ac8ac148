/*
 * Puts a libwebrtc peer connection behind C functions. Open builds the connection on the
 * signalling thread, with a port allocator fitted to the settings; after that the C functions
 * check their arguments and pass the work on to it. Those that return an error object give null
 * when the request was accepted, and the outcome of a description operation goes to the caller's
 * observer. Events come back through Observer, which wraps library objects in handle objects and
 * invokes the matching callback slot. The C functions dereference the connection without a check,
 * so Open must have succeeded first.
 */
#include "platform/xrtc/peer_connection.h"

#include <utility>

#include "api/jsep.h"
#include "pc/session_description.h"
#include "p2p/client/basic_port_allocator.h"
#include "platform/xrtc/data_channel.h"
#include "platform/xrtc/ice_candidate.h"
#include "platform/xrtc/media_track.h"
#include "platform/xrtc/rtp.h"
#include "platform/xrtc/stats.h"
#include "platform/xrtc/string.h"

namespace vopa::platform::xrtc {
namespace {

// The track id of the peer's sender in the remote description (its msid);
// empty when the description names none.
std::string SenderTrackId(webrtc::PeerConnectionInterface& connection,
                          const webrtc::RtpTransceiverInterface& transceiver) {
    // The transceiver's mid picks the media section, and the first stream listed there gives the
    // id. Each link of that chain can be absent, so each is tested before the next is followed.
    const webrtc::SessionDescriptionInterface* remote = connection.remote_description();
    if (!remote || !transceiver.mid()) return {};
    const cricket::ContentInfo* content = remote->description()->GetContentByName(*transceiver.mid());
    if (!content || content->media_description()->streams().empty()) return {};
    return content->media_description()->streams().front().id;
}

// libwebrtc gives every allocator its factory's network ignore mask, which
// leaves out loopback interfaces; one that gathers on them alone keeps them.
class LoopbackPortAllocator final : public cricket::BasicPortAllocator {
public:
    // The mask is cleared at construction too, so it is zero even before the factory sets one.
    LoopbackPortAllocator(rtc::NetworkManager* networks, rtc::PacketSocketFactory* sockets)
        : cricket::BasicPortAllocator(networks, sockets) {
        cricket::BasicPortAllocator::SetNetworkIgnoreMask(0);
    }
    // Ignores the value passed in and stores zero again, so the factory's later call cannot shut
    // the loopback interfaces out.
    void SetNetworkIgnoreMask(int) override { cricket::BasicPortAllocator::SetNetworkIgnoreMask(0); }
};

// The allocator keeps plain pointers to the engine's network manager and socket factory, so the
// engine must outlive it. The connection object holds the engine by shared pointer for as long as
// it lives.
std::unique_ptr<cricket::PortAllocator> MakePortAllocator(Engine& engine, const ConnectionSettings& settings) {
    std::unique_ptr<cricket::BasicPortAllocator> allocator;
    if (settings.loopbackOnly) {
        allocator = std::make_unique<LoopbackPortAllocator>(&engine.loopbackNetworks(), &engine.socketFactory());
    } else {
        allocator = std::make_unique<cricket::BasicPortAllocator>(&engine.systemNetworks(), &engine.socketFactory());
    }
    // Two zeros leave the allocator's own range in place. One nonzero bound is enough to pass on
    // both: 0 and 50000 are given as the range 0 to 50000.
    if (settings.minPort != 0 || settings.maxPort != 0) allocator->SetPortRange(settings.minPort, settings.maxPort);
    if (settings.proxy.type != rtc::PROXY_NONE) allocator->set_proxy(settings.proxyUserAgent, settings.proxy);
    return allocator;
}

// Maps 1 to 4 onto the library's four levels, so 3 becomes kMedium. Any other number, 0 included,
// leaves the priority unset instead of failing.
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
    // A negative number means no limit was given, while 0 is a real limit and is passed on:
    // max_retransmits of 0 asks for no retransmission at all, and -1 leaves the field unset.
    if (init.max_retransmit_time_ms >= 0) settings.maxRetransmitTime = init.max_retransmit_time_ms;
    if (init.max_retransmits >= 0) settings.maxRetransmits = init.max_retransmits;
    settings.id = init.id;
    settings.priority = Priority(init.priority);
    // The length is bounded by the array, so a protocol name that fills it without a terminating
    // zero is still read only to its end.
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

// Ends the library connection on the signalling thread, whichever thread gave up the last
// reference. Nothing needs doing when Open failed or was never called.
XRTC_PeerConnectionOpaque::~XRTC_PeerConnectionOpaque() {
    if (!connection_) return;
    // This branch is taken when the last reference goes on the signalling thread, for example from
    // within an event. The posted task does nothing when run: its captures hold the connection and
    // the engine, and the connection is let go when the task itself is destroyed.
    if (engine_->signaling().IsCurrent()) {
        // libwebrtc's connection must not end inside one of its own calls.
        engine_->signaling().PostTask([connection = std::move(connection_), engine = engine_] {});
        return;
    }
    // On any other thread the call waits for the signalling thread, which is why the lambda may
    // use `this` from inside a destructor. The lent description is dropped there too, as it is
    // used only on that thread.
    engine_->OnSignaling([this] {
        connection_ = nullptr;
        localDescription_ = nullptr;
    });
}

// The lambda captures by reference and connection_ is read right after it, which relies on
// OnSignaling returning only once the work is done. On failure connection_ stays null and `error`
// holds the library's message.
bool XRTC_PeerConnectionOpaque::Open(const vopa::platform::xrtc::ConnectionSettings& settings, std::string& error) {
    engine_->OnSignaling([&] {
        webrtc::PeerConnectionDependencies dependencies(&observer_);
        dependencies.allocator = vopa::platform::xrtc::MakePortAllocator(*engine_, settings);
        auto created = engine_->factory().CreatePeerConnectionOrError(settings.rtc, std::move(dependencies));
        if (created.ok()) {
            connection_ = created.MoveValue();
        } else {
            error = created.error().message();
        }
    });
    return connection_ != nullptr;
}

// The exchange lets exactly one caller through, even when two threads close at once; the others
// get an error. The library connection is closed but not released, so the state getters can still
// read it afterwards.
XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::Close() {
    if (closed_.exchange(true)) return Fail("peer connection already closed");
    connection_->Close();
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::SetConfiguration(const vopa::platform::xrtc::ConnectionSettings& settings) {
    if (closed_) return Fail("peer connection closed");
    // Starts from the configuration in force and replaces only the fields below, because the
    // library rejects a configuration that changes fields it cannot alter on a live connection.
    // The port range, proxy and loopback choice in `settings` have no effect here: they went into
    // the allocator when Open made it.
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

// Returns null both when the connection is closed and when the library refuses the channel, and
// the library's reason is not passed on. On success the caller owns one reference and must release
// it.
XRTC_DataChannelOpaque* XRTC_PeerConnectionOpaque::CreateDataChannel(const char* label,
                                                                     const XRTC_DataChannelInit& init) {
    if (closed_) return nullptr;
    const webrtc::DataChannelInit settings = vopa::platform::xrtc::ChannelSettings(init);
    auto created = connection_->CreateDataChannelOrError(label, &settings);
    if (!created.ok()) return nullptr;
    return HandOver(Make<XRTC_DataChannelOpaque>(engine_, created.MoveValue()));
}

// Lends the current local description, or null if there is none. The caller gets no reference of
// its own: the pointer lasts until a later call finds a changed description or the connection
// object goes, unless the caller adds a reference.
XRTC_SessionDescriptionOpaque* XRTC_PeerConnectionOpaque::LocalDescription() {
    return engine_->OnSignaling([this]() -> XRTC_SessionDescriptionOpaque* {
        const webrtc::SessionDescriptionInterface* current = connection_->local_description();
        if (!current) return nullptr;
        std::string text;
        current->ToString(&text);
        // While type and text stay the same, repeated calls return the same object, so a pointer
        // lent earlier remains valid. When the text changes, as it does once a gathered candidate
        // is added to it, a new object takes its place and the old one loses this reference.
        if (!localDescription_ || localDescription_->type != current->GetType() ||
            localDescription_->sdp->text != text) {
            localDescription_ = Make<XRTC_SessionDescriptionOpaque>(current->GetType(), std::move(text));
        }
        return localDescription_.get();
    });
}

// The delivery object is given the state of the onStats slot, not this connection. The temporary
// reference ends with the statement, and the library holds its own until the report is delivered.
// The return value is null in every case, so it says nothing about the outcome.
XRTC_ErrorOpaque* XRTC_PeerConnectionOpaque::RequestStats() {
    connection_->GetStats(rtc::make_ref_counted<vopa::platform::xrtc::StatsDelivery>(onStats.state()).get());
    return nullptr;
}

// The library's enum value is passed as a plain number, the same numbering that
// XRTC_PeerConnection_GetSignalingState returns.
void XRTC_PeerConnectionOpaque::Observer::OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) {
    owner_.onSignalingStateChange.Invoke(static_cast<int32_t>(state));
}

void XRTC_PeerConnectionOpaque::Observer::OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
    // The local reference ends when this method returns, so the channel object lasts beyond the
    // event only if someone has added a reference by then.
    auto opened = Make<XRTC_DataChannelOpaque>(owner_.engine_, std::move(channel));
    owner_.onDataChannel.Invoke(opened.get());
}

void XRTC_PeerConnectionOpaque::Observer::OnNegotiationNeededEvent(uint32_t eventId) {
    // The library may have overtaken an event by the time it arrives, so it is asked whether this
    // id still counts just before the callback runs. connection_ is tested first because it is
    // null until Open has stored it.
    if (owner_.connection_ && owner_.connection_->ShouldFireNegotiationNeededEvent(eventId)) {
        owner_.onNegotiationNeededEvent.Invoke(eventId);
    }
}

// Follows the standardized state, the same one XRTC_PeerConnection_GetIceConnectionState reads, so
// event and getter agree on the numbering.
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

// The library lends its candidate only for this call, so a copy with the same mid, line index and
// candidate is made for the handle, which the receiver may keep by adding a reference.
void XRTC_PeerConnectionOpaque::Observer::OnIceCandidate(const webrtc::IceCandidateInterface* candidate) {
    auto copy = Make<XRTC_IceCandidateOpaque>(
        webrtc::CreateIceCandidate(candidate->sdp_mid(), candidate->sdp_mline_index(), candidate->candidate()));
    owner_.onIceCandidate.Invoke(copy.get());
}

void XRTC_PeerConnectionOpaque::Observer::OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
    auto added = Make<XRTC_RtpTransceiverOpaque>(owner_.engine_, std::move(transceiver));
    // Filled in before the callback runs, so the callback can already read it. The transceiver is
    // reached through `added` because the parameter has been moved from.
    added->senderTrackId = vopa::platform::xrtc::SenderTrackId(owner_.connection(), *added->transceiver);
    owner_.onTrack.Invoke(added.get());
}

// A new wrapper is made for each event, so its address does not identify the receiver; compare the
// receiver inside it instead.
void XRTC_PeerConnectionOpaque::Observer::OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    auto removed = Make<XRTC_RtpReceiverOpaque>(std::move(receiver));
    owner_.onRemoveTrack.Invoke(removed.get());
}

namespace {

// Builds the library-side completion around the caller's observer, adding a reference to the
// observer as it is passed in. DescriptionRefusal has ruled out a null observer before this is
// reached.
template <typename Completion>
rtc::scoped_refptr<Completion> CompletionFor(XRTC_SessionDescriptionObserverOpaque* observer) {
    return rtc::make_ref_counted<Completion>(rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque>(observer));
}

// Returns null when the operation may go ahead, otherwise a new error that the caller of the C
// function must release. The null test has to come before closed() is read.
XRTC_ErrorOpaque* Refusal(XRTC_PeerConnectionOpaque* connection) {
    if (!connection) return Fail("no peer connection");
    if (connection->closed()) return Fail("peer connection closed");
    return nullptr;
}

// Why a description operation cannot start; the observer it refuses will
// report nothing.
XRTC_ErrorOpaque* DescriptionRefusal(XRTC_PeerConnectionOpaque* connection,
                                     XRTC_SessionDescriptionObserverOpaque* observer, bool descriptionMissing) {
    // Each later test runs only while there is no refusal yet, so at most one error object is made
    // and none is lost. With a null connection and a missing description, the caller is told only
    // of the connection.
    XRTC_ErrorOpaque* refusal = Refusal(connection);
    if (!refusal && !observer) refusal = Fail("no observer");
    if (!refusal && descriptionMissing) refusal = Fail("no description");
    // The observer carries a reference meant for the library's side, which a completion would
    // otherwise settle. A refused operation makes no completion, so that reference is given up
    // here.
    if (refusal && observer) observer->DropLibraryReference();
    return refusal;
}

}  // namespace

extern "C" {

// The configuration is read and checked before the connection is touched; if it cannot be read,
// the error text comes from ReadConfiguration and the current settings stay as they are.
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

// A null result means only that the request was passed on; the offer or its failure goes to the
// observer. The temporary completion lives until the call returns, by which time the library has
// taken its own reference.
XRTC_ErrorOpaque* XRTC_PeerConnection_CreateOffer(XRTC_PeerConnectionOpaque* connection,
                                                 XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, false)) return refusal;
    connection->connection().CreateOffer(CompletionFor<vopa::platform::xrtc::CreateDescriptionCompletion>(observer).get(),
                                         webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return nullptr;
}

// Whether there is a remote offer to answer is not tested here: the library finds that out and
// reports it through the completion, not through the return value.
XRTC_ErrorOpaque* XRTC_PeerConnection_CreateAnswer(XRTC_PeerConnectionOpaque* connection,
                                                  XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, false)) return refusal;
    connection->connection().CreateAnswer(
        CompletionFor<vopa::platform::xrtc::CreateDescriptionCompletion>(observer).get(),
        webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return nullptr;
}

// The library takes ownership of the description it is given, so it gets the result of Parse, and
// the caller's handle keeps its references. A missing description is refused before Parse is
// called.
XRTC_ErrorOpaque* XRTC_PeerConnection_SetLocalDescription(XRTC_PeerConnectionOpaque* connection,
                                                         XRTC_SessionDescriptionOpaque* description,
                                                         XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, !description)) return refusal;
    connection->connection().SetLocalDescription(
        description->Parse(), CompletionFor<vopa::platform::xrtc::LocalDescriptionCompletion>(observer));
    return nullptr;
}

// Works as for the local description, but with the completion type for remote ones. Candidates
// from the peer can be added only after a remote description is in place.
XRTC_ErrorOpaque* XRTC_PeerConnection_SetRemoteDescription(XRTC_PeerConnectionOpaque* connection,
                                                          XRTC_SessionDescriptionOpaque* description,
                                                          XRTC_SessionDescriptionObserverOpaque* observer) {
    if (XRTC_ErrorOpaque* refusal = DescriptionRefusal(connection, observer, !description)) return refusal;
    connection->connection().SetRemoteDescription(
        description->Parse(), CompletionFor<vopa::platform::xrtc::RemoteDescriptionCompletion>(observer));
    return nullptr;
}

// The result is lent, not handed over, so the caller must not release it unless it has added a
// reference. A closed connection is still read.
XRTC_SessionDescriptionOpaque* XRTC_PeerConnection_GetLocalDescription(XRTC_PeerConnectionOpaque* connection) {
    return connection ? connection->LocalDescription() : nullptr;
}

// The candidate is only read and stays the caller's. The library answers with a plain false, so
// the error text names likely causes and not the exact one.
XRTC_ErrorOpaque* XRTC_PeerConnection_AddIceCandidate(XRTC_PeerConnectionOpaque* connection,
                                                     XRTC_IceCandidateOpaque* candidate) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    if (!candidate) return Fail("no candidate");
    return connection->connection().AddIceCandidate(candidate->candidate.get())
               ? nullptr
               : Fail("candidate not taken (no remote description, or no such media section)");
}

// A null handle gives -1, which is outside the library's states as they start at 0. There is no
// refusal for a closed connection, so the final state can be read after Close.
int32_t XRTC_PeerConnection_GetSignalingState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().signaling_state()) : -1;
}

int32_t XRTC_PeerConnection_GetConnectionState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().peer_connection_state()) : -1;
}

int32_t XRTC_PeerConnection_GetIceConnectionState(XRTC_PeerConnectionOpaque* connection) {
    return connection ? static_cast<int32_t>(connection->connection().standardized_ice_connection_state()) : -1;
}

// A missing argument, a closed connection and a refusal by the library all end in null, with no
// way for the caller to tell them apart.
XRTC_DataChannelOpaque* XRTC_PeerConnection_CreateDataChannel(XRTC_PeerConnectionOpaque* connection,
                                                             const char* label, const XRTC_DataChannelInit* init) {
    return connection && label && init ? connection->CreateDataChannel(label, *init) : nullptr;
}

XRTC_ErrorOpaque* XRTC_PeerConnection_RequestStats(XRTC_PeerConnectionOpaque* connection) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    return connection->RequestStats();
}

// On success the caller owns the returned transceiver and *error is set to null; on failure the
// result is null and the caller owns the error, if it gave a place for it.
XRTC_RtpTransceiverOpaque* XRTC_PeerConnection_AddTransceiver(XRTC_PeerConnectionOpaque* connection,
                                                              XRTC_MediaStreamTrackOpaque* track,
                                                              const XRTC_RtpTransceiverInit* init,
                                                              XRTC_ErrorOpaque** error) {
    XRTC_ErrorOpaque* refusal = Refusal(connection);
    if (!refusal && (!track || !init)) refusal = Fail("no track or settings");
    // The range is checked first because the number is cast straight to the library's enum below,
    // which also needs both enums to number the directions alike.
    if (!refusal && (init->direction < XRTC_DIRECTION_SEND_RECV || init->direction > XRTC_DIRECTION_INACTIVE)) {
        refusal = Fail("unknown direction");
    }
    if (!refusal) {
        webrtc::RtpTransceiverInit settings;
        settings.direction = static_cast<webrtc::RtpTransceiverDirection>(init->direction);
        // Reads at most the whole array, so an id without a terminating zero is accepted. An empty
        // id adds no stream, which leaves the track outside any stream.
        const std::string stream(init->stream_id, strnlen(init->stream_id, sizeof init->stream_id));
        if (!stream.empty()) settings.stream_ids.push_back(stream);
        auto added = connection->connection().AddTransceiver(track->track, settings);
        if (added.ok()) {
            if (error) *error = nullptr;
            return HandOver(Make<XRTC_RtpTransceiverOpaque>(connection->engine(), added.MoveValue()));
        }
        refusal = Fail(added.error().message());
    }
    if (error) {
        *error = refusal;
    } else {
        // With nowhere to put the error, its only reference is released here, or the object would
        // leak and stay in the live count.
        XRTC_Object_Release(refusal);
    }
    return nullptr;
}

// Each entry written carries a reference the caller must release, and wrappers are made anew on
// each call. With three transceivers and a capacity of 2, two are written and 2 is returned; the
// capacity test comes before the third wrapper is made, so nothing leaks.
int32_t XRTC_PeerConnection_GetTransceivers(XRTC_PeerConnectionOpaque* connection,
                                            XRTC_RtpTransceiverOpaque** transceivers, int32_t capacity) {
    if (!connection || !transceivers || capacity <= 0) return 0;
    int32_t filled = 0;
    for (auto& transceiver : connection->connection().GetTransceivers()) {
        if (filled == capacity) break;
        transceivers[filled++] = HandOver(Make<XRTC_RtpTransceiverOpaque>(connection->engine(), transceiver));
    }
    return filled;
}

// Has no way to report an error, so a null or closed connection is silently ignored.
void XRTC_PeerConnection_SetAudioPlayout(XRTC_PeerConnectionOpaque* connection, bool playout) {
    if (connection && !connection->closed()) connection->connection().SetAudioPlayout(playout);
}

XRTC_ErrorOpaque* XRTC_PeerConnection_SetBitrate(XRTC_PeerConnectionOpaque* connection, int32_t min_bps,
                                                 int32_t max_bps, int32_t start_bps) {
    if (XRTC_ErrorOpaque* refusal = Refusal(connection)) return refusal;
    if (min_bps < 0 || max_bps < 0 || start_bps < 0) return Fail("negative bitrate");
    // Zero means the limit is not given. For min 0, max 2000000 and start 300000, the minimum
    // stays unset and the other two are passed on; whether they fit together is for the library to
    // judge, and its refusal becomes the error.
    const auto given = [](int32_t value) { return value > 0 ? absl::optional<int>(value) : absl::nullopt; };
    webrtc::BitrateSettings settings;
    settings.min_bitrate_bps = given(min_bps);
    settings.max_bitrate_bps = given(max_bps);
    settings.start_bitrate_bps = given(start_bps);
    const webrtc::RTCError result = connection->connection().SetBitrate(settings);
    return result.ok() ? nullptr : Fail(result.message());
}

// Gives null, with nothing registered, if the connection or the function is missing. `context` is
// not checked, so it may be null. The other registration functions below follow the same rule.
void* XRTC_AddCallback_PeerConnection_OnTrack(XRTC_PeerConnectionOpaque* connection, void* context,
                                              XRTC_PeerConnection_OnTrack_Fn function) {
    return connection && function ? connection->onTrack.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnRemoveTrack(XRTC_PeerConnectionOpaque* connection, void* context,
                                                    XRTC_PeerConnection_OnRemoveTrack_Fn function) {
    return connection && function ? connection->onRemoveTrack.Register(context, function) : nullptr;
}

// A second close returns an error object, not null, so a caller that closes twice still has
// something to release.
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

// The callback gets the event id, and only for events that the library still considered current
// when Observer asked.
void* XRTC_AddCallback_PeerConnection_OnNegotiationNeededEvent(XRTC_PeerConnectionOpaque* connection, void* context,
                                                               XRTC_PeerConnection_OnNegotiationNeededEvent_Fn function) {
    return connection && function ? connection->onNegotiationNeededEvent.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_PeerConnection_OnDataChannel(XRTC_PeerConnectionOpaque* connection, void* context,
                                                    XRTC_PeerConnection_OnDataChannel_Fn function) {
    return connection && function ? connection->onDataChannel.Register(context, function) : nullptr;
}

// XRTC_PeerConnection_RequestStats passes on the state of this slot, so this is the slot its
// report is meant for.
void* XRTC_AddCallback_PeerConnection_OnStats(XRTC_PeerConnectionOpaque* connection, void* context,
                                              XRTC_PeerConnection_OnStats_Fn function) {
    return connection && function ? connection->onStats.Register(context, function) : nullptr;
}

}
