/*
 * Runs real rtcv1 connections inside a test, all on the calling rtc::Thread. A test peer
 * initialises its connection, records what it emits and, once linked with SignalTo, posts each
 * signal to the other peer as a task. Those tasks run only while the thread processes messages, so
 * a test links its peers, starts the connection and then waits with PumpUntil instead of sleeping.
 * The thread must have a current rtc::Thread before a peer is made.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"
#include "peer/connect_stream_interface.h"
#include "peer/rtcv1/peer_connection.h"
#include "peer/peer_payload.h"
#include "peer/testing/loopback_port_allocator_factory.h"
#include "rtc_base/thread.h"
#include "transport/identity/connect_identity.h"

namespace vopa::testing {

// Runs the calling rtc::Thread's messages until `condition` holds; false
// when it did not within `limit`.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so one that already holds returns true without
    // running any message, and one that comes true in the last turn still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Short turns of 5 ms, so the condition is looked at again soon after a message has
        // changed something.
        rtc::Thread::Current()->ProcessMessages(5);
    }
    return true;
}

// Appends whatever `stream` holds to `received`.
inline void ReadAvailable(ConnectStreamInterface& stream, std::string& received) {
    // The loop stops at the first result other than success, so a stream that is merely empty for
    // now and one that has ended look the same to the caller.
    char buffer[65536];
    size_t read = 0;
    while (stream.Read(buffer, sizeof buffer, &read, nullptr) == rtc::SR_SUCCESS) received.append(buffer, read);
}

// One identity for every connection of the test process.
inline const std::pair<std::string, std::string>& TestIdentity() {
    // Made on first use and then shared, which saves generating a key for each connection.
    static const auto identity = [] {
        std::pair<std::string, std::string> made;
        GenerateConnectIdentity(&made.first, &made.second);
        return made;
    }();
    return identity;
}

// An rtcv1 connection on the calling rtc::Thread, with what it emits recorded.
class Rtcv1TestPeer {
public:
    struct Signal {
        RtcPeerInterface::PeerSignalType type;
        std::string peerId;
        connect::PeerConnectionMesg message;
    };

    // `identity` is a DER certificate and private key.
    explicit Rtcv1TestPeer(const std::string& connectionId, ThreadRunner* timers = nullptr,
                           const std::shared_ptr<LogComponent>& log = Logger::Instance()->GetComponent("test"),
                           const std::pair<std::string, std::string>& identity = TestIdentity())
        : connection(std::make_shared<PeerConnection>(timers)) {
        connection->Init(log, rtc::Thread::Current(), identity.first, identity.second, {},
                         rtc::make_ref_counted<LoopbackPortAllocatorFactory>(), connectionId, "", 3);
        connection->PeerSignal.connect(
            [this](RtcPeerInterface::PeerSignalType type, const std::string& peerId, const std::string& data) {
                // A payload that can't be read is recorded as an empty message, so the signal
                // still counts; the raw data is what gets forwarded.
                auto message = ReadPeerPayload(data);
                signals.push_back({type, peerId, message.value_or(connect::PeerConnectionMesg())});
                // Empty until SignalTo is called; signals emitted before that are recorded but not
                // sent later.
                if (forward) forward(data);
            });
        connection->Closed.connect([this](RtcPeerInterface::CloseReason reason) { closes.push_back(reason); });
        connection->TrackAdded.connect([this](RtcPeerInterface::MediaTrackType type, const std::string& id) {
            tracks.emplace_back(type, id);
        });
        connection->IncomingStream.connect(
            [this](rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string&) {
                // Keeping the reference keeps the stream alive after the handler returns.
                incoming.push_back(std::move(stream));
            });
    }
    // Close may still raise signals into the handlers above, which works because the members are
    // destroyed only after this body has run.
    ~Rtcv1TestPeer() { connection->Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_1); }

    // Hands every signal to `other` on a later turn of the thread, as a
    // signalling channel would.
    void SignalTo(Rtcv1TestPeer& other, const std::string& asPeer) {
        // The weak pointer is taken now, while `other` surely exists. A task that runs after
        // `other` was destroyed finds it expired and drops the message instead of touching the
        // dead peer.
        forward = [&other, asPeer, otherAlive = std::weak_ptr<bool>(other.alive_)](const std::string& data) {
            // Posted rather than called directly, so that `other` doesn't process the message, and
            // perhaps reply, while this connection is still inside its own signal.
            rtc::Thread::Current()->PostTask([&other, asPeer, data, otherAlive] {
                if (otherAlive.lock()) other.connection->ProcessPeerMessage(asPeer, data);
            });
        };
    }

    // Returns the earliest match, or null. The pointer goes into `signals`, so it is valid only
    // until the next signal is recorded.
    const Signal* FindSignal(RtcPeerInterface::PeerSignalType type) const {
        for (const auto& signal : signals) {
            if (signal.type == type) return &signal;
        }
        return nullptr;
    }

    // The first description sent, with every candidate sent so far in its
    // first media section, the one the others are bundled on.
    std::string DescriptionWithCandidates() const {
        // An offer is preferred to an answer; one of them must have been recorded already, as the
        // result is used without a null check.
        std::string sdp = FindSignal(RtcPeerInterface::kPeerSignalOffer)
                              ? FindSignal(RtcPeerInterface::kPeerSignalOffer)->message.session_description().sdp()
                              : FindSignal(RtcPeerInterface::kPeerSignalAnswer)->message.session_description().sdp();
        std::string lines;
        for (const auto& signal : signals) {
            if (signal.type == RtcPeerInterface::kPeerSignalIceCandidate) {
                lines += "a=" + signal.message.ice_candidate().candidate() + "\r\n";
            }
        }
        // Finds where the first media section ends. If the first "\r\nm=" is at 100, the search
        // resumes at 102; a second one at 400 puts the candidates at 402, after its line break and
        // before its "m=". With fewer than two sections they go at the end.
        const size_t first = sdp.find("\r\nm=");
        const size_t second = first == std::string::npos ? first : sdp.find("\r\nm=", first + 2);
        sdp.insert(second == std::string::npos ? sdp.size() : second + 2, lines);
        return sdp;
    }

    std::shared_ptr<PeerConnection> connection;
    std::vector<Signal> signals;
    std::vector<RtcPeerInterface::CloseReason> closes;
    std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>> tracks;
    std::vector<rtc::scoped_refptr<ConnectStreamInterface>> incoming;

private:
    std::function<void(const std::string&)> forward;
    // Its value is never read; tasks posted by other peers only test whether it still exists.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vopa::testing
