#include "platform/testing/xrtc_json_signalling.h"

#include <json/json.h>

#include <memory>
#include <vector>

#include "platform/testing/sdp_candidates.h"

namespace vopa::platform::testing {
namespace {

std::string DescriptionJson(const std::string& type, const std::string& sdp) {
    Json::Value description;
    description["type"] = type;
    description["sdp"] = sdp;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;  // the bytes as they are, whatever they hold
    return Json::writeString(writer, description);
}

// The SDP text of a description of `type`; empty for anything else.
std::string SdpOf(const std::string& json, const std::string& type) {
    Json::Value description;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &description, &errors)) return {};
    return description["type"].asString() == type ? description["sdp"].asString() : std::string();
}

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
    if (!peer.WaitForConnectionState(XRTC_CONNECTION_CONNECTED)) return "not connected";
    return {};
}

}  // namespace vopa::platform::testing
