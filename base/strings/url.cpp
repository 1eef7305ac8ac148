#include "base/strings/url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/strings/hex.h"
#include "base/strings/percent_decode.h"
#include "base/strings/string_util.h"

namespace vopa {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// The part as libcurl gives it, or an empty text when it has none.
std::string GetPart(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string copy(text);
    curl_free(text);
    return copy;
}

bool IsUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
            return true;
        default:
            return false;
    }
}

}  // namespace

Url::Url(const std::string& text) { Parse(text); }

void Url::Clear() {
    scheme.clear();
    host.clear();
    path.clear();
    user.clear();
    password.clear();
    fragment.clear();
    port = 0;
    query.clear();
    queryItems.clear();
}

bool Url::Parse(const std::string& text) {
    Clear();
    const CurlUrl handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY) !=
            CURLUE_OK) {
        return false;
    }
    scheme = GetPart(handle.get(), CURLUPART_SCHEME);
    host = GetPart(handle.get(), CURLUPART_HOST);
    port = std::atoi(GetPart(handle.get(), CURLUPART_PORT).c_str());
    path = GetPart(handle.get(), CURLUPART_PATH);
    query = GetPart(handle.get(), CURLUPART_QUERY);
    fragment = GetPart(handle.get(), CURLUPART_FRAGMENT);
    user = GetPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
    password = GetPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (port <= 0) {
        if (scheme == "http") port = 80;
        else if (scheme == "https") port = 443;
    }
    QueryItems(query, queryItems);
    return true;
}

std::string Url::ToString() const {
    // libcurl would take an empty scheme and give "://host".
    if (scheme.empty()) return {};
    const CurlUrl handle(curl_url());
    if (!handle) return {};
    // A part libcurl refuses is simply left out; only the whole URL counts.
    curl_url_set(handle.get(), CURLUPART_SCHEME, scheme.c_str(), CURLU_NON_SUPPORT_SCHEME);
    curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0);
    curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    if (!query.empty()) curl_url_set(handle.get(), CURLUPART_QUERY, query.c_str(), 0);
    if (!fragment.empty()) curl_url_set(handle.get(), CURLUPART_FRAGMENT, fragment.c_str(), 0);
    if (!user.empty()) {
        curl_url_set(handle.get(), CURLUPART_USER, user.c_str(), CURLU_URLENCODE);
        if (!password.empty()) curl_url_set(handle.get(), CURLUPART_PASSWORD, password.c_str(), CURLU_URLENCODE);
    }
    curl_url_set(handle.get(), CURLUPART_PORT, fmt::format("{}", port).c_str(), 0);
    return GetPart(handle.get(), CURLUPART_URL, CURLU_DEFAULT_PORT | CURLU_NO_DEFAULT_PORT | CURLU_DEFAULT_SCHEME);
}

std::string Url::QueryValue(const std::string& key) const {
    const auto found = queryItems.find(key);
    return found == queryItems.end() ? std::string() : found->second;
}

std::string Url::Encode(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            encoded.push_back(c);
        } else if (c == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            AppendHex(encoded, byte, LetterCase::Upper);
        }
    }
    return encoded;
}

std::string Url::Decode(std::string_view text) {
    // "+" and " " are no hex digits, so turning one into the other first
    // never makes or breaks an escape.
    return PercentDecode(ReplaceAll(text, "+", " "));
}

void Url::QueryItems(std::string_view query, std::map<std::string, std::string>& items) {
    for (const std::string& piece : SplitString(query, "&")) {
        const std::vector<std::string> keyAndValue = SplitString(piece, "=", 1);
        if (keyAndValue.size() != 2) continue;
        items.insert_or_assign(Decode(keyAndValue[0]), Decode(keyAndValue[1]));
    }
}

}  // namespace vopa
