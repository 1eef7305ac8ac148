/*
 * Parses an ICE candidate line and keeps it with the forms C callers ask for: its text, its media
 * id and a fixed-layout record. These are computed once at construction, so the pointer getters
 * just hand out stored data. Parse failures come back as an error object.
 */
#include "platform/xrtc/ice_candidate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "api/candidate.h"

namespace {

// C callers read the record by these offsets; the gaps leave at most 16 bytes for type, 16 for
// protocol and 64 for address.
static_assert(offsetof(XRTC_CricketCandidate, type) == 0);
static_assert(offsetof(XRTC_CricketCandidate, protocol) == 16);
static_assert(offsetof(XRTC_CricketCandidate, address) == 32);
static_assert(offsetof(XRTC_CricketCandidate, port) == 96);
static_assert(offsetof(XRTC_CricketCandidate, priority) == 100);
static_assert(sizeof(XRTC_CricketCandidate) == 104);

template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator: a 20-character text in a 16-byte field keeps 15
    // characters.
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::string CandidateLine(const webrtc::IceCandidateInterface& candidate) {
    std::string line;
    candidate.ToString(&line);
    return line;
}

XRTC_CricketCandidate Record(const cricket::Candidate& candidate) {
    XRTC_CricketCandidate record{};
    CopyField(record.type, candidate.type());
    CopyField(record.protocol, candidate.protocol());
    const rtc::SocketAddress& address = candidate.address();
    // An unresolved address has a host name but no IP yet, so the name is recorded instead.
    CopyField(record.address, address.IsUnresolvedIP() ? address.hostname() : address.ipaddr().ToString());
    record.port = address.port();
    record.priority = candidate.priority();
    return record;
}

}  // namespace

// The later initializers read candidate, so it has to be declared before them in the class, and
// parsed must not be null.
XRTC_IceCandidateOpaque::XRTC_IceCandidateOpaque(std::unique_ptr<webrtc::IceCandidateInterface> parsed)
    : candidate(std::move(parsed)),
      sdp(vopa::platform::xrtc::MakeString(CandidateLine(*candidate))),
      sdpMid(vopa::platform::xrtc::MakeString(candidate->sdp_mid())),
      record(Record(candidate->candidate())) {}

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_IceCandidateOpaque* XRTC_IceCandidate_Create(const char* sdp_mid, int32_t sdp_mline_index,
                                                  const char* candidate, XRTC_ErrorOpaque** error) {
    // Cleared up front, so after success the caller finds null and not a stale pointer.
    if (error) *error = nullptr;
    if (!sdp_mid || !candidate) {
        if (error) *error = Fail("no candidate text");
        return nullptr;
    }
    webrtc::SdpParseError parseError;
    std::unique_ptr<webrtc::IceCandidateInterface> parsed(
        webrtc::CreateIceCandidate(sdp_mid, sdp_mline_index, candidate, &parseError));
    if (!parsed) {
        if (error) *error = Fail("candidate does not parse: " + parseError.description);
        return nullptr;
    }
    return HandOver(Make<XRTC_IceCandidateOpaque>(std::move(parsed)));
}

XRTC_StringOpaque* XRTC_IceCandidate_GetSDP(XRTC_IceCandidateOpaque* candidate) {
    return candidate ? candidate->sdp.get() : nullptr;
}

XRTC_StringOpaque* XRTC_IceCandidate_GetSDPMid(XRTC_IceCandidateOpaque* candidate) {
    return candidate ? candidate->sdpMid.get() : nullptr;
}

int32_t XRTC_IceCandidate_GetSDPMLineIndex(XRTC_IceCandidateOpaque* candidate) {
    return candidate ? candidate->candidate->sdp_mline_index() : -1;
}

const XRTC_CricketCandidate* XRTC_IceCandidate_GetCricketCandidate(XRTC_IceCandidateOpaque* candidate) {
    // Points into the candidate object, so it is valid only as long as that object.
    return candidate ? &candidate->record : nullptr;
}

}
