/*
 * Checks which libyuv set each pair of matrix and range selects, comparing addresses rather than
 * contents.
 */
#include "media/yuv_constants.h"

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include "media/color_space.h"

namespace vopa {
namespace {

TEST(YuvConstantsTest, TheMatrixChoosesTheSetAndOnlyLimitedRangeTakesTheLimitedOne) {
    // Codes 9 and 10 must both reach the BT.2020 sets, while 0, 2 and 6 fall back to BT.601.
    // kInvalid and kDerived stand for ranges that are not limited and must select the full-range
    // set.
    const struct {
        int32_t matrix;
        int32_t range;
        const libyuv::YuvConstants* constants;
    } cases[] = {
        {1, color_range::kFull, &libyuv::kYuvF709Constants},    {1, color_range::kLimited, &libyuv::kYuvH709Constants},
        {9, color_range::kFull, &libyuv::kYuvV2020Constants},   {10, color_range::kLimited, &libyuv::kYuv2020Constants},
        {6, color_range::kFull, &libyuv::kYuvJPEGConstants},    {6, color_range::kLimited, &libyuv::kYuvI601Constants},
        {0, color_range::kLimited, &libyuv::kYuvI601Constants}, {2, color_range::kInvalid, &libyuv::kYuvJPEGConstants},
        {6, color_range::kDerived, &libyuv::kYuvJPEGConstants}, {1, color_range::kInvalid, &libyuv::kYuvF709Constants},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(YuvConstantsForMatrix(c.matrix, c.range), c.constants) << c.matrix << " " << c.range;
    }
}

}  // namespace
}  // namespace vopa
