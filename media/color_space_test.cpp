/*
 * Pins the exact text of the colour-space printers, the code-to-name tables and the fallback
 * record. The first two tests compare whole strings, so a renamed label, a reordered field or a
 * change in float formatting fails them. The rest probe single parts: entries and gaps of the
 * tables, the range field, one chromaticity pair, and the choice between a given record and the
 * default.
 */
#include "media/color_space.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

TEST(ColorSpaceTest, TheDefaultRecordPrintsEveryField) {
    // Primaries and transfer both hold 2 here yet print differently, because only the transfer
    // table has an entry for 2.
    EXPECT_EQ(ColorSpaceInfoToString(ColorSpaceOrDefault(std::nullopt)),
              "ColorSpaceInfo: Primaries: Unknown, Transfer: Unspecified, Matrix: BT601, Range: Invalid, "
              "ChromaSitingHorizontal: Unspecified, ChromaSitingVertical: Unspecified, HasHDR: 0, "
              "HdrMasteringMetadata: PrimaryR: Chromaticity: {x: 0.000000, y: 0.000000}, "
              "PrimaryG: Chromaticity: {x: 0.000000, y: 0.000000}, "
              "PrimaryB: Chromaticity: {x: 0.000000, y: 0.000000}, "
              "WhitePoint: Chromaticity: {x: 0.000000, y: 0.000000}, LuminanceMax: 0.000000, "
              "LuminanceMin: 0.000000, MaxContentLightLevel: 0, MaxFrameAverageLightLevel: 0");
}

TEST(ColorSpaceTest, AnHdrRecordPrintsItsMetadataAndLightLevels) {
    // The values are positional and follow the member order of ColorSpaceInfo: primaries 9,
    // transfer 16, matrix 9, range 1, sitings 1 and 2, the HDR flag, four chromaticities with two
    // luminances, then the light levels. Moving a member of the struct means moving its value
    // here.
    ColorSpaceInfo info{
        9,    16, 9,    1,
        1,    2,  true, {{0.68f, 0.32f}, {0.265f, 0.69f}, {0.15f, 0.06f}, {0.3127f, 0.329f}, 1000.0f, 0.005f},
        1000, 400};
    EXPECT_EQ(ColorSpaceInfoToString(info),
              "ColorSpaceInfo: Primaries: BT2020, Transfer: SMPTEST2084, Matrix: BT2020_NCL, Range: Limited, "
              "ChromaSitingHorizontal: Collocated, ChromaSitingVertical: Half, HasHDR: 1, "
              "HdrMasteringMetadata: PrimaryR: Chromaticity: {x: 0.680000, y: 0.320000}, "
              "PrimaryG: Chromaticity: {x: 0.265000, y: 0.690000}, "
              "PrimaryB: Chromaticity: {x: 0.150000, y: 0.060000}, "
              "WhitePoint: Chromaticity: {x: 0.312700, y: 0.329000}, LuminanceMax: 1000.000000, "
              "LuminanceMin: 0.005000, MaxContentLightLevel: 1000, MaxFrameAverageLightLevel: 400");
}

TEST(ColorSpaceTest, NamesTheCodesOfEachTableAndUnknownOutsideThem) {
    const struct {
        const char* (*name)(int32_t);
        int32_t code;
        // Being a std::string, this makes EXPECT_EQ compare characters; two const char pointers
        // would be compared by address.
        std::string text;
    } cases[] = {
        {PrimariesName, 1, "BT709"},        {PrimariesName, 0, "Unknown"},        {PrimariesName, 2, "Unknown"},
        {PrimariesName, 3, "Unknown"},      {PrimariesName, 22, "JEDECP22"},      {PrimariesName, 12, "SMPTEST432"},
        {TransferName, 2, "Unspecified"},   {TransferName, 3, "Unknown"},         {TransferName, 13, "IEC61966_2_1"},
        {TransferName, 18, "ARIB_STD_B67"}, {TransferName, 19, "Unknown"},        {MatrixName, 0, "RGB"},
        {MatrixName, 3, "Unknown"},         {MatrixName, 10, "BT2020_CL"},        {MatrixName, 14, "BT2100_ICTCP"},
        {MatrixName, 15, "Unknown"},        {ChromaSitingName, 0, "Unspecified"}, {ChromaSitingName, 2, "Half"},
        {ChromaSitingName, 3, "Unknown"},   {ChromaSitingName, -1, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name(c.code), c.text) << c.code;
}

TEST(ColorSpaceTest, RangeCodesOutsideTheTablePrintUnknown) {
    ColorSpaceInfo info;
    for (const auto& [range, text] :
         {std::pair{0, "Invalid"}, {1, "Limited"}, {2, "Full"}, {3, "Derived"}, {4, "Unknown"}}) {
        info.Range = range;
        // The label in front and the comma behind tie the match to the range field. Without them a
        // search for Unknown would succeed on Primaries, which is 0 in this record.
        EXPECT_NE(ColorSpaceInfoToString(info).find(std::string(", Range: ") + text + ","), std::string::npos) << range;
    }
}

TEST(ColorSpaceTest, ChromaticityPrintsSixDecimals) {
    // 0.3127f is not exactly 0.3127; rounding to six decimals hides the difference.
    EXPECT_EQ(ChromaticityToString({0.3127f, 0.329f}), "Chromaticity: {x: 0.312700, y: 0.329000}");
}

TEST(ColorSpaceTest, ABufferWithoutColourSpaceConvertsAsTheDefault) {
    const ColorSpaceInfo fallback = ColorSpaceOrDefault(std::nullopt);
    EXPECT_EQ(fallback.Primaries, 2);
    EXPECT_EQ(fallback.Transfer, 2);
    EXPECT_EQ(fallback.Matrix, color_matrix::kBT601);
    EXPECT_EQ(fallback.Range, color_range::kInvalid);
    EXPECT_FALSE(fallback.HasHDR);

    ColorSpaceInfo own;
    // Matrix 1 and range 2 differ from the default's 6 and 0, so a fallback returned by mistake
    // would show.
    own.Matrix = color_matrix::kBT709;
    own.Range = color_range::kFull;
    EXPECT_EQ(ColorSpaceOrDefault(own).Matrix, color_matrix::kBT709);
    EXPECT_EQ(ColorSpaceOrDefault(own).Range, color_range::kFull);
}

}  // namespace
}  // namespace vopa
