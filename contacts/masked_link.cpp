#include "contacts/masked_link.h"

#include "base/strings/url.h"

namespace vopa {

namespace {

constexpr char kMask[] = "XXXX";

// The query with the value of every "authcode" item masked.
std::string MaskedQuery(const std::string& query) {
    std::string masked;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos && Url::Decode(piece.substr(0, equals)) == "authcode") {
            piece = piece.substr(0, equals + 1) + kMask;
        }
        if (start > 0) masked += '&';
        masked += piece;
        start = end + 1;
    }
    return masked;
}

}  // namespace

std::string MaskedLink(const std::string& text) {
    Url url(text);
    if (url.scheme.empty()) return text;
    if (!url.password.empty()) url.password = kMask;
    url.query = MaskedQuery(url.query);
    const std::string masked = url.ToString();
    // Never the raw text: it may hold the secrets.
    return masked.empty() ? url.scheme + ":" + kMask : masked;
}

}  // namespace vopa
