/*
 * Turns the stored Connect proxy settings into two forms: a log text that hides the credentials,
 * and the rtc::ProxyInfo that libwebrtc's proxy sockets take. The log text gets its host and port
 * from SplitProxyAddress, while ToProxyInfo lets rtc::SocketAddress parse the same address itself,
 * so a change to the split does not reach the connection. The functions keep no state between
 * calls.
 */
#include "connect/connect_proxy_settings.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "base/strings/url.h"
#include "rtc_base/crypt_string.h"

namespace vopa {
namespace {

constexpr size_t kMaxHostLength = 511;

// from_chars skips no spaces and stops at the first non-digit, so "80x" fails the stop check,
// while 65536 fits the uint32_t and fails the range check. The port is written only on success.
bool ParsePort(const std::string& text, uint16_t& port) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// The proxy password as libwebrtc carries it.
class PlainCryptString : public rtc::CryptStringImpl {
public:
    explicit PlainCryptString(std::string text) : text_(std::move(text)) {}
    size_t GetLength() const override { return text_.size(); }
    void CopyTo(char* dest, bool nullterminate) const override {
        // The caller's buffer must hold GetLength() bytes, and one more when nullterminate is set.
        std::memcpy(dest, text_.data(), text_.size());
        if (nullterminate) dest[text_.size()] = '\0';
    }
    std::string UrlEncode() const override { return Url::Encode(text_); }
    CryptStringImpl* Copy() const override { return new PlainCryptString(text_); }
    void CopyRawTo(std::vector<unsigned char>* dest) const override { dest->assign(text_.begin(), text_.end()); }

private:
    std::string text_;
};

}  // namespace

ProxyHostPort SplitProxyAddress(const std::string& address) {
    ProxyHostPort split;
    std::string portText;
    if (!address.empty() && address.front() == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos) return {};
        split.host = address.substr(1, close - 1);
        // compare() clamps at the end of the text, so "[::1]" leaves the port at 0; in
        // "[::1]:3128" the bracket is at 4 and the port text starts at 6.
        if (address.compare(close, 2, "]:") == 0) portText = address.substr(close + 2);
    } else if (const size_t colon = address.find(':');
               colon != std::string::npos && address.find(':', colon + 1) == std::string::npos) {
        // The second find keeps a bare IPv6 address out of this branch, which would cut
        // "2001:db8::1" down to the host "2001".
        split.host = address.substr(0, colon);
        portText = address.substr(colon + 1);
    } else {
        split.host = address;
    }
    if (split.host.size() > kMaxHostLength) return {};
    if (!portText.empty() && !ParsePort(portText, split.port)) return {};
    return split;
}

std::string DescribeProxySettings(const ConnectProxySettings& settings) {
    Url url;
    switch (settings.type) {
        case ConnectProxyType::Automatic:
            return {};
        case ConnectProxyType::None:
            return "none";
        case ConnectProxyType::Https:
            url.scheme = "https";
            break;
        case ConnectProxyType::Socks5:
            url.scheme = "socks5";
            break;
    }
    // A password without a user name leaves no trace in the text.
    if (!settings.username.empty()) {
        url.user = "XXXX";
        if (!settings.password.empty()) url.password = "XXXX";
    }
    const ProxyHostPort split = SplitProxyAddress(settings.address);
    url.host = split.host.find(':') == std::string::npos ? split.host : "[" + split.host + "]";
    url.port = split.port;
    return url.ToString();
}

rtc::ProxyInfo ToProxyInfo(const ConnectProxySettings& settings) {
    rtc::ProxyInfo info;
    info.type = rtc::PROXY_NONE;
    info.autodetect = true;
    if (settings.type == ConnectProxyType::Https || settings.type == ConnectProxyType::Socks5) {
        info.type = settings.type == ConnectProxyType::Https ? rtc::PROXY_HTTPS : rtc::PROXY_SOCKS5;
        info.autodetect = false;
    }
    if (!settings.address.empty() && !info.address.FromString(settings.address)) info.address.Clear();
    info.username = settings.username;
    // CryptString keeps its own duplicate, made through Copy(), so the temporary may go.
    info.password = rtc::CryptString(PlainCryptString(settings.password));
    return info;
}

}  // namespace vopa
