/*
 * Parses a peer-connection statistics report and answers questions about it by looking up entries
 * in the parsed array. Parse checks size and nesting before it builds the document; every lookup
 * then goes through Find, which compares members as text by way of GetString. Questions that span
 * several entries follow ids from one entry to the next, for example from the transport to the
 * selected pair and on to its candidates. An entry missing along the way gives an empty answer
 * rather than an error.
 */
#include "session/control/stats/stats_peer_connection_json.h"

#include <cstdio>

#include "base/logging/log.h"

namespace vopa {
namespace {

using json = nlohmann::json;

// Text from the peer may hold bytes that are not UTF-8; they must not end
// the dump.
std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Peer reports are a few levels deep. Copying and writing a document recurse
// once per level, so a peer's text nested much deeper is refused before it
// could exhaust the stack.
constexpr int kMaxNesting = 64;

// Scans the raw text in one loop, so the check itself does not recurse. 64 open brackets pass and
// the 65th returns true. Brackets inside strings are text and are not counted. Stray closing
// brackets can take the depth below zero, but such text is not valid JSON and fails in the parser.
bool NestsTooDeeply(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Works on a copy because the document is shared and must not change. The object check is needed
// since erasing by key throws on any other JSON type.
std::string WithoutTimestamp(const json& candidate) {
    json copy = candidate;
    if (copy.is_object()) copy.erase("timestamp");
    return Compact(copy);
}

}  // namespace

StatsPeerConnectionJSON::StatsPeerConnectionJSON(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("stats_json")) {}

bool StatsPeerConnectionJSON::Parse(const std::string& text) {
    // Cleared first, so that a refused text does not leave the previous report in place.
    document_ = nullptr;
    if (text.size() > kMaxReportBytes) {
        VOPA_LOG_ERROR(log_, "Stats report of {} bytes dropped: over {} bytes", text.size(), kMaxReportBytes);
        return false;
    }
    if (NestsTooDeeply(text)) {
        VOPA_LOG_ERROR(log_, "Could not parse json: {}",
                       "nested more than " + std::to_string(kMaxNesting) + " levels deep");
        return false;
    }
    try {
        document_ = json::parse(text);
    } catch (const std::exception& error) {
        document_ = nullptr;
        VOPA_LOG_ERROR(log_, "Could not parse json: {}", std::string(error.what()));
    }
    // The valid text "null" also ends here, without a log line. A bare number returns true,
    // although Find sees no entries in it.
    if (document_.is_null()) return false;
    return !((document_.is_array() || document_.is_object()) && document_.empty());
}

std::string StatsPeerConnectionJSON::GetString(const json& entry, const std::string& member,
                                               const std::string& fallback) {
    if (!entry.is_object()) return fallback;
    const auto found = entry.find(member);
    if (found == entry.end()) return fallback;
    const json& value = *found;
    if (value.is_string()) return value.get_ref<const std::string&>();
    // Must come before the signed test, which is also true for unsigned values: a number above the
    // int64_t range would otherwise be converted wrongly.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (value.is_number_float()) {
        // "%f" writes the largest double with 309 digits before the point; with sign, point, six
        // decimals and the terminator that is 318 characters.
        char text[400];
        std::snprintf(text, sizeof text, "%f", value.get<double>());
        return text;
    }
    return fallback;
}

// The pointers refer into document_ and are valid until the next Parse or the end of this object.
// An empty criteria set matches every entry.
std::vector<const json*> StatsPeerConnectionJSON::Find(const StatsCriteria& criteria) const {
    std::vector<const json*> found;
    if (!document_.is_array()) return found;
    for (const json& entry : document_) {
        bool matches = true;
        for (const auto& [member, expected] : criteria) {
            // Both sides are text, so a numeric member 5 matches the expected "5".
            if (GetString(entry, member) != expected) {
                matches = false;
                break;
            }
        }
        if (matches) found.push_back(&entry);
    }
    return found;
}

const json* StatsPeerConnectionJSON::First(const StatsCriteria& criteria) const {
    const auto found = Find(criteria);
    return found.empty() ? nullptr : found.front();
}

std::string StatsPeerConnectionJSON::FirstString(const StatsCriteria& criteria, const std::string& member) const {
    const json* entry = First(criteria);
    return entry ? GetString(*entry, member) : std::string();
}

// An entry that matches two of the sets appears twice. Without any match the result is "[]".
std::string StatsPeerConnectionJSON::DumpMatching(const std::vector<StatsCriteria>& criteriaSets) const {
    json matches = json::array();
    for (const StatsCriteria& criteria : criteriaSets) {
        for (const json* entry : Find(criteria)) matches.push_back(*entry);
    }
    return Compact(matches);
}

std::string StatsPeerConnectionJSON::Dump() const { return Compact(document_); }

std::vector<std::string> StatsPeerConnectionJSON::GetInboundVideoTracks() const {
    std::vector<std::string> tracks;
    for (const json* entry : Find({{"type", "inbound-rtp"}, {"kind", "video"}})) {
        // Each inbound video entry gives one element, so one without an identifier still counts,
        // as "unknown".
        tracks.push_back(GetString(*entry, "trackIdentifier", "unknown"));
    }
    return tracks;
}

std::string StatsPeerConnectionJSON::GetDecoderImplementation(const std::string& trackId) const {
    return FirstString({{"type", "inbound-rtp"}, {"kind", "video"}, {"trackIdentifier", trackId}},
                       "decoderImplementation");
}

// Goes from the track to its media source and from there to the outbound stream: a source with id
// "S7" leads to the first outbound-rtp entry whose mediaSourceId is "S7". The answer is that
// entry's encoder name.
std::string StatsPeerConnectionJSON::GetOutboundForTrack(const std::string& trackId) const {
    const json* source = First({{"type", "media-source"}, {"trackIdentifier", trackId}});
    if (!source) return {};
    return FirstString({{"type", "outbound-rtp"}, {"mediaSourceId", GetString(*source, "id")}},
                       "encoderImplementation");
}

// Follows the desktop audio stream's codecId to the codec entry. A channel count of 2 is answered
// as "2" and a codec without the member as "Unknown"; the answer is empty when the stream or its
// codec is missing.
std::string StatsPeerConnectionJSON::GetAudioChannels() const {
    const json* inbound = First({{"type", "inbound-rtp"}, {"trackIdentifier", "desktopaudio"}});
    if (!inbound) return {};
    const json* codec = First({{"type", "codec"}, {"id", GetString(*inbound, "codecId")}});
    return codec ? GetString(*codec, "channels", "Unknown") : std::string();
}

std::string StatsPeerConnectionJSON::GetSelectedCandidatePairId() const {
    return FirstString({{"type", "transport"}}, "selectedCandidatePairId");
}

const json* StatsPeerConnectionJSON::SelectedLocalCandidate(const json** remote) const {
    const json* pair = First({{"type", "candidate-pair"}, {"id", GetSelectedCandidatePairId()}});
    // Without a transport entry the pair id searched for is empty text, which a pair lacking "id"
    // would match; the transport test rules that out.
    if (!First({{"type", "transport"}}) || !pair) return nullptr;
    const json* local = First({{"type", "local-candidate"}, {"id", GetString(*pair, "localCandidateId")}});
    // A caller that passes no `remote` gets the local candidate even if the report has no remote
    // one. A caller that passes it gets either both or null, and so may use *remote whenever the
    // result is not null.
    if (!local || !remote) return local;
    *remote = First({{"type", "remote-candidate"}, {"id", GetString(*pair, "remoteCandidateId")}});
    return *remote ? local : nullptr;
}

std::string StatsPeerConnectionJSON::GetLocalNetworkType() const {
    const json* local = SelectedLocalCandidate();
    if (!local) return {};
    // An absent or unlisted network type becomes "Unknown"; the empty answer is kept for a report
    // without a selected local candidate.
    const std::string type = GetString(*local, "networkType");
    if (type == "bluetooth") return "Bluetooth";
    if (type == "cellular") return "Cellular";
    if (type == "ethernet") return "Ethernet";
    if (type == "wifi") return "Wifi";
    if (type == "wimax") return "WiMAX";
    if (type == "vpn") return "VPN";
    return "Unknown";
}

std::string StatsPeerConnectionJSON::GetLocalProtocol() const {
    const json* local = SelectedLocalCandidate();
    if (!local) return {};
    // The relay protocol decides before the candidate's own one: "tls" with protocol "udp" is
    // "Relay TCP-TLS". A relay protocol not listed here ends as "Unknown" and does not fall
    // through to the plain protocols.
    const std::string relay = GetString(*local, "relayProtocol");
    if (relay == "tcp") return "Relay TCP";
    if (relay == "tls") return "Relay TCP-TLS";
    if (relay == "udp") return "Relay UDP";
    if (!relay.empty()) return "Unknown";
    const std::string protocol = GetString(*local, "protocol");
    if (protocol == "tcp") return "TCP";
    if (protocol == "udp") return "UDP";
    return protocol.empty() ? std::string() : "Unknown";
}

std::string StatsPeerConnectionJSON::GetConnectionType() const {
    const json* remote = nullptr;
    const json* local = SelectedLocalCandidate(&remote);
    if (!local) return {};
    const std::string localType = GetString(*local, "candidateType");
    const std::string remoteType = GetString(*remote, "candidateType");
    // The order ranks the types, and one side is enough for the first two: "host" with "relay" is
    // "Relay", "host" with "srflx" is "Direct NAT". Only two host candidates make "Direct"; "host"
    // with "prflx" is "Unknown".
    if (localType == "relay" || remoteType == "relay") return "Relay";
    if (localType == "srflx" || remoteType == "srflx") return "Direct NAT";
    if (localType == "host" && remoteType == "host") return "Direct";
    return "Unknown";
}

std::string StatsPeerConnectionJSON::GetSelectedCandidates() const {
    const json* remote = nullptr;
    const json* local = SelectedLocalCandidate(&remote);
    if (!local) return {};
    // With the timestamps removed, two reports give the same text as long as the other members of
    // both candidates are unchanged.
    return "Local:" + WithoutTimestamp(*local) + ", Remote: " + WithoutTimestamp(*remote);
}

}  // namespace vopa
