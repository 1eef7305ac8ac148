#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/xrtc/xrtc.h"

namespace vopa::platform::testing {

// Generous bound for every wait on the engine.
constexpr std::chrono::seconds kXrtcWaitLimit{30};

// One reference to a library handle, released when it goes.
template <typename T>
class XrtcHandle {
public:
    XrtcHandle() = default;
    // Takes over the reference the caller holds.
    explicit XrtcHandle(T* adopted) : handle_(adopted) {}
    static XrtcHandle Share(T* borrowed) {
        XRTC_Object_AddRef(borrowed);
        return XrtcHandle(borrowed);
    }
    XrtcHandle(XrtcHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    XrtcHandle& operator=(XrtcHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~XrtcHandle() { XRTC_Object_Release(handle_); }

    T* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    T* handle_ = nullptr;
};

// The text of a library string (empty for none).
std::string XrtcText(XRTC_StringOpaque* string);
// The message of an error result, which it releases; empty for success.
std::string XrtcErrorText(XRTC_ErrorOpaque* error);

// Where library threads report and the test thread waits.
class XrtcEvents {
public:
    // Changes recorded state under the lock and wakes the waiters.
    void Record(const std::function<void()>& change);
    // Reads or changes state under the lock without waking the waiters:
    // for the test thread's own bookkeeping.
    void Access(const std::function<void()>& access);
    // Waits, for at most kXrtcWaitLimit, until `condition` holds under the lock.
    bool WaitUntil(const std::function<bool()>& condition);
    // Counts the changes recorded so far.
    uint64_t changes();
    bool WaitForChangeAfter(uint64_t seen);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t changes_ = 0;
};

struct XrtcCandidate {
    std::string mid;
    int32_t index = 0;
    std::string line;
    XRTC_CricketCandidate record{};
};

// One side of a call over the C interface: a peer connection that gathers
// on 127.0.0.1 only, with its events recorded in `events`.
class XrtcPeer {
public:
    XrtcPeer(XRTC_PeerConnectionFactoryOpaque* factory, XrtcEvents& events,
             const std::function<void(XRTC_RTCConfiguration&)>& configure = {});
    ~XrtcPeer();

    XRTC_PeerConnectionOpaque* connection() const { return connection_.get(); }
    // A channel with the default settings; none when it cannot be made.
    XrtcHandle<XRTC_DataChannelOpaque> CreateDataChannel(const char* label);

    // Each returns the library's error text, empty on success.
    std::string CreateOffer(XrtcHandle<XRTC_SessionDescriptionOpaque>& offer);
    std::string CreateAnswer(XrtcHandle<XRTC_SessionDescriptionOpaque>& answer);
    std::string SetLocalDescription(XRTC_SessionDescriptionOpaque* description);
    std::string SetRemoteDescription(XRTC_SessionDescriptionOpaque* description);

    // Candidates gathered since the last call.
    std::vector<XrtcCandidate> TakeNewCandidates();
    std::vector<XrtcCandidate> AllCandidates();
    bool WaitForCandidates(size_t count);
    bool WaitForGatheringComplete();
    int32_t connectionState();
    bool WaitForConnectionState(int32_t state);
    // The first channel the other side opened, with a reference.
    XrtcHandle<XRTC_DataChannelOpaque> WaitForRemoteChannel();
    // One statistics report as JSON text; empty when none came.
    std::string RequestStatsJson();
    // The first remote track of `kind` ("audio", "video") to arrive, by its
    // transceiver; none when none came in time.
    XrtcHandle<XRTC_RtpTransceiverOpaque> WaitForRemoteTrack(const std::string& kind);
    // One statistics report itself; none when none came.
    XrtcHandle<XRTC_PeerConnectionStatsOpaque> RequestStats();

private:
    std::string Complete(const std::function<XRTC_ErrorOpaque*(XRTC_SessionDescriptionObserverOpaque*)>& start,
                         XrtcHandle<XRTC_SessionDescriptionOpaque>* created);

    static void OnIceCandidate(void* context, XRTC_IceCandidateOpaque* candidate);
    static void OnConnectionChange(void* context, int32_t state);
    static void OnIceGatheringChange(void* context, int32_t state);
    static void OnDataChannel(void* context, XRTC_DataChannelOpaque* channel);
    static void OnStats(void* context, XRTC_PeerConnectionStatsOpaque* stats);
    static void OnTrack(void* context, XRTC_RtpTransceiverOpaque* transceiver);

    XrtcEvents& events_;
    XrtcHandle<XRTC_PeerConnectionOpaque> connection_;
    void* statsRegistration_ = nullptr;
    // Guarded by the events' lock.
    std::vector<XrtcCandidate> candidates_;
    size_t candidatesTaken_ = 0;
    int32_t connectionState_ = XRTC_CONNECTION_NEW;
    int32_t gatheringState_ = XRTC_ICE_GATHERING_NEW;
    std::vector<XrtcHandle<XRTC_DataChannelOpaque>> remoteChannels_;
    std::vector<std::string> statsJson_;
    std::vector<std::pair<std::string, XrtcHandle<XRTC_RtpTransceiverOpaque>>> remoteTracks_;
    XrtcHandle<XRTC_PeerConnectionStatsOpaque> lastStats_;
};

// One offer from `caller` and answer from `callee`; the error on failure.
std::string NegotiateXrtcPeers(XrtcPeer& caller, XrtcPeer& callee);

// Offer from `caller` (which has a data channel), answer from `callee`,
// candidates carried across until both are connected; the error on failure.
std::string ConnectXrtcPeers(XrtcPeer& caller, XrtcPeer& callee, XrtcEvents& events);

// One end of a data channel: collects what arrives and sends with flow
// control. It holds the channel's last reference, so the channel's
// registrations end with it.
class XrtcChannelEnd {
public:
    XrtcChannelEnd(XrtcHandle<XRTC_DataChannelOpaque> channel, XrtcEvents& events);
    ~XrtcChannelEnd();

    XRTC_DataChannelOpaque* channel() const { return channel_.get(); }
    bool WaitForState(int32_t state);
    // Sends `bytes` in messages of `chunk` bytes, keeping at most `limit`
    // bytes queued; the error text on failure.
    std::string Send(const std::vector<uint8_t>& bytes, size_t chunk, uint64_t limit);
    bool WaitForReceived(size_t count);
    std::vector<uint8_t> TakeReceived();
    size_t receivedMessages();

private:
    static void OnMessage(void* context, XRTC_DataBufferOpaque* message);
    static void OnStateChange(void* context, int32_t state);
    static void OnBufferedAmountChange(void* context, uint64_t amount);

    XrtcEvents& events_;
    XrtcHandle<XRTC_DataChannelOpaque> channel_;
    // Guarded by the events' lock.
    int32_t state_ = XRTC_DATA_CHANNEL_CONNECTING;
    uint64_t bufferedAmount_ = 0;
    std::vector<uint8_t> received_;
    size_t messages_ = 0;
};

}  // namespace vopa::platform::testing
