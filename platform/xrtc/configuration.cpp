/*
 * Turns the flat, C-layout configuration record into the settings libwebrtc takes for one peer
 * connection. InitConfiguration fills a record with defaults and stamps its size;
 * ReadConfiguration refuses a record without that stamp, then checks ports, enumerated values,
 * identities and proxy in turn, and stops at the first failure with a reason. The small readers in
 * the unnamed namespace each convert one part and write straight into the settings being built,
 * which are dropped if a later part fails. Server URLs are copied as they stand, not parsed here.
 */
#include "platform/xrtc/configuration.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "rtc_base/rtc_certificate.h"
#include "rtc_base/socket_address.h"

namespace vopa::platform::xrtc {
namespace {

using RtcConfiguration = webrtc::PeerConnectionInterface::RTCConfiguration;
using Pc = webrtc::PeerConnectionInterface;

// Callers may write the record by byte offset, so its layout is fixed: moving a field has to break
// the build here. The offsets also give the array sizes: servers run from 12 to 2060, which is 64
// slots of 32 bytes, and identities from 2060 to 2124, which is 4 slots of 16 bytes.
static_assert(sizeof(XRTC_IceServer) == 32);
static_assert(sizeof(XRTC_Identity) == 16);
static_assert(sizeof(XRTC_ProxySettings) == 392);
static_assert(offsetof(XRTC_ProxySettings, type) == 0);
static_assert(offsetof(XRTC_ProxySettings, host) == 4);
static_assert(offsetof(XRTC_ProxySettings, port) == 260);
static_assert(offsetof(XRTC_ProxySettings, username) == 264);
static_assert(offsetof(XRTC_ProxySettings, password) == 328);
static_assert(offsetof(XRTC_RTCConfiguration, min_port) == 4);
static_assert(offsetof(XRTC_RTCConfiguration, max_port) == 8);
static_assert(offsetof(XRTC_RTCConfiguration, ice_servers) == 12);
static_assert(offsetof(XRTC_RTCConfiguration, identities) == 2060);
static_assert(offsetof(XRTC_RTCConfiguration, ice_transports) == 2124);
static_assert(offsetof(XRTC_RTCConfiguration, proxy) == 2128);
static_assert(offsetof(XRTC_RTCConfiguration, proxy_user_agent) == 2520);
static_assert(offsetof(XRTC_RTCConfiguration, disable_ipv6) == 2584);
static_assert(offsetof(XRTC_RTCConfiguration, gather_continually) == 2587);
static_assert(offsetof(XRTC_RTCConfiguration, offer_extmap_allow_mixed) == 2593);
static_assert(offsetof(XRTC_RTCConfiguration, bundle_policy) == 2594);
static_assert(offsetof(XRTC_RTCConfiguration, active_reset_srtp_params) == 2597);
static_assert(offsetof(XRTC_RTCConfiguration, networks) == 2600);
static_assert(sizeof(XRTC_RTCConfiguration) == 2604);

// Text of a fixed-size field, which need not hold a NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen stops at the field's end, so a host that fills all 256 bytes gives 256 characters
    // and nothing is read from the port behind it.
    return std::string(field, strnlen(field, N));
}

// A null pointer becomes empty text, since constructing a std::string from null is undefined.
std::string Text(const char* text) { return text ? text : ""; }

// Zero passes, as it is what an initialised record holds.
bool ValidPort(int32_t port) { return port >= 0 && port <= 65535; }

std::optional<Pc::IceTransportsType> IceTransports(int32_t value) {
    switch (value) {
        case XRTC_ICE_TRANSPORTS_NONE: return Pc::kNone;
        case XRTC_ICE_TRANSPORTS_RELAY: return Pc::kRelay;
        case XRTC_ICE_TRANSPORTS_NO_HOST: return Pc::kNoHost;
        // Host-only has no libwebrtc counterpart here: it maps to kAll, and ReadIceServers then
        // leaves out the servers, without which there is nothing to gather reflexive or relay
        // candidates from.
        case XRTC_ICE_TRANSPORTS_HOST:
        case XRTC_ICE_TRANSPORTS_ALL: return Pc::kAll;
        default: return std::nullopt;
    }
}

// The field is a plain byte that may hold a value outside the enumeration; such a value gives
// nullopt, which fails the whole record.
std::optional<Pc::BundlePolicy> Bundle(uint8_t value) {
    switch (value) {
        case XRTC_BUNDLE_BALANCED: return Pc::kBundlePolicyBalanced;
        case XRTC_BUNDLE_MAX_BUNDLE: return Pc::kBundlePolicyMaxBundle;
        case XRTC_BUNDLE_MAX_COMPAT: return Pc::kBundlePolicyMaxCompat;
        default: return std::nullopt;
    }
}

void ReadIceServers(const XRTC_RTCConfiguration& record, RtcConfiguration& rtc) {
    // The other half of the host-only selection. A malformed URL in the record does no harm in
    // this mode, because it is never passed on.
    if (record.ice_transports == XRTC_ICE_TRANSPORTS_HOST) return;
    for (const XRTC_IceServer& slot : record.ice_servers) {
        // An empty slot is skipped and does not end the list, so a server in slot 5 counts even
        // when slots 0 to 4 are empty.
        if (!slot.url) continue;
        webrtc::PeerConnectionInterface::IceServer server;
        server.urls.push_back(slot.url);
        server.username = Text(slot.username);
        server.password = Text(slot.credential);
        server.hostname = Text(slot.hostname);
        rtc.servers.push_back(std::move(server));
    }
}

// False as soon as one filled slot does not parse; certificates added before it stay in `rtc`, so
// the caller must discard the settings.
bool ReadIdentities(const XRTC_RTCConfiguration& record, RtcConfiguration& rtc) {
    for (const XRTC_Identity& slot : record.identities) {
        // The certificate alone decides whether a slot is in use. A certificate without a key is
        // still tried, with empty key text.
        if (!slot.certificate_pem) continue;
        auto certificate =
            rtc::RTCCertificate::FromPEM(rtc::RTCCertificatePEM(Text(slot.private_key_pem), slot.certificate_pem));
        if (!certificate) return false;
        rtc.certificates.push_back(std::move(certificate));
    }
    return true;
}

// Flags are bytes in which any nonzero value means set; three of them select between two libwebrtc
// policies instead of filling a bool.
void ReadFlags(const XRTC_RTCConfiguration& record, RtcConfiguration& rtc) {
    rtc.disable_ipv6 = record.disable_ipv6 != 0;
    rtc.disable_ipv6_on_wifi = record.disable_ipv6_on_wifi != 0;
    rtc.disable_link_local_networks = record.disable_link_local_networks != 0;
    rtc.continual_gathering_policy =
        record.gather_continually ? Pc::GATHER_CONTINUALLY : Pc::GATHER_ONCE;
    rtc.turn_port_prune_policy = record.prune_turn_ports ? webrtc::PRUNE_BASED_ON_PRIORITY : webrtc::NO_PRUNE;
    rtc.presume_writable_when_fully_relayed = record.presume_writable_when_fully_relayed != 0;
    rtc.tcp_candidate_policy = record.disable_tcp_candidates ? Pc::kTcpCandidatePolicyDisabled
                                                             : Pc::kTcpCandidatePolicyEnabled;
    rtc.prioritize_most_likely_ice_candidate_pairs = record.prioritize_most_likely_candidate_pairs != 0;
    rtc.enable_ice_renomination = record.enable_ice_renomination != 0;
    rtc.offer_extmap_allow_mixed = record.offer_extmap_allow_mixed != 0;
    rtc.enable_implicit_rollback = record.enable_implicit_rollback != 0;
    rtc.surface_ice_candidates_on_ice_transport_type_changed =
        record.surface_candidates_on_transport_type_change != 0;
    rtc.active_reset_srtp_params = record.active_reset_srtp_params != 0;
}

// A proxy password as libwebrtc's proxy sockets take it.
class ProxyPassword final : public rtc::CryptStringImpl {
public:
    explicit ProxyPassword(std::string text) : text_(std::move(text)) {}
    size_t GetLength() const override { return text_.size(); }
    // The caller's buffer must hold GetLength() bytes, and one more when a terminator is asked
    // for, because GetLength() does not count it.
    void CopyTo(char* dest, bool nullterminate) const override {
        std::memcpy(dest, text_.data(), text_.size());
        if (nullterminate) dest[text_.size()] = '\0';
    }
    std::string UrlEncode() const override {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string encoded;
        // Unsigned, because a negative char would be invalid for isalnum and would index outside
        // kHex after the shift.
        for (const unsigned char c : text_) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                encoded += static_cast<char>(c);
            } else {
                // One byte becomes a percent sign and two hex digits: '@' is 0x40, so "p@s"
                // becomes "p%40s".
                encoded += {'%', kHex[c >> 4], kHex[c & 15]};
            }
        }
        return encoded;
    }
    // CryptString keeps and owns a copy made through this call, which is why ReadProxy can hand it
    // a temporary.
    rtc::CryptStringImpl* Copy() const override { return new ProxyPassword(text_); }
    void CopyRawTo(std::vector<unsigned char>* dest) const override { dest->assign(text_.begin(), text_.end()); }

private:
    const std::string text_;
};

bool ReadProxy(const XRTC_ProxySettings& record, rtc::ProxyInfo& proxy) {
    if (record.type < XRTC_PROXY_NONE || record.type > XRTC_PROXY_UNKNOWN || !ValidPort(record.port)) return false;
    // The cast relies on the record's proxy types being numbered like rtc::ProxyType; the range
    // check above keeps other numbers out.
    proxy.type = static_cast<rtc::ProxyType>(record.type);
    proxy.address = rtc::SocketAddress(FieldText(record.host), record.port);
    proxy.username = FieldText(record.username);
    proxy.password = rtc::CryptString(ProxyPassword(FieldText(record.password)));
    return true;
}

}  // namespace

// Zeroing gives null pointers, empty texts, ports 0 and cleared flags; only defaults other than
// zero are then written out.
void InitConfiguration(XRTC_RTCConfiguration& record) {
    std::memset(&record, 0, sizeof record);
    // The stamp ReadConfiguration looks for, so it must come after the memset.
    record.record_size = sizeof record;
    record.ice_transports = XRTC_ICE_TRANSPORTS_ALL;
    record.offer_extmap_allow_mixed = 1;
    record.networks = XRTC_NETWORKS_SYSTEM;
}

std::optional<ConnectionSettings> ReadConfiguration(const XRTC_RTCConfiguration& record, std::string& error) {
    if (record.record_size != sizeof record) {
        error = "configuration record not initialised";
        return std::nullopt;
    }
    ConnectionSettings settings;
    // Both ports 0 pass, as Init leaves them. Setting only min_port to 100 fails, because max_port
    // is still 0 and the range is reversed.
    if (!ValidPort(record.min_port) || !ValidPort(record.max_port) || record.min_port > record.max_port) {
        error = "bad port range";
        return std::nullopt;
    }
    settings.minPort = record.min_port;
    settings.maxPort = record.max_port;
    // Both are converted before either is tested, so one message covers the two.
    const auto transports = IceTransports(record.ice_transports);
    const auto bundle = Bundle(record.bundle_policy);
    if (!transports || !bundle) {
        error = "unknown candidate selection or bundle policy";
        return std::nullopt;
    }
    if (record.networks != XRTC_NETWORKS_SYSTEM && record.networks != XRTC_NETWORKS_LOOPBACK) {
        error = "unknown network selection";
        return std::nullopt;
    }
    settings.loopbackOnly = record.networks == XRTC_NETWORKS_LOOPBACK;
    settings.rtc.type = *transports;
    settings.rtc.bundle_policy = *bundle;
    ReadIceServers(record, settings.rtc);
    // Runs after the servers are read, but the order between the two does not matter: they fill
    // different lists.
    if (!ReadIdentities(record, settings.rtc)) {
        error = "identity does not parse";
        return std::nullopt;
    }
    ReadFlags(record, settings.rtc);
    if (!ReadProxy(record.proxy, settings.proxy)) {
        error = "bad proxy settings";
        return std::nullopt;
    }
    settings.proxyUserAgent = FieldText(record.proxy_user_agent);
    return settings;
}

}  // namespace vopa::platform::xrtc
