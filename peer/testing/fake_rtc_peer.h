/*
 * Stands in for a real connection by turning calls into records and public fields into answers. A
 * test sets fields such as the state, the ids or makesStreams, lets the code under test use the
 * peer through its interface, and then reads the vectors and counters. Nothing happens by itself:
 * no signal is raised and the state never moves unless the test does it. There is no locking, so
 * calls and checks must not overlap.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "peer/rtc_peer_interface.h"
#include "peer/testing/fake_connect_stream.h"
#include "peer/video_source.h"

namespace vopa::testing {

// A peer connection in memory: answers from its public fields and records
// what it was asked to do. Media operations answer false or null.
class FakeRtcPeer : public RtcPeerInterface {
public:
    struct ProcessedMessage {
        std::string peerId;
        std::string data;
    };

    // The data is stored as it came and not parsed, so a test may pass any text.
    void ProcessPeerMessage(const std::string& peerId, const std::string& data) override {
        processedMessages.push_back({peerId, data});
    }
    // In-memory streams, kept in `streams`; none while makesStreams is off.
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStreamWithConfig(
        const std::string& label, const webrtc::DataChannelInit&) override {
        // The configuration is dropped, so this call is recorded just like one without a
        // configuration.
        return CreateDataChannelStream(label);
    }
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStream(const std::string& label) override {
        // Recorded before the check below, so a request that is answered with null still shows up
        // in `calls`.
        calls.push_back("CreateDataChannelStream " + label);
        if (!makesStreams) return nullptr;
        streams.push_back(FakeConnectStream::Create());
        return streams.back();
    }
    bool OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) override {
        // Compares addresses, so only the very streams handed out here count as owned.
        for (const auto& own : streams) {
            if (own.get() == stream.get()) return true;
        }
        return false;
    }
    void SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>&, const TimeVal&) override {
        ++audioOutputsSet;
    }
    const std::string& GetPeerId() override { return peerId; }
    const std::string& GetConnectionId() override { return connectionId; }
    const std::string& GetAuthCode() override { return authCode; }
    void ConnectToPeer(const std::string& id) override {
        calls.push_back("ConnectToPeer " + id);
        // From here on GetPeerId answers with this id.
        peerId = id;
    }
    ThreadRunner* GetThreadRunner() override { return runner; }
    int32_t GetState() override { return state; }
    // Only the reason is noted: the state stays as it is and Closed isn't raised, so a test that
    // needs either does it itself. Repeated closes each add an entry.
    void Close(CloseReason reason) override { closeReasons.push_back(reason); }
    bool SuspendLocalVideo(const std::string& videoId, bool suspend) override {
        // Every request is recorded and gets the same answer, whether or not the video id is
        // known.
        suspensions.push_back({videoId, suspend});
        return suspendAnswer;
    }
    void SetConnectTimeout(const TimeVal& timeout) override {
        // Only the seconds field is recorded, so a timeout of 15 seconds appears as
        // "SetConnectTimeout 15".
        calls.push_back("SetConnectTimeout " + std::to_string(timeout.seconds));
    }
    // This setter and the two after it leave no trace, so a test can't check them here.
    void SetConnectedTimeout(int32_t) override {}
    void SetDisconnectedTimeout(int32_t) override {}
    void SetAudioBitrate(int32_t) override {}
    void SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                     std::optional<int32_t> maximum) override {
        // Values that weren't given stay nullopt, which keeps them apart from an explicit 0.
        bitrates.push_back({start, minimum, maximum});
    }
    void RequestStats() override { ++statsRequests; }
    bool AddStreams(const std::string& streamLabel, const std::string& videoId, std::unique_ptr<VideoSource>,
                    const std::string& audioId, const rtc::scoped_refptr<webrtc::AudioTrackInterface>&,
                    bool startSuspended) override {
        // The labels are kept, but the video source is destroyed on return, since the peer takes
        // ownership and doesn't store it. The answer is false even though the call is recorded.
        addedStreams.push_back({streamLabel, videoId, audioId, startSuspended});
        return false;
    }

    FrameSignal* FindMediaTrack(const std::string&, const std::string&) override { return nullptr; }

    struct Bitrates {
        std::optional<int32_t> start;
        std::optional<int32_t> minimum;
        std::optional<int32_t> maximum;
    };

    struct Suspension {
        std::string videoId;
        bool suspend;
        // Lets a test compare the whole list of suspensions with an expected one.
        friend bool operator==(const Suspension&, const Suspension&) = default;
    };
    struct AddedStreams {
        std::string streamLabel;
        std::string videoId;
        std::string audioId;
        bool startSuspended;
    };

    std::string peerId;
    std::string connectionId = "fakepeer";
    std::string authCode;
    // Not owned; null unless the test supplies one that outlives its use.
    ThreadRunner* runner = nullptr;
    int32_t state = kStateNew;
    std::vector<ProcessedMessage> processedMessages;
    std::vector<CloseReason> closeReasons;
    std::vector<Bitrates> bitrates;
    bool makesStreams = true;
    std::vector<rtc::scoped_refptr<FakeConnectStream>> streams;
    // The data-channel, time-out and connect calls, in order.
    std::vector<std::string> calls;
    int statsRequests = 0;
    std::vector<Suspension> suspensions;
    bool suspendAnswer = true;
    std::vector<AddedStreams> addedStreams;
    int audioOutputsSet = 0;
};

}  // namespace vopa::testing
