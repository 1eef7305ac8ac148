/*
 * Translates codec numbers and implementation identifiers to names by searching small constant
 * tables from the front. Codec names are looked up in both directions in one table, while encoders
 * and decoders have a display table each and share one search helper. Unmatched input is no error:
 * it yields "Unknown", kVideoCodecNone or the identifier itself.
 */
#include "media/video_codec.h"

#include <array>
#include <utility>

namespace vopa {
namespace {

// In ascending number order.
constexpr std::array<std::pair<VideoCodec, std::string_view>, 5> kCodecNames{{
    {kVideoCodecVP8, "VP8"},
    {kVideoCodecVP9, "VP9"},
    {kVideoCodecH264, "H264"},
    {kVideoCodecH265, "H265"},
    {kVideoCodecAV1, "AV1"},
}};

// Independent of the locale; bytes outside a to z pass through unchanged.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Keeps b[i] in range below and refuses mere prefixes, such as "VP" against "VP8".
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

using DisplayName = std::pair<std::string_view, std::string_view>;

// Kept apart from the decoder table because some identifiers belong to one side only:
// "vopa.aom.av1" is found here but not there.
constexpr std::array<DisplayName, 8> kEncoderDisplayNames{{
    {kEncoderVopaVP8, "Corran"},
    {kEncoderVopaAV1, "Corran 2.0"},
    {kEncoderAppleH264, "Apple H264"},
    {kEncoderAppleH265, "Apple H265"},
    {kEncoderAppleAV1, "Apple AV1"},
    {kEncoderNvidiaH264, "NVidia H264"},
    {kEncoderNvidiaH265, "NVidia H265"},
    {kEncoderNvidiaAV1, "NVidia AV1"},
}};

// There are no "nv." entries, so DecoderDisplayName returns such identifiers unchanged.
constexpr std::array<DisplayName, 5> kDecoderDisplayNames{{
    {kDecoderVopaVP8, "Corran"},
    {kDecoderDav1d, "Corran 2.0"},
    {kDecoderAppleH264, "Apple H264"},
    {kDecoderAppleH265, "Apple H265"},
    {kDecoderAppleAV1, "Apple AV1"},
}};

// N is deduced, which lets the tables of 8 and 5 entries share this search.
template <std::size_t N>
std::string DisplayNameIn(const std::array<DisplayName, N>& table, std::string_view identifier) {
    for (const auto& [tableIdentifier, display] : table) {
        if (tableIdentifier == identifier) return std::string(display);
    }
    return std::string(identifier);
}

}  // namespace

std::string CodecName(VideoCodec codec) {
    for (const auto& [number, name] : kCodecNames) {
        if (number == codec) return std::string(name);
    }
    return "Unknown";
}

VideoCodec CodecFromName(std::string_view name) {
    for (const auto& [number, tableName] : kCodecNames) {
        // An empty name has a different length from every table name and so ends at
        // kVideoCodecNone.
        if (EqualsIgnoringAsciiCase(tableName, name)) return number;
    }
    return kVideoCodecNone;
}

std::string CodecDisplayName(std::string_view encoder) { return DisplayNameIn(kEncoderDisplayNames, encoder); }

std::string DecoderDisplayName(std::string_view decoder) { return DisplayNameIn(kDecoderDisplayNames, decoder); }

}  // namespace vopa
