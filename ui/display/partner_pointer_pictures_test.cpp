#include <QImage>

#include <gtest/gtest.h>

// The pictures live in the display library; a test names them to link them in.
static void InitPartnerPointerPictures() { Q_INIT_RESOURCE(partner_pointer); }

namespace vopa {
namespace {

bool IsTransparent(QRgb pixel) { return qAlpha(pixel) == 0; }

// A partner's pointer is drawn from two pictures: the body as it is, and the
// outline coloured where it is exactly opaque white. Neither may hold other
// pixels, and the outline must close around the body.
class PartnerPointerPicturesTest : public ::testing::Test {
protected:
    PartnerPointerPicturesTest() { InitPartnerPointerPictures(); }

    const QImage body_ = QImage(":/res/pointer-body.png").convertToFormat(QImage::Format_ARGB32);
    const QImage outline_ = QImage(":/res/pointer-outline.png").convertToFormat(QImage::Format_ARGB32);
};

TEST_F(PartnerPointerPicturesTest, BodyAndOutlineAreOpaqueBlackAndWhiteOnTransparency) {
    ASSERT_EQ(body_.size(), QSize(634, 634));
    ASSERT_EQ(outline_.size(), QSize(634, 634));
    int bodyPixels = 0;
    int outlinePixels = 0;
    for (int y = 0; y < 634; ++y) {
        for (int x = 0; x < 634; ++x) {
            const QRgb body = body_.pixel(x, y);
            const QRgb outline = outline_.pixel(x, y);
            ASSERT_TRUE(IsTransparent(body) || body == qRgba(0, 0, 0, 255)) << x << "," << y;
            ASSERT_TRUE(IsTransparent(outline) || outline == qRgba(255, 255, 255, 255)) << x << "," << y;
            ASSERT_TRUE(IsTransparent(body) || IsTransparent(outline)) << "overlap at " << x << "," << y;
            bodyPixels += IsTransparent(body) ? 0 : 1;
            outlinePixels += IsTransparent(outline) ? 0 : 1;
        }
    }
    EXPECT_GT(bodyPixels, 634 * 634 / 10);
    EXPECT_GT(outlinePixels, 634 * 634 / 20);
}

TEST_F(PartnerPointerPicturesTest, TheTipIsTheTopLeftCornerAndTheOutlineClosesAroundTheBody) {
    EXPECT_FALSE(IsTransparent(outline_.pixel(0, 0)));
    // Leaving the body in any direction meets the outline before the edge
    // of the picture or transparency.
    for (int y = 1; y < 633; ++y) {
        for (int x = 1; x < 633; ++x) {
            if (IsTransparent(body_.pixel(x, y))) continue;
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint next = QPoint(x, y) + step;
                ASSERT_TRUE(!IsTransparent(body_.pixel(next)) || !IsTransparent(outline_.pixel(next)))
                    << "body open at " << x << "," << y;
            }
        }
    }
}

TEST_F(PartnerPointerPicturesTest, TheNotAllowedPictureLoads) {
    const QImage picture(":/res/notallowed.png");
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.hasAlphaChannel());
}

}  // namespace
}  // namespace vopa
