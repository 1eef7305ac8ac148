/*
 * Runs WebRTC peer connections and data channels from a blocking test thread while the library
 * reports through C callbacks. The callbacks store what they receive through XrtcEvents::Record,
 * which changes state under one mutex and wakes the waiters; the test thread waits with WaitUntil
 * and then reads or takes state with Access. Peers and channel ends built on the same XrtcEvents
 * share its lock and change counter, which lets ConnectXrtcPeers sleep until either side has news.
 * Offer and answer are exchanged first, then candidates are carried across until both sides are
 * connected. Failures travel as text, with an empty string meaning success.
 */
#include "platform/testing/xrtc_peer.h"

#include <algorithm>

namespace vopa::platform::testing {

// Copies by length, so embedded zero bytes survive. The string is not released here: a caller that
// owns it does so afterwards, as OnTrack and OnStats do.
std::string XrtcText(XRTC_StringOpaque* string) {
    return string ? std::string(XRTC_String_GetData(string), XRTC_String_Length(string)) : std::string();
}

std::string XrtcErrorText(XRTC_ErrorOpaque* error) {
    if (!error) return {};
    std::string text = XrtcText(XRTC_Error_ToString(error));
    XRTC_Object_Release(error);
    // Callers take an empty string for success, so an error with no message must still yield some
    // text.
    return text.empty() ? "error without a message" : text;
}

// The change runs with the mutex held, and the mutex is not recursive, so it must touch fields
// directly and never call back into this object. The counter moves even when the change stores the
// value that was already there.
void XrtcEvents::Record(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
    ++changes_;
    changed_.notify_all();
}

// Leaves the counter alone, so the test thread's own bookkeeping does not end a
// WaitForChangeAfter. The callback must not call back into this object, since the mutex is already
// held.
void XrtcEvents::Access(const std::function<void()>& access) {
    std::lock_guard lock(mutex_);
    access();
}

uint64_t XrtcEvents::changes() {
    std::lock_guard lock(mutex_);
    return changes_;
}

// Returns at once if something was recorded since `seen` was read, so a change between the two
// calls is not lost. False means the time limit passed.
bool XrtcEvents::WaitForChangeAfter(uint64_t seen) {
    return WaitUntil([&] { return changes_ != seen; });
}

// The condition is evaluated under the lock and must read fields directly; an accessor such as
// connectionState() would lock the same mutex again. The result is the condition's last value, so
// false means it still did not hold at the limit. The lock is free again on return, and later
// reads need Access.
bool XrtcEvents::WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kXrtcWaitLimit, condition);
}

XrtcPeer::XrtcPeer(XRTC_PeerConnectionFactoryOpaque* factory, XrtcEvents& events,
                   const std::function<void(XRTC_RTCConfiguration&)>& configure)
    : events_(events) {
    XRTC_RTCConfiguration configuration;
    XRTC_PeerConnectionFactory_RTCConfiguration_Init(&configuration);
    configuration.networks = XRTC_NETWORKS_LOOPBACK;
    // Runs after the loopback default is set, so a test can override that or any other setting.
    if (configure) configure(configuration);
    connection_ = XrtcHandle(XRTC_PeerConnectionFactory_CreatePeerConnection(factory, &configuration));
    // A failed creation leaves connection() null with nothing registered; NegotiateXrtcPeers
    // checks for this before it starts.
    if (!connection_) return;
    XRTC_AddCallback_PeerConnection_OnIceCandidate(connection(), this, &OnIceCandidate);
    XRTC_AddCallback_PeerConnection_OnConnectionChange(connection(), this, &OnConnectionChange);
    XRTC_AddCallback_PeerConnection_OnIceGatheringChange(connection(), this, &OnIceGatheringChange);
    XRTC_AddCallback_PeerConnection_OnDataChannel(connection(), this, &OnDataChannel);
    XRTC_AddCallback_PeerConnection_OnTrack(connection(), this, &OnTrack);
    // This registration is kept because the destructor releases it by hand, before it lets go of
    // the connection.
    statsRegistration_ = XRTC_AddCallback_PeerConnection_OnStats(connection(), this, &OnStats);
}

XrtcPeer::~XrtcPeer() {
    XRTC_Object_Release(statsRegistration_);
    // The connection's own registrations end with it, before the members
    // they write to.
    connection_ = XrtcHandle<XRTC_PeerConnectionOpaque>();
}

XrtcHandle<XRTC_DataChannelOpaque> XrtcPeer::CreateDataChannel(const char* label) {
    XRTC_DataChannelInit init;
    XRTC_DataChannel_DataChannelInit_SetDefaults(&init);
    return XrtcHandle(XRTC_PeerConnection_CreateDataChannel(connection(), label, &init));
}

// Makes an asynchronous description call blocking: `start` launches it with an observer, and this
// thread sleeps until the observer's callback has recorded the outcome. Must not run on a thread
// the library needs to deliver that callback, or the wait can only time out.
std::string XrtcPeer::Complete(
    const std::function<XRTC_ErrorOpaque*(XRTC_SessionDescriptionObserverOpaque*)>& start,
    XrtcHandle<XRTC_SessionDescriptionOpaque>* created) {
    // Lives on this stack frame and is handed to the callback as its context. It carries the
    // events pointer because the callback is a plain function pointer and can capture nothing.
    struct Outcome {
        explicit Outcome(XrtcEvents& recorded) : events(&recorded) {}
        XrtcEvents* events;
        bool done = false;
        std::string error;
        XrtcHandle<XRTC_SessionDescriptionOpaque> description;
    } outcome(events_);
    XRTC_SessionDescriptionObserverOpaque* observer = XRTC_SessionDescriptionObserver_Create();
    // Ours, so that the registration cannot outlive `outcome`.
    XRTC_Object_AddRef(observer);
    XRTC_AddCallback_SessionDescriptionObserver_OnComplete(
        observer, &outcome,
        [](void* context, XRTC_ErrorOpaque* error, XRTC_SessionDescriptionOpaque* description) {
            auto& result = *static_cast<Outcome*>(context);
            result.events->Record([&] {
                result.done = true;
                // Read with XrtcText and not XrtcErrorText, which would also release the error.
                if (error) result.error = XrtcText(XRTC_Error_ToString(error));
                // The extra reference keeps the description alive after the callback returns.
                if (description) result.description = XrtcHandle<XRTC_SessionDescriptionOpaque>::Share(description);
            });
        });
    std::string error = XrtcErrorText(start(observer));
    // Waits only when the call was accepted; a refusal is reported straight away.
    if (error.empty() && !events_.WaitUntil([&] { return outcome.done; })) error = "no completion in time";
    XRTC_Object_Release(observer);
    // A refusal or timeout takes precedence; otherwise the error the callback recorded, if there
    // is one, becomes the result.
    if (error.empty()) error = outcome.error;
    // Move assignment swaps the two handles, so a description the caller held before ends up in
    // `outcome` and is released when this function returns.
    if (created) *created = std::move(outcome.description);
    return error;
}

std::string XrtcPeer::CreateOffer(XrtcHandle<XRTC_SessionDescriptionOpaque>& offer) {
    return Complete([this](auto* observer) { return XRTC_PeerConnection_CreateOffer(connection(), observer); },
                    &offer);
}

std::string XrtcPeer::CreateAnswer(XrtcHandle<XRTC_SessionDescriptionOpaque>& answer) {
    return Complete([this](auto* observer) { return XRTC_PeerConnection_CreateAnswer(connection(), observer); },
                    &answer);
}

// Setting a description yields no new one, so there is no handle to fill and only the error text
// comes back.
std::string XrtcPeer::SetLocalDescription(XRTC_SessionDescriptionOpaque* description) {
    return Complete(
        [&](auto* observer) { return XRTC_PeerConnection_SetLocalDescription(connection(), description, observer); },
        nullptr);
}

std::string XrtcPeer::SetRemoteDescription(XRTC_SessionDescriptionOpaque* description) {
    return Complete(
        [&](auto* observer) { return XRTC_PeerConnection_SetRemoteDescription(connection(), description, observer); },
        nullptr);
}

// Uses a cursor instead of removing entries, so AllCandidates still sees the full list. With 5
// gathered and 3 already taken, this returns the entries at 3 and 4 and moves the cursor to 5.
std::vector<XrtcCandidate> XrtcPeer::TakeNewCandidates() {
    std::vector<XrtcCandidate> taken;
    events_.Access([&] {
        taken.assign(candidates_.begin() + candidatesTaken_, candidates_.end());
        candidatesTaken_ = candidates_.size();
    });
    return taken;
}

std::vector<XrtcCandidate> XrtcPeer::AllCandidates() {
    std::vector<XrtcCandidate> all;
    events_.Access([&] { all = candidates_; });
    return all;
}

// Counts candidates since the peer was made, including those TakeNewCandidates has already
// returned.
bool XrtcPeer::WaitForCandidates(size_t count) {
    return events_.WaitUntil([&] { return candidates_.size() >= count; });
}

bool XrtcPeer::WaitForGatheringComplete() {
    return events_.WaitUntil([&] { return gatheringState_ == XRTC_ICE_GATHERING_COMPLETE; });
}

int32_t XrtcPeer::connectionState() {
    int32_t state = 0;
    events_.Access([&] { state = connectionState_; });
    return state;
}

// Only the latest state is stored, so a state that is replaced before this thread wakes can be
// missed. Wait for states that last.
bool XrtcPeer::WaitForConnectionState(int32_t state) {
    return events_.WaitUntil([&] { return connectionState_ == state; });
}

// Hands out channels in order of arrival and removes them from the list, so a second call waits
// for a further channel. An empty handle means none came in time.
XrtcHandle<XRTC_DataChannelOpaque> XrtcPeer::WaitForRemoteChannel() {
    XrtcHandle<XRTC_DataChannelOpaque> channel;
    if (events_.WaitUntil([&] { return !remoteChannels_.empty(); })) {
        events_.Access([&] {
            channel = std::move(remoteChannels_.front());
            remoteChannels_.erase(remoteChannels_.begin());
        });
    }
    return channel;
}

// Lets RequestStatsJson do the waiting. OnStats stores the text and the report in one Record, so
// once the text is visible the report is too. The shared reference stays valid when a later report
// replaces lastStats_.
XrtcHandle<XRTC_PeerConnectionStatsOpaque> XrtcPeer::RequestStats() {
    XrtcHandle<XRTC_PeerConnectionStatsOpaque> report;
    if (!RequestStatsJson().empty()) {
        events_.Access([&] { report = XrtcHandle<XRTC_PeerConnectionStatsOpaque>::Share(lastStats_.get()); });
    }
    return report;
}

std::string XrtcPeer::RequestStatsJson() {
    size_t before = 0;
    // Taken before the request, so that an older report cannot be mistaken for the answer. With 2
    // reports stored, the wait ends when a third arrives.
    events_.Access([&] { before = statsJson_.size(); });
    if (!XrtcErrorText(XRTC_PeerConnection_RequestStats(connection())).empty()) return {};
    std::string json;
    if (events_.WaitUntil([&] { return statsJson_.size() > before; })) {
        events_.Access([&] { json = statsJson_.back(); });
    }
    return json;
}

// The track stays in the list, so repeated calls for one kind return the same transceiver, each
// time with a new reference.
XrtcHandle<XRTC_RtpTransceiverOpaque> XrtcPeer::WaitForRemoteTrack(const std::string& kind) {
    XrtcHandle<XRTC_RtpTransceiverOpaque> found;
    const auto arrived = [&] {
        return std::any_of(remoteTracks_.begin(), remoteTracks_.end(), [&](const auto& track) { return track.first == kind; });
    };
    if (!events_.WaitUntil(arrived)) return found;
    events_.Access([&] {
        // Needs no check against end(): the wait has just found a match, and entries are not
        // removed from this list.
        const auto track = std::find_if(remoteTracks_.begin(), remoteTracks_.end(),
                                        [&](const auto& candidate) { return candidate.first == kind; });
        found = XrtcHandle<XRTC_RtpTransceiverOpaque>::Share(track->second.get());
    });
    return found;
}

// The library is asked for the kind before Record takes the lock, which keeps the locked part
// short. The receiver and track references are dropped on return; only the transceiver is kept.
void XrtcPeer::OnTrack(void* context, XRTC_RtpTransceiverOpaque* transceiver) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    XrtcHandle<XRTC_RtpReceiverOpaque> receiver(XRTC_RtpTransceiver_GetReceiver(transceiver));
    XrtcHandle<XRTC_MediaStreamTrackOpaque> track(XRTC_RtpReceiver_GetTrack(receiver.get()));
    XRTC_StringOpaque* kind = XRTC_MediaStreamTrack_GetKind(track.get());
    std::string text = XrtcText(kind);
    XRTC_Object_Release(kind);
    peer.events_.Record([&] {
        peer.remoteTracks_.emplace_back(std::move(text), XrtcHandle<XRTC_RtpTransceiverOpaque>::Share(transceiver));
    });
}

// Copies the texts, index and record out, so the stored candidate needs no reference to the
// library's object.
void XrtcPeer::OnIceCandidate(void* context, XRTC_IceCandidateOpaque* candidate) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    XrtcCandidate copy{XrtcText(XRTC_IceCandidate_GetSDPMid(candidate)), XRTC_IceCandidate_GetSDPMLineIndex(candidate),
                       XrtcText(XRTC_IceCandidate_GetSDP(candidate)),
                       *XRTC_IceCandidate_GetCricketCandidate(candidate)};
    peer.events_.Record([&] { peer.candidates_.push_back(std::move(copy)); });
}

void XrtcPeer::OnConnectionChange(void* context, int32_t state) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    peer.events_.Record([&] { peer.connectionState_ = state; });
}

void XrtcPeer::OnIceGatheringChange(void* context, int32_t state) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    peer.events_.Record([&] { peer.gatheringState_ = state; });
}

void XrtcPeer::OnDataChannel(void* context, XRTC_DataChannelOpaque* channel) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    peer.events_.Record([&] { peer.remoteChannels_.push_back(XrtcHandle<XRTC_DataChannelOpaque>::Share(channel)); });
}

// The text is built outside the lock, then stored together with the report in one change, which
// RequestStats relies on.
void XrtcPeer::OnStats(void* context, XRTC_PeerConnectionStatsOpaque* stats) {
    auto& peer = *static_cast<XrtcPeer*>(context);
    XRTC_StringOpaque* json = XRTC_PeerConnectionStats_ToJSON(stats);
    std::string text = XrtcText(json);
    XRTC_Object_Release(json);
    peer.events_.Record([&] {
        peer.statsJson_.push_back(std::move(text));
        peer.lastStats_ = XrtcHandle<XRTC_PeerConnectionStatsOpaque>::Share(stats);
    });
}

namespace {

// Rebuilds candidates from their text, as a receiver of signalling messages would. It stops at the
// first failure, and since the whole batch is already marked as taken, the remainder is not
// offered again.
std::string AddCandidates(XrtcPeer& from, XrtcPeer& to) {
    for (const XrtcCandidate& candidate : from.TakeNewCandidates()) {
        XRTC_ErrorOpaque* error = nullptr;
        XrtcHandle<XRTC_IceCandidateOpaque> parsed(
            XRTC_IceCandidate_Create(candidate.mid.c_str(), candidate.index, candidate.line.c_str(), &error));
        if (!parsed) return "candidate does not parse: " + XrtcErrorText(error);
        if (std::string added = XrtcErrorText(XRTC_PeerConnection_AddIceCandidate(to.connection(), parsed.get()));
            !added.empty()) {
            return "candidate not added: " + added;
        }
    }
    return {};
}

}  // namespace

std::string NegotiateXrtcPeers(XrtcPeer& caller, XrtcPeer& callee) {
    if (!caller.connection() || !callee.connection()) return "no peer connection";
    XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
    XrtcHandle<XRTC_SessionDescriptionOpaque> answer;
    // The steps run in order, and the first error ends the exchange. The lambdas capture the
    // handles by reference so that get() is evaluated when a step runs: offer.get() is null until
    // the first step has filled it.
    for (const auto& step : std::vector<std::function<std::string()>>{
             [&] { return caller.CreateOffer(offer); },
             [&] { return caller.SetLocalDescription(offer.get()); },
             [&] { return callee.SetRemoteDescription(offer.get()); },
             [&] { return callee.CreateAnswer(answer); },
             [&] { return callee.SetLocalDescription(answer.get()); },
             [&] { return caller.SetRemoteDescription(answer.get()); },
         }) {
        if (std::string error = step(); !error.empty()) return error;
    }
    return {};
}

// `events` must be the object both peers were built on, or their changes would not wake the loop
// below. The time limit applies to each wait, so it starts anew whenever something is recorded.
std::string ConnectXrtcPeers(XrtcPeer& caller, XrtcPeer& callee, XrtcEvents& events) {
    // Comes first because a candidate can only be added once the receiving side has a remote
    // description.
    if (std::string error = NegotiateXrtcPeers(caller, callee); !error.empty()) return error;
    const auto connected = [&] {
        return caller.connectionState() == XRTC_CONNECTION_CONNECTED &&
               callee.connectionState() == XRTC_CONNECTION_CONNECTED;
    };
    for (;;) {
        // Read before the candidates are taken, so nothing recorded during the pass is slept
        // through. If this reads 7 and a candidate arrives meanwhile, the counter is 8 and the
        // wait below returns at once.
        const uint64_t seen = events.changes();
        for (auto [from, to] : {std::pair{&caller, &callee}, std::pair{&callee, &caller}}) {
            if (std::string error = AddCandidates(*from, *to); !error.empty()) return error;
        }
        if (connected()) break;
        // Woken by the next candidate or state change of either side.
        if (!events.WaitForChangeAfter(seen)) return "not connected in time";
    }
    return {};
}

// The callbacks get `this` as their context, so the object must stay at its address while the
// channel is registered.
XrtcChannelEnd::XrtcChannelEnd(XrtcHandle<XRTC_DataChannelOpaque> channel, XrtcEvents& events)
    : events_(events), channel_(std::move(channel)) {
    XRTC_AddCallback_DataChannel_OnStateChange(channel_.get(), this, &OnStateChange);
    XRTC_AddCallback_DataChannel_OnMessage(channel_.get(), this, &OnMessage);
    XRTC_AddCallback_DataChannel_OnBufferedAmountChange(channel_.get(), this, &OnBufferedAmountChange);
    // Read after registering: a channel that opened earlier sends no further report of it, and a
    // change from now on reaches OnStateChange.
    const int32_t state = XRTC_DataChannel_GetState(channel_.get());
    // At least as recent as any state recorded before it.
    events_.Access([&] { state_ = state; });
}

// Members are destroyed in reverse order, so the received bytes would go before the channel.
// Dropping the channel here ends its callbacks while the fields they write to still exist.
XrtcChannelEnd::~XrtcChannelEnd() { channel_ = XrtcHandle<XRTC_DataChannelOpaque>(); }

bool XrtcChannelEnd::WaitForState(int32_t state) {
    return events_.WaitUntil([&] { return state_ == state; });
}

// `chunk` must be above zero, or the offset never advances, and no message may exceed `limit`, or
// its wait cannot succeed. Ten bytes with a chunk of 4 go out as 4, 4 and 2. Empty input sends
// nothing and succeeds.
std::string XrtcChannelEnd::Send(const std::vector<uint8_t>& bytes, size_t chunk, uint64_t limit) {
    for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const size_t size = std::min(chunk, bytes.size() - offset);
        // Makes room for the whole message before queueing it. With a limit of 8, a message of 2
        // bytes waits until at most 6 are queued.
        if (!events_.WaitUntil([&] { return bufferedAmount_ + size <= limit; })) return "queue did not drain";
        XrtcHandle<XRTC_DataBufferOpaque> message(XRTC_DataBuffer_Create(size));
        std::copy_n(bytes.data() + offset, size, XRTC_DataBuffer_GetData(message.get()));
        // Counted at once: the library's report follows later.
        events_.Access([&] { bufferedAmount_ += size; });
        if (std::string error = XrtcErrorText(XRTC_DataChannel_SendAsync(channel_.get(), message.get()));
            !error.empty()) {
            return error;
        }
    }
    return {};
}

// Counts bytes and not messages, and only those that arrived since the last TakeReceived.
bool XrtcChannelEnd::WaitForReceived(size_t count) {
    return events_.WaitUntil([&] { return received_.size() >= count; });
}

std::vector<uint8_t> XrtcChannelEnd::TakeReceived() {
    std::vector<uint8_t> taken;
    events_.Access([&] { taken.swap(received_); });
    return taken;
}

// A running total that TakeReceived does not reset.
size_t XrtcChannelEnd::receivedMessages() {
    size_t count = 0;
    events_.Access([&] { count = messages_; });
    return count;
}

// Payloads are joined into one byte sequence, so message boundaries survive only as a count.
void XrtcChannelEnd::OnMessage(void* context, XRTC_DataBufferOpaque* message) {
    auto& end = *static_cast<XrtcChannelEnd*>(context);
    const uint8_t* data = XRTC_DataBuffer_GetData(message);
    const size_t size = XRTC_DataBuffer_GetSize(message);
    end.events_.Record([&] {
        end.received_.insert(end.received_.end(), data, data + size);
        ++end.messages_;
    });
}

void XrtcChannelEnd::OnStateChange(void* context, int32_t state) {
    auto& end = *static_cast<XrtcChannelEnd*>(context);
    end.events_.Record([&] { end.state_ = state; });
}

// Replaces the amount Send has added up with the library's own figure, and wakes a Send that is
// waiting for room.
void XrtcChannelEnd::OnBufferedAmountChange(void* context, uint64_t amount) {
    auto& end = *static_cast<XrtcChannelEnd*>(context);
    end.events_.Record([&] { end.bufferedAmount_ = amount; });
}

}  // namespace vopa::platform::testing
