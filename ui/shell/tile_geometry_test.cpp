/*
 * Checks the tile arithmetic with small worked rectangles, including odd sides and the exact point
 * where the caption stops fitting.
 */
#include "ui/shell/tile_geometry.h"

#include <gtest/gtest.h>

namespace vopa::tile_geometry {
namespace {

TEST(TileGeometryTest, TheTileIsFiveInsideTheCell) {
    EXPECT_EQ(TileRect({10, 20, 150, 100}), QRect(15, 25, 140, 90));
}

TEST(TileGeometryTest, FramesFitWithTheirAspectRoundedUpToEvenSides) {
    struct Case {
        QSize frame;
        QSize tile;
        QSize target;
    };
    // Fitting drops the fraction before rounding up: 1080 * 140 / 1920 is 78.75, so 78, while 900
    // * 141 / 1600 gives 79 and then 80.
    const Case cases[] = {
        {{1920, 1080}, {140, 90}, {140, 78}},
        {{1600, 900}, {141, 90}, {142, 80}},
        {{1, 1}, {140, 90}, {90, 90}},
        {{1080, 1920}, {140, 90}, {50, 90}},
    };
    for (const Case& c : cases) EXPECT_EQ(TargetSize(c.frame, c.tile), c.target) << c.frame.width();
}

TEST(TileGeometryTest, TheLetterboxSplitsEvenly) {
    const QRect tile(5, 5, 140, 90);
    EXPECT_EQ(CentredIn({140, 78}, tile), QRect(5, 11, 140, 78));
    // The picture is one pixel wider than the area; -1 / 2 is 0 in integer division, so x stays at
    // 5.
    EXPECT_EQ(CentredIn({142, 80}, QRect(5, 5, 141, 90)), QRect(5, 10, 142, 80));
}

TEST(TileGeometryTest, TheCaptionTakesTwoLinesAtTheBottomOrTheWholeTile) {
    const QRect tile(5, 5, 140, 90);
    EXPECT_EQ(CaptionArea(tile, 15), QRect(QPoint(5, 94 - 30), QPoint(144, 93)));
    // Two lines of 45 equal the height of 90, which already counts as not fitting.
    EXPECT_EQ(CaptionArea(tile, 45), tile);
    EXPECT_EQ(CaptionArea(tile, 60), tile);
}

}  // namespace
}  // namespace vopa::tile_geometry
