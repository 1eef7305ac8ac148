/*
 * Drives a library peer connection: calls go to the handle, and events come back as calls of the
 * program's functions. On an empty connection the methods returning an Error give an empty one,
 * which also stands for an accepted call, so callers test the connection first. Handles delivered
 * by events are borrowed and get a reference added before the function sees them. Besides the
 * registrations, the object stores the observers of local descriptions; those of offers, answers
 * and remote descriptions stay with the caller.
 */
#include "peer/xrtc/peer_connection.h"

#include <algorithm>
#include <utility>

namespace xrtc {

// Members go in reverse order of declaration: the event registrations first, then the pending
// observers, and the base's handle last.
PeerConnection::~PeerConnection() = default;

Error PeerConnection::AddIceCandidate(const IceCandidate& candidate) {
    return get() ? Error(XRTC_PeerConnection_AddIceCandidate(get(), candidate.get()), false) : Error();
}

// An empty connection gives the Error alternative with an empty Error in it, so the alternative
// held decides, not the Error's value.
std::variant<RtpTransceiver, Error> PeerConnection::AddTransceiver(MediaStreamTrack track) {
    if (!get()) return Error();
    XRTC_RtpTransceiverInit init{};
    init.direction = XRTC_DIRECTION_SEND_RECV;
    XRTC_ErrorOpaque* error = nullptr;
    if (XRTC_RtpTransceiverOpaque* added = XRTC_PeerConnection_AddTransceiver(get(), track.get(), &init, &error)) {
        return RtpTransceiver(added, false);
    }
    return Error(error, false);
}

std::vector<RtpTransceiver> PeerConnection::GetTransceivers() const {
    std::vector<RtpTransceiver> list;
    if (!get()) return list;
    constexpr int32_t kCapacity = 64;
    XRTC_RtpTransceiverOpaque* handles[kCapacity] = {};
    const int32_t count = XRTC_PeerConnection_GetTransceivers(get(), handles, kCapacity);
    // The list takes over the reference of each handle. Both limits matter: a count of 3 gives 3
    // entries, while a count of 70 would stop at the 64 that the array has room for.
    for (int32_t i = 0; i < count && i < kCapacity; ++i) list.emplace_back(handles[i], false);
    return list;
}

void PeerConnection::SetAudioPlayout(bool playout) {
    if (get()) XRTC_PeerConnection_SetAudioPlayout(get(), playout);
}

Error PeerConnection::SetBitrate(int32_t minimum, int32_t maximum, int32_t start) {
    return get() ? Error(XRTC_PeerConnection_SetBitrate(get(), minimum, maximum, start), false) : Error();
}

Error PeerConnection::Close() { return get() ? Error(XRTC_PeerConnection_Close(get()), false) : Error(); }

// The observer is passed by handle and not stored here, so keeping its wrapper is up to the
// caller, unlike in SetLocalDescription.
Error PeerConnection::CreateAnswer(const SessionDescriptionObserver& observer) {
    return get() ? Error(XRTC_PeerConnection_CreateAnswer(get(), observer.get()), false) : Error();
}

Error PeerConnection::CreateOffer(const SessionDescriptionObserver& observer) {
    return get() ? Error(XRTC_PeerConnection_CreateOffer(get(), observer.get()), false) : Error();
}

DataChannel PeerConnection::CreateDataChannel(const std::string& label, const XRTC_DataChannelInit& init) {
    return get() ? DataChannel(XRTC_PeerConnection_CreateDataChannel(get(), label.c_str(), &init), false)
                 : DataChannel();
}

// The connection keeps the description's reference.
SessionDescription PeerConnection::GetLocalDescription() const {
    return get() ? SessionDescription(XRTC_PeerConnection_GetLocalDescription(get()), true) : SessionDescription();
}

int32_t PeerConnection::GetSignalingState() const {
    return get() ? XRTC_PeerConnection_GetSignalingState(get()) : -1;
}

Error PeerConnection::ReconfigureBandwidthEstimation(const XRTC_BandwidthEstimationSettings& settings) {
    return get() ? Error(XRTC_PeerConnection_ReconfigureBandwidthEstimation(get(), &settings), false) : Error();
}

Error PeerConnection::RequestStats() { return get() ? Error(XRTC_PeerConnection_RequestStats(get()), false) : Error(); }

Error PeerConnection::SetConfiguration(const RTCConfiguration& configuration) {
    return get() ? Error(XRTC_PeerConnection_SetConfiguration(get(), &configuration.record()), false) : Error();
}

Error PeerConnection::SetLocalDescription(const SessionDescription& description,
                                          SessionDescriptionObserver::Completion completion) {
    if (!get()) return Error();
    // Finished observers are removed here and not in their own callback, which would destroy the
    // function while it runs. The vector has no lock, so calls of this method must not overlap.
    std::erase_if(pendingLocalDescriptions_, [](const auto& pending) { return pending->completed.load(); });
    auto pending = std::make_unique<PendingLocalDescription>();
    // The record lives on the heap, so this pointer stays good when the unique_ptr moves into the
    // vector.
    PendingLocalDescription* marked = pending.get();
    pending->observer.OnComplete([completion = std::move(completion), marked](Error error, SessionDescription created) {
        completion(std::move(error), std::move(created));
        // Set only after the completion returns: if it calls SetLocalDescription itself, the sweep
        // there must not erase the observer that is still running it.
        marked->completed = true;
    });
    // Should the completion run before this call returns, the record is already alive in
    // `pending`; it is then stored as completed and removed by the next call.
    Error refusal(XRTC_PeerConnection_SetLocalDescription(get(), description.get(), pending->observer.get()), false);
    // A refused observer is never called.
    if (!refusal) pendingLocalDescriptions_.push_back(std::move(pending));
    // After a refusal `pending` still owns the record and deletes it on return.
    return refusal;
}

Error PeerConnection::SetRemoteDescription(const SessionDescription& description,
                                           const SessionDescriptionObserver& observer) {
    return get() ? Error(XRTC_PeerConnection_SetRemoteDescription(get(), description.get(), observer.get()), false)
                 : Error();
}

void PeerConnection::OnIceCandidate(std::function<void(IceCandidate)> function) {
    onIceCandidate_.Register(get(), &XRTC_AddCallback_PeerConnection_OnIceCandidate, true,
                             std::function<void(XRTC_IceCandidateOpaque*)>(
                                 [function = std::move(function)](XRTC_IceCandidateOpaque* candidate) {
                                     function(IceCandidate(candidate, true));
                                 }));
}

void PeerConnection::OnConnectionChange(std::function<void(int32_t)> function) {
    onConnectionChange_.Register(get(), &XRTC_AddCallback_PeerConnection_OnConnectionChange, true,
                                 std::move(function));
}

void PeerConnection::OnSignalingStateChange(std::function<void(int32_t)> function) {
    onSignalingStateChange_.Register(get(), &XRTC_AddCallback_PeerConnection_OnSignalingStateChange, true,
                                     std::move(function));
}

void PeerConnection::OnNegotiationNeededEvent(std::function<void(uint32_t)> function) {
    onNegotiationNeededEvent_.Register(get(), &XRTC_AddCallback_PeerConnection_OnNegotiationNeededEvent, true,
                                       std::move(function));
}

// The function gets the channel by value and must move it somewhere lasting, or the wrapper's
// reference and the events registered on it end with the function.
void PeerConnection::OnDataChannel(std::function<void(DataChannel)> function) {
    onDataChannel_.Register(get(), &XRTC_AddCallback_PeerConnection_OnDataChannel, true,
                            std::function<void(XRTC_DataChannelOpaque*)>(
                                [function = std::move(function)](XRTC_DataChannelOpaque* channel) {
                                    function(DataChannel(channel, true));
                                }));
}

// The one registration of a connection that the caller owns.
void PeerConnection::OnStats(std::function<void(PeerConnectionStats)> function) {
    // The flag is false because the wrapper takes over this registration; with true, as for the
    // other events, the connection keeps it.
    onStats_.Register(get(), &XRTC_AddCallback_PeerConnection_OnStats, false,
                      std::function<void(XRTC_PeerConnectionStatsOpaque*)>(
                          [function = std::move(function)](XRTC_PeerConnectionStatsOpaque* stats) {
                              function(PeerConnectionStats(stats, true));
                          }));
}

void PeerConnection::OnTrack(std::function<void(RtpTransceiver)> function) {
    onTrack_.Register(get(), &XRTC_AddCallback_PeerConnection_OnTrack, true,
                      std::function<void(XRTC_RtpTransceiverOpaque*)>(
                          [function = std::move(function)](XRTC_RtpTransceiverOpaque* transceiver) {
                              function(RtpTransceiver(transceiver, true));
                          }));
}

void PeerConnection::OnRemoveTrack(std::function<void(RtpReceiver)> function) {
    onRemoveTrack_.Register(get(), &XRTC_AddCallback_PeerConnection_OnRemoveTrack, true,
                            std::function<void(XRTC_RtpReceiverOpaque*)>(
                                [function = std::move(function)](XRTC_RtpReceiverOpaque* receiver) {
                                    function(RtpReceiver(receiver, true));
                                }));
}

}  // namespace xrtc
