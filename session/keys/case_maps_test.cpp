/*
 * Checks the case folding against expectations that are written out here and not derived from the
 * library's runs. Chosen codes are folded in both directions, a second table of ranges is swept
 * pair by pair, and one alternating run is checked for codes that must not move. The sweep also
 * counts its pairs and has to arrive at 666, the size asserted for the lower-to-upper map, so a
 * row missing from the table does not go unnoticed.
 */
#include "session/keys/case_maps.h"

#include <gtest/gtest.h>

namespace vopa::keys {
namespace {

// A small letter expects itself as `lower`, a capital expects itself as `upper`, and a code
// without case has the same value in all three fields.
struct CaseCase {
    uint32_t code;
    uint32_t lower;
    uint32_t upper;
};

class CaseMapsTest : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CaseMapsTest, FoldsBothWays) {
    const CaseCase& c = GetParam();
    // The code is printed in hex on failure, the way the tables write it.
    EXPECT_EQ(KeysymToLower(c.code), c.lower) << std::hex << c.code;
    EXPECT_EQ(KeysymToUpper(c.code), c.upper) << std::hex << c.code;
}

// The last two codes test the edges of the search: 0 lies before the first key of both maps, and
// 0xFFFFFFFF lies past the last, where the search returns the end.
INSTANTIATE_TEST_SUITE_P(Codes, CaseMapsTest,
                         ::testing::Values(CaseCase{0x41, 0x61, 0x41}, CaseCase{0x61, 0x61, 0x41},
                                           // Dotless i goes up to I, and I comes back to the dotted i.
                                           CaseCase{0x131, 0x131, 0x49}, CaseCase{0x69, 0x69, 0x49},
                                           CaseCase{0x49, 0x69, 0x49}, CaseCase{0x130, 0x69, 0x130},
                                           // Title-case digraphs only go down.
                                           CaseCase{0x1C5, 0x1C6, 0x1C5}, CaseCase{0x1C6, 0x1C6, 0x1C4},
                                           CaseCase{0x1C4, 0x1C6, 0x1C4}, CaseCase{0x1C8, 0x1C9, 0x1C8},
                                           CaseCase{0x10D0, 0x10D0, 0x10A0}, CaseCase{0x258, 0x258, 0x18E},
                                           CaseCase{0xFF, 0xFF, 0x178}, CaseCase{0x178, 0xFF, 0x178},
                                           // Codes that are no characters stay as they are.
                                           CaseCase{0x200FFE1, 0x200FFE1, 0x200FFE1},
                                           CaseCase{0x200FF0D, 0x200FF0D, 0x200FF0D}, CaseCase{0x31, 0x31, 0x31},
                                           CaseCase{0, 0, 0}, CaseCase{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));

// Each range of the case tables as (first lower, first upper, count, step),
// written apart from the library's own runs.
struct Range {
    // Both sides advance by the same step, so pair n is lower + n * step and upper + n * step. The
    // row 0x101, 0x100, 24, 2 therefore ends at 0x12F and 0x12E.
    uint32_t lower;
    uint32_t upper;
    // A number of pairs, not a last code: 26 from 0x61 reaches 0x7A.
    uint32_t count;
    uint32_t step;
};

// Dotless i has no row, because the sweep expects each pair to map both ways and 0x49 comes down
// to 0x69, not to 0x131.
constexpr Range kRanges[] = {
    {0x61, 0x41, 26, 1},     {0xE0, 0xC0, 23, 1},     {0xF8, 0xD8, 7, 1},      {0xFF, 0x178, 1, 1},
    {0x101, 0x100, 24, 2},   {0x133, 0x132, 3, 2},    {0x13A, 0x139, 8, 2},    {0x14B, 0x14A, 23, 2},
    {0x17A, 0x179, 3, 2},    {0x183, 0x182, 2, 2},    {0x188, 0x187, 1, 1},    {0x18C, 0x18B, 1, 1},
    {0x192, 0x191, 1, 1},    {0x199, 0x198, 1, 1},    {0x1A1, 0x1A0, 3, 2},    {0x1A8, 0x1A7, 1, 1},
    {0x1AD, 0x1AC, 1, 1},    {0x1B0, 0x1AF, 1, 1},    {0x1B4, 0x1B3, 2, 2},    {0x1B9, 0x1B8, 1, 1},
    {0x1BD, 0x1BC, 1, 1},    {0x1C6, 0x1C4, 1, 1},    {0x1C9, 0x1C7, 1, 1},    {0x1CC, 0x1CA, 1, 1},
    {0x1CE, 0x1CD, 8, 2},    {0x1DF, 0x1DE, 9, 2},    {0x1F3, 0x1F1, 1, 1},    {0x1F5, 0x1F4, 1, 1},
    {0x1FB, 0x1FA, 15, 2},   {0x253, 0x181, 1, 1},    {0x254, 0x186, 1, 1},    {0x257, 0x18A, 1, 1},
    {0x258, 0x18E, 1, 1},    {0x259, 0x18F, 1, 1},    {0x25B, 0x190, 1, 1},    {0x260, 0x193, 1, 1},
    {0x263, 0x194, 1, 1},    {0x268, 0x197, 1, 1},    {0x269, 0x196, 1, 1},    {0x26F, 0x19C, 1, 1},
    {0x272, 0x19D, 1, 1},    {0x275, 0x19F, 1, 1},    {0x283, 0x1A9, 1, 1},    {0x288, 0x1AE, 1, 1},
    {0x28A, 0x1B1, 1, 1},    {0x28B, 0x1B2, 1, 1},    {0x292, 0x1B7, 1, 1},    {0x3AC, 0x386, 1, 1},
    {0x3AD, 0x388, 3, 1},    {0x3B1, 0x391, 17, 1},   {0x3C3, 0x3A3, 9, 1},    {0x3CC, 0x38C, 1, 1},
    {0x3CD, 0x38E, 2, 1},    {0x3E3, 0x3E2, 7, 2},    {0x430, 0x410, 32, 1},   {0x451, 0x401, 12, 1},
    {0x45E, 0x40E, 2, 1},    {0x461, 0x460, 17, 2},   {0x491, 0x490, 24, 2},   {0x4C2, 0x4C1, 2, 2},
    {0x4C8, 0x4C7, 1, 1},    {0x4CC, 0x4CB, 1, 1},    {0x4D1, 0x4D0, 14, 2},   {0x4EF, 0x4EE, 4, 2},
    {0x4F9, 0x4F8, 1, 1},    {0x561, 0x531, 38, 1},   {0x10D0, 0x10A0, 38, 1}, {0x1E01, 0x1E00, 75, 2},
    {0x1EA1, 0x1EA0, 45, 2}, {0x1F00, 0x1F08, 8, 1},  {0x1F10, 0x1F18, 6, 1},  {0x1F20, 0x1F28, 8, 1},
    {0x1F30, 0x1F38, 8, 1},  {0x1F40, 0x1F48, 6, 1},  {0x1F51, 0x1F59, 4, 2},  {0x1F60, 0x1F68, 8, 1},
    {0x1F80, 0x1F88, 8, 1},  {0x1F90, 0x1F98, 8, 1},  {0x1FA0, 0x1FA8, 8, 1},  {0x1FB0, 0x1FB8, 2, 1},
    {0x1FD0, 0x1FD8, 2, 1},  {0x1FE0, 0x1FE8, 2, 1},  {0x24D0, 0x24B6, 26, 1}, {0xFF41, 0xFF21, 26, 1},
};

TEST(CaseMapsSweepTest, EveryListedPairMapsBothWays) {
    uint32_t pairs = 1;  // dotless i, checked above
    for (const Range& range : kRanges) {
        for (uint32_t n = 0; n < range.count; ++n) {
            const uint32_t lower = range.lower + n * range.step;
            const uint32_t upper = range.upper + n * range.step;
            EXPECT_EQ(KeysymToUpper(lower), upper) << std::hex << lower;
            // Holds for each row only because no two rows share a capital; a shared one could come
            // back to just one of its small letters.
            EXPECT_EQ(KeysymToLower(upper), lower) << std::hex << upper;
            ++pairs;
        }
    }
    // Guards the table above: with a row lost or a count too small, the loop would check fewer
    // pairs and still pass.
    EXPECT_EQ(pairs, 666u);
}

// With a step of 1 in place of 2, the run from 0x101 would also take in 0x102 as a small letter
// and send it to 0x101. Turned round, that pair would send 0x101 to 0x102, so each direction gets
// its own loop.
TEST(CaseMapsSweepTest, CodesBetweenEveryOtherRunStayAsTheyAre) {
    // In an every-other run the capitals sit between the small letters.
    for (uint32_t upper = 0x100; upper <= 0x12E; upper += 2) EXPECT_EQ(KeysymToUpper(upper), upper) << std::hex << upper;
    // Stops at 0x12F, where the run ends; the next odd code, 0x131, is dotless i.
    for (uint32_t lower = 0x101; lower <= 0x12F; lower += 2) EXPECT_EQ(KeysymToLower(lower), lower) << std::hex << lower;
}

}  // namespace
}  // namespace vopa::keys
