/*
 * Checks the real embedded font through the shared instance: that it loads, that it paints in the
 * requested colour and that a button is set up with it.
 */
#include "ui/icons/icon_font.h"

#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

TEST(IconFontTest, TheEmbeddedFontLoads) {
    EXPECT_TRUE(QFile::exists(":/fonts/fontawesome-4.7.0.ttf"));
    ASSERT_TRUE(IconFont::Instance().loaded());
    EXPECT_EQ(IconFont::Instance().family(), "FontAwesome");
}

TEST(IconFontTest, TheFilledCircleDrawsPixelsOfItsColour) {
    // At 0.7 of 64 pixels the disc covers the centre but stays clear of the corners, so one pixel
    // proves the colour and another the transparent background.
    const QImage image = IconFont::Instance().Glyph(u'\uf111', {64, 64}, QColor(131, 231, 91), 0.7).toImage();
    EXPECT_GT(testing::DistinctColours(image), 1);
    EXPECT_EQ(image.pixelColor(32, 32), QColor(131, 231, 91));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(IconFontTest, AGlyphButtonShowsTheGlyphAtTwelvePixels) {
    QPushButton button;
    SetIconFontGlyph(&button, u'\uf00b', "List View");
    EXPECT_EQ(button.text(), QString(QChar(0xf00b)));
    EXPECT_EQ(button.font().family(), "FontAwesome");
    EXPECT_EQ(button.font().pixelSize(), 12);
    EXPECT_EQ(button.toolTip(), "List View");
}

}  // namespace
}  // namespace vopa
