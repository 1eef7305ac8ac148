/*
 * Drives one data channel call from our side, with the caller carrying the JSON texts to and from
 * the other stack. The constructor builds factory, peer and channel; MakeOffer, AcceptAnswer and
 * Echo are then called in that order, since each needs the state the one before left on the same
 * peer and channel. A step stops at its first error and returns it.
 */
#include "platform/testing/xrtc_echo_call.h"

#include <random>
#include <vector>

#include "platform/testing/description_json.h"
#include "platform/testing/sdp_candidates.h"

namespace vopa::platform::testing {
namespace {

// An empty candidate list is an error of its own, since a description with nothing to connect to
// would otherwise pass the loop.
std::string LoopbackOnly(const std::string& sdp) {
    const std::vector<std::string> addresses = SdpCandidateAddresses(sdp);
    if (addresses.empty()) return "no candidates in " + sdp;
    for (const std::string& address : addresses) {
        if (address != "127.0.0.1") return "candidate address " + address;
    }
    return {};
}

}  // namespace

XrtcEchoCall::XrtcEchoCall()
    : factory_(XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)),
      peer_(std::make_unique<XrtcPeer>(factory_.get(), events_)),
      channel_(std::make_unique<XrtcChannelEnd>(peer_->CreateDataChannel("rtc"), events_)) {}

// The channel end goes before the peer that made its channel; the factory and the events, declared
// earlier, outlive both.
XrtcEchoCall::~XrtcEchoCall() {
    channel_.reset();
    peer_.reset();
}

std::string XrtcEchoCall::MakeOffer(std::string& offerJson) {
    if (!channel_->channel()) return "no data channel";
    XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
    if (std::string error = peer_->CreateOffer(offer); !error.empty()) return error;
    if (std::string error = peer_->SetLocalDescription(offer.get()); !error.empty()) return error;
    // The local description is read back after gathering, as the one from CreateOffer was made
    // before the candidates were known.
    if (!peer_->WaitForGatheringComplete()) return "gathering did not complete";
    const std::string sdp =
        XrtcText(XRTC_SessionDescription_GetSDP(XRTC_PeerConnection_GetLocalDescription(peer_->connection())));
    if (std::string error = LoopbackOnly(sdp); !error.empty()) return "offer: " + error;
    offerJson = DescriptionJson("offer", sdp);
    return {};
}

std::string XrtcEchoCall::AcceptAnswer(const std::string& answerJson) {
    const std::string sdp = SdpOf(answerJson, "answer");
    if (sdp.empty()) return "no answer in " + answerJson;
    if (std::string error = LoopbackOnly(sdp); !error.empty()) return "answer: " + error;
    XRTC_SessionDescriptionOpaque* created = nullptr;
    XRTC_StringOpaque* message = nullptr;
    if (!XRTC_SessionDescription_Create(XRTC_SDP_ANSWER, sdp.c_str(), &created, &message)) {
        XrtcHandle<XRTC_StringOpaque> reason(message);
        return XrtcText(reason.get());
    }
    XrtcHandle<XRTC_SessionDescriptionOpaque> answer(created);
    if (std::string error = peer_->SetRemoteDescription(answer.get()); !error.empty()) return error;
    if (!peer_->WaitForConnectionState(XRTC_CONNECTION_CONNECTED)) return "not connected";
    if (!channel_->WaitForState(XRTC_DATA_CHANNEL_OPEN)) return "channel not open";
    return {};
}

// The size seeds the generator, so a given size sends the same bytes on every run and a failure
// can be repeated.
std::string XrtcEchoCall::Echo(size_t size, size_t messageSize) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::vector<uint8_t> payload(size);
    for (uint8_t& value : payload) value = static_cast<uint8_t>(random());
    if (std::string error = channel_->Send(payload, messageSize, 1024 * 1024); !error.empty()) return error;
    if (!channel_->WaitForReceived(size)) return "echo did not come back";
    return channel_->TakeReceived() == payload ? std::string() : "echo differs";
}

}  // namespace vopa::platform::testing
