// URL values and form decoding: parsing any text, composing it again, and the
// query, form and percent decoders; form encoding then decoding gives the
// bytes back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "base/strings/percent_decode.h"
#include "base/strings/url.h"
#include "fuzz/fuzz_input.h"

using vopa::Url;
using vopa::fuzz::Require;

namespace {

auto Parts(const Url& url) {
    return std::tie(url.scheme, url.host, url.path, url.query, url.fragment, url.user, url.password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = vopa::fuzz::AsText(data, size);

    Require(Url::Decode(Url::Encode(text)) == text, "form decoding undoes form encoding");
    Require(vopa::PercentDecodeStrict(Url::Encode(text)).has_value(), "form encoding escapes every %");
    const std::string loose = vopa::PercentDecode(text);
    if (const auto strict = vopa::PercentDecodeStrict(text)) Require(*strict == loose, "both decoders agree");
    std::map<std::string, std::string> items;
    Url::QueryItems(text, items);

    // libcurl takes a C string.
    if (text.find('\0') != std::string_view::npos) return 0;
    Url url;
    if (!url.Parse(std::string(text))) return 0;
    const std::string composed = url.ToString();
    if (composed.empty()) return 0;
    // libcurl writes the scheme and escapes in lower case, and the default
    // port of a scheme it knows when there is none, so only a composed URL
    // reads back with the same parts (the port, once written, left aside).
    Url again;
    Require(again.Parse(composed), "a composed URL parses");
    Url third;
    Require(third.Parse(again.ToString()), "a composed URL parses");
    Require(Parts(third) == Parts(again), "a composed URL reads back with the same parts");
    return 0;
}
