/*
 * Holds two pure decisions of the negotiation: a text edit of the session description and the
 * choice to drop a colliding offer. The edit works line by line and joins the lines with the
 * breaks it found. Neither keeps state, so calls may come in any order.
 */
#include "peer/pc2_signalling.h"

#include <string_view>

namespace vopa::pc2 {
namespace {

constexpr std::string_view kOpusFmtp = "minptime=10;useinbandfec=1";
constexpr std::string_view kOpusStereo = ";stereo=1";

void AddStereoToLine(std::string& line) {
    // The search resumes behind the inserted text, so each match is extended once and the loop
    // ends.
    for (size_t at = line.find(kOpusFmtp); at != std::string::npos; at = line.find(kOpusFmtp, at)) {
        at += kOpusFmtp.size();
        line.insert(at, kOpusStereo);
        at += kOpusStereo.size();
    }
}

}  // namespace

std::string AddOpusStereo(const std::string& sdp) {
    constexpr std::string_view kBreak = "\r\n";
    std::string result;
    result.reserve(sdp.size() + kOpusStereo.size());
    size_t start = 0;
    while (true) {
        const size_t end = sdp.find(kBreak, start);
        std::string line = sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
        AddStereoToLine(line);
        result += line;
        // The last piece has no break after it, so none is added; an empty input passes once and
        // stays empty.
        if (end == std::string::npos) break;
        result += kBreak;
        start = end + kBreak.size();
    }
    return result;
}

bool IgnoresRemoteOffer(bool polite, bool makingOffer, int32_t signalingState, bool settingRemoteAnswer) {
    // A local offer still pending counts as ready while its answer is being applied, since that is
    // about to settle it.
    const bool readyForOffer = signalingState == kSignalingStable ||
                               (signalingState == kSignalingHaveLocalOffer && settingRemoteAnswer);
    return !polite && (makingOffer || !readyForOffer);
}

}  // namespace vopa::pc2
