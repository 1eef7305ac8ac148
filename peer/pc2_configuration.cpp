/*
 * Turns the server's settings into the form the library's configuration record takes. Field trials
 * are process-wide and stand apart; the other functions each fill one part of a connection's
 * configuration: servers, identity, or the block of mode, ports, proxy and flags. Those parts do
 * not depend on each other, so they can be written in any order. Texts bound for fixed-size fields
 * are fitted to them here, and problems with the trials, password or identity are logged.
 */
#include "peer/pc2_configuration.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/logging/log.h"
#include "peer/identity_pem.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::pc2 {
namespace {

// Copies `text` into a NUL-terminated field, cut to fit.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator, so a field of 64 takes 63 characters. Bytes after the
    // terminator keep their old content.
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

std::string FieldTrialsText() {
    // The map sorts by name, so the order of the entries here does not affect the text. Name and
    // value each end in a slash, which means neither may contain one.
    static const std::map<std::string, std::string> kTrials = {
        {"WebRTC-FlexFEC-03", "Enabled"},
        {"WebRTC-FlexFEC-03-Advertised", "Enabled"},
        {"WebRTC-QpParsingKillSwitch", "Enabled"},
        {"WebRTC-Video-H26xPacketBuffer", "Enabled"},
        {"WebRTC-Video-Pacing", "max_delay:0"},
        {"WebRTC-SendBufferSizeBytes", "4194304"},
        {"WebRTC-ReceiveBufferSize", "size_bytes:4194304"},
        {"WebRTC-ZeroPlayoutDelay", "max_decode_queue_size:2"},
        {"WebRTC-VopaExt",
         "inactive_duration:2500ms,pacer_max_burst_size_bytes:10485760,turn_rtt_equivalency_duration:20ms"},
        {"WebRTC-Pacer-KeyframeFlushing", "Enabled"},
        {"WebRTC-Pacer-FastRetransmissions", "Enabled"},
        {"WebRTC-Pacer-DrainQueue", "Enabled"},
    };
    std::string text;
    for (const auto& [name, value] : kTrials) text += name + "/" + value + "/";
    return text;
}

void ApplyFieldTrials(const std::shared_ptr<LogComponent>& log) {
    static std::once_flag once;
    // A failed attempt counts as the one call too: it is logged to the first caller's component
    // and not tried again.
    std::call_once(once, [&] {
        if (XRTC_ErrorOpaque* error = XRTC_FieldTrial_Set(FieldTrialsText().c_str())) {
            VOPA_LOG_ERROR(log, "Could not set field trials: {}", XRTC_String_GetData(XRTC_Error_ToString(error)));
            XRTC_Object_Release(error);
        }
    });
}

// The server's numbers are not the record's: 3 (all) becomes 4 in the record and 4 (host) becomes
// 3, so the value cannot be passed through. A mode outside 1 to 4 selects no candidates.
int32_t IceTransportsMode(int32_t serverMode) {
    switch (serverMode) {
        case 1: return XRTC_ICE_TRANSPORTS_RELAY;
        case 2: return XRTC_ICE_TRANSPORTS_NO_HOST;
        case 3: return XRTC_ICE_TRANSPORTS_ALL;
        case 4: return XRTC_ICE_TRANSPORTS_HOST;
        default: return XRTC_ICE_TRANSPORTS_NONE;
    }
}

std::string FixIceServerUrl(const std::string& url) {
    std::string lower(url);
    // The lower-case copy serves the search alone; the url returned keeps its own case. The cast
    // to unsigned char matters because tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("stun") == std::string::npos) return url;
    static const std::string kUdp = "?transport=udp";
    std::string fixed = url;
    // After an erase the rest of the text moves down to `found`, so the search resumes there and
    // not behind it.
    for (size_t found = fixed.find(kUdp); found != std::string::npos; found = fixed.find(kUdp, found)) {
        fixed.erase(found, kUdp.size());
    }
    return fixed;
}

void AddIceServers(xrtc::RTCConfiguration& configuration, const std::vector<RtcIceServer>& servers) {
    for (const RtcIceServer& server : servers) {
        configuration.AddIceServer(FixIceServerUrl(server.url), server.username, server.credential, server.hostname);
    }
}

XRTC_ProxySettings MakeProxySettings(const std::shared_ptr<LogComponent>& log, const rtc::ProxyInfo& proxy) {
    XRTC_ProxySettings settings{};
    switch (proxy.type) {
        case rtc::PROXY_HTTPS: settings.type = XRTC_PROXY_HTTPS; break;
        case rtc::PROXY_SOCKS5: settings.type = XRTC_PROXY_SOCKS5; break;
        case rtc::PROXY_UNKNOWN: settings.type = XRTC_PROXY_UNKNOWN; break;
        // Other types are written as no proxy, yet the address and user name below are still
        // copied.
        default: settings.type = XRTC_PROXY_NONE; break;
    }
    const rtc::SocketAddress& address = proxy.address;
    // A socket address made from a bare IP has no hostname, so its IP text is used instead.
    CopyField(settings.host, address.hostname().empty() ? address.ipaddr().ToString() : address.hostname());
    settings.port = address.port();
    CopyField(settings.username, proxy.username);
    const size_t passwordLength = proxy.password.GetLength();
    // CopyTo also writes a terminator, so a password as long as the field is already too long:
    // with 64 bytes, 63 characters fit and 64 do not. The field then stays empty from the zeroed
    // struct, and the rest of the settings are still returned.
    if (passwordLength >= sizeof(settings.password)) {
        VOPA_LOG_ERROR(log, "Proxy pass is too long!");
    } else {
        proxy.password.CopyTo(settings.password, true);
    }
    return settings;
}

// Both texts are converted before the configuration is touched, so a bad key does not leave a
// certificate without its key.
bool AddIdentity(const std::shared_ptr<LogComponent>& log, xrtc::RTCConfiguration& configuration,
                 const std::string& certificateDer, const std::string& privateKeyDer) {
    const std::optional<std::string> certificate = CertificatePem(certificateDer);
    if (!certificate) {
        VOPA_LOG_ERROR(log, "Could not covert cert to pem");
        return false;
    }
    const std::optional<std::string> key = PrivateKeyPem(privateKeyDer);
    if (!key) {
        VOPA_LOG_ERROR(log, "Could not convert key to pem");
        return false;
    }
    configuration.AddIdentity(*certificate, *key);
    return true;
}

// Fields not assigned here, such as offer_extmap_allow_mixed and the server list, keep what the
// record already holds. The ports are written as given, without a range check.
void WriteConnectionSettings(const std::shared_ptr<LogComponent>& log, XRTC_RTCConfiguration& record,
                             int32_t serverMode, int32_t minPort, int32_t maxPort, const rtc::ProxyInfo& proxy) {
    record.ice_transports = IceTransportsMode(serverMode);
    record.proxy = MakeProxySettings(log, proxy);
    record.min_port = minPort;
    record.max_port = maxPort;
    CopyField(record.proxy_user_agent, "vopa");
    record.disable_ipv6 = 0;
    record.disable_ipv6_on_wifi = 0;
    record.disable_link_local_networks = 0;
    record.gather_continually = 1;
    record.prune_turn_ports = 0;
    record.presume_writable_when_fully_relayed = 0;
    record.disable_tcp_candidates = 0;
    record.prioritize_most_likely_candidate_pairs = 0;
    record.enable_ice_renomination = 0;
    record.bundle_policy = XRTC_BUNDLE_MAX_COMPAT;
    record.enable_implicit_rollback = 0;
    record.surface_candidates_on_transport_type_change = 0;
    record.active_reset_srtp_params = 0;
}

}  // namespace vopa::pc2
