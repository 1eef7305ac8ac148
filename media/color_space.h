#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vopa {

// CIE 1931 chromaticity coordinates.
struct Chromaticity {
    float x = 0;
    float y = 0;
};

struct HdrMasteringMetadata {
    Chromaticity PrimaryR;
    Chromaticity PrimaryG;
    Chromaticity PrimaryB;
    Chromaticity WhitePoint;
    float LuminanceMax = 0;
    float LuminanceMin = 0;
};

// How the samples of a frame map to colour. Primaries, transfer and matrix
// are ITU-T H.273 code points.
struct ColorSpaceInfo {
    int32_t Primaries = 0;
    int32_t Transfer = 0;
    int32_t Matrix = 0;
    int32_t Range = 0;
    int32_t ChromaSitingHorizontal = 0;
    int32_t ChromaSitingVertical = 0;
    bool HasHDR = false;
    vopa::HdrMasteringMetadata HdrMasteringMetadata;
    int32_t MaxContentLightLevel = 0;
    int32_t MaxFrameAverageLightLevel = 0;
};

// The matrix and range codes that choose conversion coefficients.
namespace color_matrix {
inline constexpr int32_t kBT709 = 1;
inline constexpr int32_t kBT601 = 6;
inline constexpr int32_t kBT2020NCL = 9;
inline constexpr int32_t kBT2020CL = 10;
}  // namespace color_matrix

namespace color_range {
inline constexpr int32_t kInvalid = 0;
inline constexpr int32_t kLimited = 1;
inline constexpr int32_t kFull = 2;
inline constexpr int32_t kDerived = 3;
}  // namespace color_range

// What a frame without colour space converts as: BT.601 matrix, primaries 2,
// transfer 2 (unspecified), range 0, no HDR.
inline constexpr ColorSpaceInfo kDefaultColorSpace = [] {
    ColorSpaceInfo info;
    info.Primaries = 2;
    info.Transfer = 2;
    info.Matrix = color_matrix::kBT601;
    return info;
}();

// The names of the code points; "Unknown" for codes outside the tables.
const char* PrimariesName(int32_t code);
const char* TransferName(int32_t code);
const char* MatrixName(int32_t code);
const char* ChromaSitingName(int32_t code);

// Floats in fixed notation with six decimals, HasHDR as 0 or 1.
std::string ChromaticityToString(const Chromaticity& chromaticity);
std::string HdrMasteringMetadataToString(const HdrMasteringMetadata& metadata);
std::string ColorSpaceInfoToString(const ColorSpaceInfo& info);

ColorSpaceInfo ColorSpaceOrDefault(const std::optional<ColorSpaceInfo>& colorspace);

}  // namespace vopa
