// The configuration record: its defaults, the values a connection accepts,
// and what the identity and port range do to a connection.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/rtc_certificate.h"
#include "rtc_base/ssl_certificate.h"
#include "rtc_base/ssl_fingerprint.h"
#include "rtc_base/ssl_identity.h"

namespace vopa::platform {
namespace {

using testing::XrtcEvents;
using testing::XrtcHandle;
using testing::XrtcPeer;
using testing::XrtcText;

// The factory is a member, so it exists before SetUp runs and is shared by everything a test
// creates. Connections, channels and descriptions are locals of the test body and are gone before
// TearDown.
class XrtcConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override {
        // Assigning an empty handle releases the factory now. Left to the fixture's destructor it
        // would still be alive at the count below and fail every test.
        factory_ = XrtcHandle<XRTC_PeerConnectionFactoryOpaque>();
        EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
    }

    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
};

// Checks the C entry point's defaults on a record that starts out dirty.
TEST_F(XrtcConfigurationTest, InitSetsTheDefaults) {
    XRTC_RTCConfiguration record;
    // A nonzero pattern, so a field that Init leaves untouched shows up instead of passing as zero
    // by luck.
    std::memset(&record, 0xA5, sizeof record);
    XRTC_PeerConnectionFactory_RTCConfiguration_Init(&record);
    EXPECT_EQ(record.record_size, sizeof record);
    EXPECT_EQ(record.min_port, 0);
    EXPECT_EQ(record.max_port, 0);
    // Copied out: the packed record's pointers are not aligned.
    const char* const lastServer = record.ice_servers[63].url;
    // The last server slot and the first identity slot stand for their arrays: both pointers must
    // be null for the slots to count as unused.
    const char* const firstIdentity = record.identities[0].certificate_pem;
    EXPECT_EQ(lastServer, nullptr);
    EXPECT_EQ(firstIdentity, nullptr);
    EXPECT_EQ(record.ice_transports, XRTC_ICE_TRANSPORTS_ALL);
    EXPECT_EQ(record.proxy.type, XRTC_PROXY_NONE);
    EXPECT_EQ(record.proxy_user_agent[0], '\0');
    EXPECT_EQ(record.offer_extmap_allow_mixed, 1);
    EXPECT_EQ(record.gather_continually, 0);
    EXPECT_EQ(record.bundle_policy, XRTC_BUNDLE_BALANCED);
    EXPECT_EQ(record.networks, XRTC_NETWORKS_SYSTEM);
}

// What the program writes: the port range it is given, all candidate types,
// the agent text and its flag bytes.
void ProgramSettings(XRTC_RTCConfiguration& record) {
    // Both ends are set, since a minimum alone would exceed the default maximum of 0 and be
    // refused.
    record.min_port = 35385;
    record.max_port = 45385;
    record.ice_transports = 4;
    std::strcpy(record.proxy_user_agent, "vopa");
    // Flags are written by raw offset instead of by name, so this case also depends on the layout
    // that configuration.cpp asserts.
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // Offset 2593, offer_extmap_allow_mixed, is not in the list and so keeps the 1 that Init gave
    // it. The two offsets with other values follow below.
    for (int offset : {2584, 2585, 2586, 2588, 2589, 2590, 2591, 2592, 2595, 2596, 2597}) bytes[offset] = 0;
    // gather_continually.
    bytes[2587] = 1;
    // bundle_policy; 2 is still a known value, while 3 is refused in the table below.
    bytes[2594] = 2;
}

// One row of the table: `configure` changes an initialised record, and `accepted` says whether a
// connection must result. `name` becomes part of the test's name, so it has to be unique and free
// of spaces.
struct RecordCase {
    const char* name;
    std::function<void(XRTC_RTCConfiguration&)> configure;
    bool accepted;
};

class XrtcConfigurationRecordTest : public XrtcConfigurationTest, public ::testing::WithParamInterface<RecordCase> {};

// A refused record shows as a null connection; the reason text is not checked here.
TEST_P(XrtcConfigurationRecordTest, ConnectionIsMadeOnlyForValidRecords) {
    XRTC_RTCConfiguration record;
    XRTC_PeerConnectionFactory_RTCConfiguration_Init(&record);
    // Set before the row's own change, so that a row such as UnknownNetworks can still override
    // it.
    record.networks = XRTC_NETWORKS_LOOPBACK;
    GetParam().configure(record);
    // Declared in the body, so the connection is released before TearDown drops the factory it
    // came from.
    XrtcHandle<XRTC_PeerConnectionOpaque> connection(
        XRTC_PeerConnectionFactory_CreatePeerConnection(factory_.get(), &record));
    EXPECT_EQ(static_cast<bool>(connection), GetParam().accepted);
    if (connection) {
        // The same record also serves as a later configuration.
        EXPECT_EQ(testing::XrtcErrorText(XRTC_PeerConnection_SetConfiguration(connection.get(), &record)), "");
    }
}

// Each refused row spoils one thing in an otherwise default record, so a refusal points at that
// one check. The accepted rows cover the known candidate selections, servers and proxies.
INSTANTIATE_TEST_SUITE_P(
    Records, XrtcConfigurationRecordTest,
    ::testing::Values(
        RecordCase{"Defaults", [](auto&) {}, true},
        RecordCase{"ProgramSettings", ProgramSettings, true},
        RecordCase{"NoCandidates", [](auto& r) { r.ice_transports = XRTC_ICE_TRANSPORTS_NONE; }, true},
        RecordCase{"RelayOnly", [](auto& r) { r.ice_transports = XRTC_ICE_TRANSPORTS_RELAY; }, true},
        RecordCase{"NoHost", [](auto& r) { r.ice_transports = XRTC_ICE_TRANSPORTS_NO_HOST; }, true},
        RecordCase{"HostOnly", [](auto& r) { r.ice_transports = XRTC_ICE_TRANSPORTS_HOST; }, true},
        RecordCase{"UnknownCandidateSelection", [](auto& r) { r.ice_transports = 5; }, false},
        RecordCase{"NegativeCandidateSelection", [](auto& r) { r.ice_transports = -1; }, false},
        RecordCase{"NotInitialised", [](auto& r) { r.record_size = 0; }, false},
        RecordCase{"ReversedPorts", [](auto& r) { r.min_port = 100, r.max_port = 50; }, false},
        RecordCase{"NegativePort", [](auto& r) { r.min_port = -1; }, false},
        RecordCase{"PortTooLarge", [](auto& r) { r.max_port = 70000; }, false},
        RecordCase{"UnknownBundlePolicy", [](auto& r) { r.bundle_policy = 3; }, false},
        RecordCase{"UnknownNetworks", [](auto& r) { r.networks = 2; }, false},
        RecordCase{"StunServer", [](auto& r) { r.ice_servers[0].url = "stun:127.0.0.1:3478"; }, true},
        RecordCase{"TurnServer",
                   [](auto& r) {
                       // Slot 5, with the slots before it empty, so a reader that stopped at the
                       // first empty slot would miss this server.
                       r.ice_servers[5] = {"turn:127.0.0.1:3478?transport=udp", "user", "secret", "localhost"};
                   },
                   true},
        RecordCase{"BadServerUrl", [](auto& r) { r.ice_servers[0].url = "bogus"; }, false},
        RecordCase{"BadServerUrlUnusedByHostOnly",
                   [](auto& r) {
                       // The same URL as in the refused row above. Host-only selection drops the
                       // servers before the engine sees them, so the record is accepted.
                       r.ice_servers[0].url = "bogus";
                       r.ice_transports = XRTC_ICE_TRANSPORTS_HOST;
                   },
                   true},
        RecordCase{"HttpsProxy",
                   [](auto& r) {
                       // Host, username and password are fixed-size arrays inside the record, so
                       // the text is copied in; server and identity fields hold pointers instead.
                       r.proxy.type = XRTC_PROXY_HTTPS;
                       std::strcpy(r.proxy.host, "127.0.0.1");
                       r.proxy.port = 3128;
                       std::strcpy(r.proxy.username, "user");
                       std::strcpy(r.proxy.password, "secret");
                   },
                   true},
        RecordCase{"UnterminatedProxyHost",
                   [](auto& r) {
                       r.proxy.type = XRTC_PROXY_SOCKS5;
                       // Fills the whole field and leaves no NUL, so the reader has to stop at the
                       // field's size by itself.
                       std::memset(r.proxy.host, 'h', sizeof r.proxy.host);
                   },
                   true},
        RecordCase{"UnknownProxyType", [](auto& r) { r.proxy.type = 4; }, false},
        RecordCase{"ProxyPortTooLarge", [](auto& r) { r.proxy.port = 70000; }, false},
        RecordCase{"IdentityThatDoesNotParse",
                   [](auto& r) { r.identities[0] = {"not a certificate", "not a key"}; }, false}),
    [](const auto& info) { return info.param.name; });

// Gives the connection a freshly made identity and looks for that certificate's fingerprint in the
// offer. With the identity ignored, the engine would announce a certificate of its own and the
// text would not match.
TEST_F(XrtcConfigurationTest, IdentityIsTheCertificateTheOfferAnnounces) {
    std::unique_ptr<rtc::SSLIdentity> identity = rtc::SSLIdentity::Create("xrtc-test", rtc::KT_ECDSA);
    const std::string certificate = identity->certificate().ToPEMString();
    const std::string key = identity->PrivateKeyToPEMString();
    // Computed from the same PEM text the record will carry, so both sides start from identical
    // input.
    auto expected = rtc::SSLFingerprint::CreateFromCertificate(
        *rtc::RTCCertificate::FromPEM(rtc::RTCCertificatePEM(key, certificate)));
    ASSERT_TRUE(expected);

    XrtcEvents events;
    XrtcPeer peer(factory_.get(), events, [&](XRTC_RTCConfiguration& record) {
        // The record stores bare pointers into these strings, so they must outlive its reading; as
        // locals of the test they do.
        record.identities[0] = {certificate.c_str(), key.c_str()};
    });
    ASSERT_TRUE(peer.connection());
    // Without a channel the offer would have no media section, and so no fingerprint line to look
    // for.
    XrtcHandle<XRTC_DataChannelOpaque> channel = peer.CreateDataChannel("rtc");
    XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
    ASSERT_EQ(peer.CreateOffer(offer), "");
    EXPECT_NE(XrtcText(XRTC_SessionDescription_GetSDP(offer.get()))
                  .find("a=fingerprint:" + expected->algorithm + " " + expected->GetRfc4572Fingerprint()),
              std::string::npos);
}

// The range is inclusive and leaves eleven ports, 41000 to 41010; each candidate seen must lie
// within it.
TEST_F(XrtcConfigurationTest, CandidatesUseThePortRange) {
    XrtcEvents events;
    XrtcPeer peer(factory_.get(), events, [](XRTC_RTCConfiguration& record) {
        record.min_port = 41000;
        record.max_port = 41010;
    });
    ASSERT_TRUE(peer.connection());
    XrtcHandle<XRTC_DataChannelOpaque> channel = peer.CreateDataChannel("rtc");
    XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
    ASSERT_EQ(peer.CreateOffer(offer), "");
    // Gathering starts when the local description is set, not when the offer is created, so this
    // must come before the wait.
    ASSERT_EQ(peer.SetLocalDescription(offer.get()), "");
    // At least one candidate is needed, or the loop below would pass without checking anything.
    ASSERT_TRUE(peer.WaitForCandidates(1));
    for (const auto& candidate : peer.AllCandidates()) {
        EXPECT_GE(candidate.record.port, 41000) << candidate.line;
        EXPECT_LE(candidate.record.port, 41010) << candidate.line;
        EXPECT_STREQ(candidate.record.address, "127.0.0.1") << candidate.line;
    }
}

}  // namespace
}  // namespace vopa::platform
