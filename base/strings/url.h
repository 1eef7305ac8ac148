#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vopa {

// A URL split into its parts. Parsing and composing go through libcurl's URL
// interface, which accepts schemes it does not know (our own "vopa" among
// them) and an empty authority; the query text is taken apart here.
class Url {
public:
    Url() = default;
    // Parses `text`; a text libcurl refuses gives an empty value.
    explicit Url(const std::string& text);

    // Every part empty, port 0, no query items.
    void Clear();
    // Replaces every part with those of `text`. False, with the value left
    // empty, when libcurl refuses the text. Without a port, "http" gets 80
    // and "https" 443.
    bool Parse(const std::string& text);
    // The whole URL, or an empty text without a scheme or when libcurl cannot
    // compose it (no host for a scheme that needs one). A port equal to the
    // scheme's default is left out; port 0 means none, and libcurl then
    // writes the default port of a scheme it knows.
    std::string ToString() const;
    // The decoded value of the item `key`, or an empty text.
    std::string QueryValue(const std::string& key) const;

    // Form encoding: letters, digits and -_.!~*'() stay, a space becomes
    // "+", every other byte "%XX" in upper-case hex.
    static std::string Encode(std::string_view text);
    // "+" becomes a space and "%" with two hex digits of either case the byte
    // they spell; anything else, an incomplete or invalid escape included,
    // stays as it is.
    static std::string Decode(std::string_view text);
    // Adds the "key=value" pieces of a query text (without its "?"), both
    // decoded, to `items`: the value runs to the end of the piece, a piece
    // without "=" is skipped, and a repeated key keeps its last value.
    static void QueryItems(std::string_view query, std::map<std::string, std::string>& items);

    std::string scheme;
    std::string host;
    std::string path;      // as written, not decoded
    std::string user;      // decoded
    std::string password;  // decoded
    std::string fragment;  // not decoded
    int32_t port = 0;      // 0 when none
    std::string query;     // without the "?", not decoded
    std::map<std::string, std::string> queryItems;  // decoded, by the bytes of the key
};

}  // namespace vopa
