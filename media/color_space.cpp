/*
 * Turns colour-space records and their numeric codes into text, and supplies the record to use
 * when there is none. Code lookups go through NameIn over constant tables; the record printers
 * nest, from the whole record through the mastering metadata down to one chromaticity pair.
 * Nothing here keeps state, and the names are string literals, so callers may hold on to the
 * pointers.
 */
#include "media/color_space.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace vopa {
namespace {

using CodeName = std::pair<int32_t, const char*>;

// Scans from the front and returns the first match, so a table may have gaps and needs no order.
template <std::size_t N>
const char* NameIn(const std::array<CodeName, N>& table, int32_t code) {
    for (const auto& [tableCode, name] : table) {
        if (tableCode == code) return name;
    }
    return "Unknown";
}

// The size must equal the number of entries: a spare slot would hold {0, nullptr}, and code 0
// would then yield a null pointer. Code 2 has no entry, so it prints as Unknown here although
// kTransfers and kMatrices call it Unspecified.
constexpr std::array<CodeName, 11> kPrimaries{{
    {1, "BT709"},
    {4, "BT470M"},
    {5, "BT470BG"},
    {6, "BT601"},
    {7, "SMPTE240M"},
    {8, "FILM"},
    {9, "BT2020"},
    {10, "SMPTEST428"},
    {11, "SMPTEST431"},
    {12, "SMPTEST432"},
    {22, "JEDECP22"},
}};

constexpr std::array<CodeName, 17> kTransfers{{
    {1, "BT709"},
    {2, "Unspecified"},
    {4, "GAMMA22"},
    {5, "GAMMA28"},
    {6, "BT601"},
    {7, "SMPTE240M"},
    {8, "LINEAR"},
    {9, "LOG"},
    {10, "LOG_SQRT"},
    {11, "IEC61966_2_4"},
    {12, "BT1361_ECG"},
    {13, "IEC61966_2_1"},
    {14, "BT2020_10"},
    {15, "BT2020_12"},
    {16, "SMPTEST2084"},
    {17, "SMPTEST428"},
    {18, "ARIB_STD_B67"},
}};

constexpr std::array<CodeName, 14> kMatrices{{
    {0, "RGB"},
    {1, "BT709"},
    {2, "Unspecified"},
    {4, "FCC"},
    {5, "BT470BG"},
    {6, "BT601"},
    {7, "SMPTE240M"},
    {8, "COCG"},
    {9, "BT2020_NCL"},
    {10, "BT2020_CL"},
    {11, "SMPTE2085"},
    {12, "CDNCLS"},
    {13, "CDCLS"},
    {14, "BT2100_ICTCP"},
}};

constexpr std::array<CodeName, 4> kRanges{{
    {color_range::kInvalid, "Invalid"},
    {color_range::kLimited, "Limited"},
    {color_range::kFull, "Full"},
    {color_range::kDerived, "Derived"},
}};

constexpr std::array<CodeName, 3> kChromaSitings{{
    {0, "Unspecified"},
    {1, "Collocated"},
    {2, "Half"},
}};

}  // namespace

const char* PrimariesName(int32_t code) { return NameIn(kPrimaries, code); }
const char* TransferName(int32_t code) { return NameIn(kTransfers, code); }
const char* MatrixName(int32_t code) { return NameIn(kMatrices, code); }
const char* ChromaSitingName(int32_t code) { return NameIn(kChromaSitings, code); }

std::string ChromaticityToString(const Chromaticity& chromaticity) {
    // Doubled braces come out as single ones in fmt.
    return fmt::format("Chromaticity: {{x: {:f}, y: {:f}}}", chromaticity.x, chromaticity.y);
}

std::string HdrMasteringMetadataToString(const HdrMasteringMetadata& metadata) {
    return fmt::format(
        "HdrMasteringMetadata: PrimaryR: {}, PrimaryG: {}, PrimaryB: {}, WhitePoint: {}, LuminanceMax: {:f}, "
        "LuminanceMin: {:f}",
        ChromaticityToString(metadata.PrimaryR), ChromaticityToString(metadata.PrimaryG),
        ChromaticityToString(metadata.PrimaryB), ChromaticityToString(metadata.WhitePoint), metadata.LuminanceMax,
        metadata.LuminanceMin);
}

std::string ColorSpaceInfoToString(const ColorSpaceInfo& info) {
    // The mastering metadata is printed even when HasHDR is false, so the list of fields is the
    // same for any record. HasHDR is turned into a number because fmt prints a bool as true or
    // false.
    return fmt::format(
        "ColorSpaceInfo: Primaries: {}, Transfer: {}, Matrix: {}, Range: {}, ChromaSitingHorizontal: {}, "
        "ChromaSitingVertical: {}, HasHDR: {}, {}, MaxContentLightLevel: {}, MaxFrameAverageLightLevel: {}",
        PrimariesName(info.Primaries), TransferName(info.Transfer), MatrixName(info.Matrix),
        NameIn(kRanges, info.Range), ChromaSitingName(info.ChromaSitingHorizontal),
        ChromaSitingName(info.ChromaSitingVertical), info.HasHDR ? 1 : 0,
        HdrMasteringMetadataToString(info.HdrMasteringMetadata), info.MaxContentLightLevel,
        info.MaxFrameAverageLightLevel);
}

ColorSpaceInfo ColorSpaceOrDefault(const std::optional<ColorSpaceInfo>& colorspace) {
    // The choice is all or nothing: a record that is present comes back as it is, even with Matrix
    // 0, and is not filled up from the default.
    return colorspace.value_or(kDefaultColorSpace);
}

}  // namespace vopa
