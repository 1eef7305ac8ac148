/*
 * Tests each step that fills the configuration, mostly by reading the finished record back through
 * the engine's own ReadConfiguration, so a value counts as right when the engine understands it.
 * Small pure functions are checked on their results directly. The fixture routes the log into a
 * capture sink, which lets a test demand an exact message or none at all.
 */
#include "peer/pc2_configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/logging/log.h"
#include "base/testing/capture_sink.h"
#include "peer/testing/der_identity.h"
#include "platform/xrtc/configuration.h"
#include "rtc_base/crypt_string.h"

namespace vopa {
namespace {

// A proxy password as libwebrtc holds it.
class PlainPassword final : public rtc::CryptStringImpl {
public:
    explicit PlainPassword(std::string text) : text_(std::move(text)) {}
    size_t GetLength() const override { return text_.size(); }
    // With `nullterminate` the destination needs one byte more than GetLength() reports, which is
    // why callers must check the length first.
    void CopyTo(char* dest, bool nullterminate) const override {
        std::memcpy(dest, text_.data(), text_.size());
        if (nullterminate) dest[text_.size()] = '\0';
    }
    std::string UrlEncode() const override { return text_; }
    // rtc::CryptString keeps a copy made through this method and owns it, so the temporary
    // PlainPassword in Proxy() may go away at once.
    rtc::CryptStringImpl* Copy() const override { return new PlainPassword(text_); }
    void CopyRawTo(std::vector<unsigned char>* dest) const override { dest->assign(text_.begin(), text_.end()); }

private:
    const std::string text_;
};

// The raw copy carries no terminator; the vector's size gives the length.
std::string PasswordText(const rtc::CryptString& password) {
    std::vector<unsigned char> bytes;
    password.CopyRawTo(&bytes);
    return std::string(bytes.begin(), bytes.end());
}

rtc::ProxyInfo Proxy(rtc::ProxyType type, const std::string& host, const std::string& user,
                     const std::string& password) {
    rtc::ProxyInfo proxy;
    proxy.type = type;
    proxy.address = rtc::SocketAddress(host, 3128);
    proxy.username = user;
    proxy.password = rtc::CryptString(PlainPassword(password));
    return proxy;
}

class Pc2ConfigurationTest : public ::testing::Test {
protected:
    // Keeps the library's own debug output quiet for the whole suite; the messages tests look at
    // arrive through `sink`.
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }
    void SetUp() override { logger->SetSinks({sink}); }

    // What the engine makes of the record.
    platform::xrtc::ConnectionSettings ReadBack(const xrtc::RTCConfiguration& configuration) {
        std::string error;
        auto settings = platform::xrtc::ReadConfiguration(configuration.record(), error);
        EXPECT_TRUE(settings) << error;
        // A refused record fails the test above but still gives default settings, so the caller
        // can go on without dereferencing an empty result.
        return settings ? *settings : platform::xrtc::ConnectionSettings{};
    }

    // Declared before `log`, whose initializer uses it.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("pc2");
};

TEST_F(Pc2ConfigurationTest, FieldTrialsAreOneTextInNameOrder) {
    const std::string text = pc2::FieldTrialsText();
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("WebRTC-FlexFEC-03/Enabled/WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-Pacer-DrainQueue/", 0),
              0u);
    EXPECT_NE(text.find("/WebRTC-Video-Pacing/max_delay:0/WebRTC-VopaExt/inactive_duration:2500ms,"
                        "pacer_max_burst_size_bytes:10485760,turn_rtt_equivalency_duration:20ms/"
                        "WebRTC-ZeroPlayoutDelay/"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("WebRTC-ZeroPlayoutDelay/max_decode_queue_size:2/"));
    // Twelve trials with two slashes each make 24; a slash inside a value, or a lost entry, would
    // change the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '/'), 24);
}

TEST_F(Pc2ConfigurationTest, ModeMap) {
    // Pairs are server mode, then record value. Modes 3 and 4 swap, and 0 and 7 have no case of
    // their own and fall to 0.
    const std::vector<std::pair<int32_t, int32_t>> table = {{1, 1}, {2, 2}, {3, 4}, {4, 3}, {0, 0}, {7, 0}};
    for (const auto& [serverMode, recordMode] : table) {
        EXPECT_EQ(pc2::IceTransportsMode(serverMode), recordMode) << serverMode;
    }
}

TEST_F(Pc2ConfigurationTest, OnlyStunUrlsLoseTheUdpTransport) {
    EXPECT_EQ(pc2::FixIceServerUrl("stun:host:3478?transport=udp"), "stun:host:3478");
    EXPECT_EQ(pc2::FixIceServerUrl("STUN:host:3478?transport=udp"), "STUN:host:3478");
    // A turn url keeps its transport, since "stun" does not occur anywhere in it.
    EXPECT_EQ(pc2::FixIceServerUrl("turn:host:3478?transport=udp"), "turn:host:3478?transport=udp");
    EXPECT_EQ(pc2::FixIceServerUrl("stu"), "stu");
}

TEST_F(Pc2ConfigurationTest, SeventyServersFillTheSixtyFourSlots) {
    xrtc::RTCConfiguration configuration;
    std::vector<RtcIceServer> servers;
    // The record holds 64 servers, so those numbered 64 to 69 are dropped without an error or a
    // log entry, and host63 is the last one kept. Entry 0 is replaced by a turn server to check
    // that credentials and hostname arrive as well.
    for (int i = 0; i < 70; ++i) servers.push_back({"stun:host" + std::to_string(i) + ":3478?transport=udp", "", "", ""});
    servers[0] = {"turn:relay.test:3478?transport=udp", "user", "secret", "relay.test"};
    pc2::AddIceServers(configuration, servers);
    const auto settings = ReadBack(configuration);
    ASSERT_EQ(settings.rtc.servers.size(), 64u);
    EXPECT_EQ(settings.rtc.servers[0].urls, std::vector<std::string>{"turn:relay.test:3478?transport=udp"});
    EXPECT_EQ(settings.rtc.servers[0].username, "user");
    EXPECT_EQ(settings.rtc.servers[0].password, "secret");
    EXPECT_EQ(settings.rtc.servers[0].hostname, "relay.test");
    EXPECT_EQ(settings.rtc.servers[63].urls, std::vector<std::string>{"stun:host63:3478"});
    EXPECT_TRUE(sink->entries().empty());

    configuration.ClearIceServers();
    EXPECT_TRUE(ReadBack(configuration).rtc.servers.empty());
}

TEST_F(Pc2ConfigurationTest, SettingsAsTheEngineReadsThem) {
    xrtc::RTCConfiguration configuration;
    // Mode 3 should read back as all candidates, and 63 characters is the longest password that
    // still fits its field.
    pc2::WriteConnectionSettings(log, configuration.record(), 3, 35385, 45385,
                                 Proxy(rtc::PROXY_HTTPS, "proxy.test", "someone", std::string(63, 'p')));
    const XRTC_RTCConfiguration& record = configuration.record();
    // The raw view pins the record's layout: the agent text at byte 2520 and fourteen one-byte
    // settings at 2584 to 2597. A moved field would fail here even if the named members still
    // agreed.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(record.ice_transports, XRTC_ICE_TRANSPORTS_ALL);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 2520), "vopa");
    const std::vector<uint8_t> flags(bytes + 2584, bytes + 2598);
    // The 1 at index 3 is gather_continually and the 2 at index 10 the bundle policy. Index 9 is
    // compared with the record's own value because WriteConnectionSettings does not set it.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, record.offer_extmap_allow_mixed, 2, 0, 0, 0}));

    const auto settings = ReadBack(configuration);
    EXPECT_EQ(settings.minPort, 35385);
    EXPECT_EQ(settings.maxPort, 45385);
    EXPECT_EQ(settings.rtc.type, webrtc::PeerConnectionInterface::kAll);
    EXPECT_EQ(settings.rtc.continual_gathering_policy, webrtc::PeerConnectionInterface::GATHER_CONTINUALLY);
    EXPECT_EQ(settings.rtc.bundle_policy, webrtc::PeerConnectionInterface::kBundlePolicyMaxCompat);
    EXPECT_EQ(settings.proxyUserAgent, "vopa");
    EXPECT_EQ(settings.proxy.type, rtc::PROXY_HTTPS);
    EXPECT_EQ(settings.proxy.address.hostname(), "proxy.test");
    EXPECT_EQ(settings.proxy.address.port(), 3128);
    EXPECT_EQ(settings.proxy.username, "someone");
    EXPECT_EQ(PasswordText(settings.proxy.password), std::string(63, 'p'));
    EXPECT_TRUE(sink->entries().empty());
}

TEST_F(Pc2ConfigurationTest, ProxyTextsAreCutAndATooLongPasswordIsLeftOut) {
    // Host and user name are cut to 255 and 63 characters without a message. A password of 64 is
    // one too many once the terminator is counted, so it is dropped whole, not cut, and that alone
    // is logged.
    const XRTC_ProxySettings settings = pc2::MakeProxySettings(
        log, Proxy(rtc::PROXY_SOCKS5, std::string(300, 'h'), std::string(80, 'u'), std::string(64, 'p')));
    EXPECT_EQ(settings.type, XRTC_PROXY_SOCKS5);
    EXPECT_EQ(std::string(settings.host), std::string(255, 'h'));
    EXPECT_EQ(std::string(settings.username), std::string(63, 'u'));
    EXPECT_EQ(std::string(settings.password), "");
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"Proxy pass is too long!"});
}

TEST_F(Pc2ConfigurationTest, IdentityFromDerReachesTheEngine) {
    const testing::DerIdentity der = testing::MakeDerIdentity();
    xrtc::RTCConfiguration configuration;
    ASSERT_TRUE(pc2::AddIdentity(log, configuration, der.certificate, der.key));
    const auto settings = ReadBack(configuration);
    ASSERT_EQ(settings.rtc.certificates.size(), 1u);

    xrtc::RTCConfiguration refused;
    // The first call stops at the certificate, the second gets past it and stops at the key. Each
    // logs one message, and neither adds anything to the configuration.
    EXPECT_FALSE(pc2::AddIdentity(log, refused, "not der", der.key));
    EXPECT_FALSE(pc2::AddIdentity(log, refused, der.certificate, "not der"));
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{"Could not covert cert to pem", "Could not convert key to pem"}));
    EXPECT_TRUE(ReadBack(refused).rtc.certificates.empty());
}

}  // namespace
}  // namespace vopa
