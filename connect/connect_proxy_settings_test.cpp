/*
 * Checks the proxy address split, the masked log text and the conversion to rtc::ProxyInfo. The
 * split and the log text are driven by tables of inputs and exact expected results; the conversion
 * is checked field by field. It all runs on plain values, without opening a connection.
 */
#include "connect/connect_proxy_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

TEST(ConnectProxySettingsTest, SplitsAddressesIntoHostAndPort) {
    // The cases sit on both sides of the limits: a host of 512 characters is refused and one of
    // 511 passes, and 65536 is the first port too large. A refused port takes the host with it, so
    // "proxy:65536" expects both to be empty.
    const struct {
        std::string address;
        ProxyHostPort expected;
    } cases[] = {
        {"proxy.example.test:3128", {"proxy.example.test", 3128}},
        {"10.0.0.1:1080", {"10.0.0.1", 1080}},
        {"[2001:db8::1]:8080", {"2001:db8::1", 8080}},
        {"[2001:db8::1]", {"2001:db8::1", 0}},
        {"proxy.example.test", {"proxy.example.test", 0}},
        {"2001:db8::1", {"2001:db8::1", 0}},  // two colons, no brackets: all host
        {"[2001:db8::1:8080", {"", 0}},       // no "]"
        {"proxy:65536", {"", 0}},
        {"proxy:80x", {"", 0}},
        {std::string(512, 'h') + ":80", {"", 0}},
        {std::string(511, 'h') + ":80", {std::string(511, 'h'), 80}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitProxyAddress(c.address), c.expected) << c.address;
}

TEST(ConnectProxySettingsTest, DescriptionsMaskTheCredentials) {
    const struct {
        ConnectProxySettings settings;
        std::string expected;
    } cases[] = {
        {{ConnectProxyType::Automatic, "proxy:3128", "user", "secret"}, ""},
        {{ConnectProxyType::None, "proxy:3128", "user", "secret"}, "none"},
        {{ConnectProxyType::Https, "proxy.example.test:3128", "", ""}, "https://proxy.example.test:3128/"},
        {{ConnectProxyType::Https, "proxy.example.test:3128", "", "secret"}, "https://proxy.example.test:3128/"},
        {{ConnectProxyType::Https, "proxy.example.test:3128", "alice", ""}, "https://XXXX@proxy.example.test:3128/"},
        {{ConnectProxyType::Socks5, "[2001:db8::1]:8080", "alice", "s3cret"}, "socks5://XXXX:XXXX@[2001:db8::1]:8080/"},
    };
    for (const auto& c : cases) {
        const std::string text = DescribeProxySettings(c.settings);
        EXPECT_EQ(text, c.expected);
        // Only the last two cases use these credentials; for the others the exact match above does
        // the work.
        EXPECT_EQ(text.find("alice"), std::string::npos);
        EXPECT_EQ(text.find("s3cret"), std::string::npos);
    }
}

// Compares the converted ProxyInfo, not the log text: the two types differ in
// DescribeProxySettings but both become no proxy with autodetection on.
TEST(ConnectProxySettingsTest, AutomaticAndNoneGiveTheSameDescription) {
    const rtc::ProxyInfo automatic = ToProxyInfo({ConnectProxyType::Automatic, "", "", ""});
    const rtc::ProxyInfo none = ToProxyInfo({ConnectProxyType::None, "", "", ""});
    EXPECT_EQ(automatic.type, rtc::PROXY_NONE);
    EXPECT_EQ(none.type, rtc::PROXY_NONE);
    EXPECT_TRUE(automatic.autodetect);
    EXPECT_TRUE(none.autodetect);
}

TEST(ConnectProxySettingsTest, ProxiesCarryTheirAddressAndCredentials) {
    const rtc::ProxyInfo socks = ToProxyInfo({ConnectProxyType::Socks5, "127.0.0.1:1080", "alice", "s3cret"});
    EXPECT_EQ(socks.type, rtc::PROXY_SOCKS5);
    EXPECT_FALSE(socks.autodetect);
    EXPECT_EQ(socks.address.ToString(), "127.0.0.1:1080");
    EXPECT_EQ(socks.username, "alice");
    std::vector<unsigned char> password;
    // Reads the password back through the CryptString, so this also covers the copy that
    // ToProxyInfo stores in it.
    socks.password.CopyRawTo(&password);
    EXPECT_EQ(std::string(password.begin(), password.end()), "s3cret");

    const rtc::ProxyInfo https = ToProxyInfo({ConnectProxyType::Https, "[::1]:3128", "", ""});
    EXPECT_EQ(https.type, rtc::PROXY_HTTPS);
    EXPECT_EQ(https.address.ToString(), "[::1]:3128");
    // An empty address skips parsing and stays nil, even though the type asks for a proxy.
    EXPECT_TRUE(ToProxyInfo({ConnectProxyType::Https, "", "", ""}).address.IsNil());
}

}  // namespace
}  // namespace vopa
