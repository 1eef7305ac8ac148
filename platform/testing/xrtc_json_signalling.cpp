/*
 * Takes a peer the caller has set up through offer and answer without trickling candidates.
 * MakeJsonOffer comes first; the caller carries its text to the other stack and hands the reply to
 * AcceptJsonAnswer with the same peer. Whatever the offer is to contain, such as tracks or data
 * channels, must be on the peer before MakeJsonOffer.
 */
#include "platform/testing/xrtc_json_signalling.h"

#include <vector>

#include "platform/testing/description_json.h"
#include "platform/testing/sdp_candidates.h"

namespace vopa::platform::testing {
namespace {

std::string LoopbackOnly(const std::string& sdp) {
    const std::vector<std::string> addresses = SdpCandidateAddresses(sdp);
    if (addresses.empty()) return "no candidates in " + sdp;
    for (const std::string& address : addresses) {
        if (address != "127.0.0.1") return "candidate address " + address;
    }
    return {};
}

}  // namespace

std::string MakeJsonOffer(XrtcPeer& peer, std::string& offerJson) {
    XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
    if (std::string error = peer.CreateOffer(offer); !error.empty()) return error;
    if (std::string error = peer.SetLocalDescription(offer.get()); !error.empty()) return error;
    if (!peer.WaitForGatheringComplete()) return "gathering did not complete";
    const std::string sdp =
        XrtcText(XRTC_SessionDescription_GetSDP(XRTC_PeerConnection_GetLocalDescription(peer.connection())));
    // offerJson is written only after this check, so on an error the caller's string is left as it
    // was.
    if (std::string error = LoopbackOnly(sdp); !error.empty()) return "offer: " + error;
    offerJson = DescriptionJson("offer", sdp);
    return {};
}

std::string AcceptJsonAnswer(XrtcPeer& peer, const std::string& answerJson) {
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
    if (std::string error = peer.SetRemoteDescription(answer.get()); !error.empty()) return error;
    // Applying the answer only lets connecting begin, so success is not reported until the peer
    // says it is connected.
    if (!peer.WaitForConnectionState(XRTC_CONNECTION_CONNECTED)) return "not connected";
    return {};
}

}  // namespace vopa::platform::testing
