/*
 * Paints single tiles into an off-screen image and checks chosen pixels, which pins the
 * thumbnail's place, its caption, its border and the fallback without showing a window. The
 * fixture holds a one-row model, the delegate and a `frame`; its handler answers the delegate's
 * synchronous request with that frame, so a test sets `frame` first and paints afterwards. The
 * tests of DrawScreenshot skip the painting and compare its scaled image with a reference made by
 * converting the whole frame to 32-bit first. Fonts, palettes and a list view are used, so a
 * QApplication has to exist before the tests run.
 */
#include "ui/shell/contact_list_view_item_delegate.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <functional>

#include "media/allocated_memory_backed_frame.h"
#include "media/testing/plane_samples.h"
#include "ui/shell/tile_geometry.h"

namespace vopa {
namespace {

// Opaque, because a pixel read from a Format_RGB32 image has alpha 0xff; that lets the tests
// compare pixels with plain equality.
constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// A frame of four coloured quadrants: red, green / blue, white.
BitmapBuffer FourColourFrame(int width, int height) {
    auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {width, height}, {});
    // Halves round down and the right and lower quadrants take the rest, so an odd size leaves no
    // gap: a width of 5 splits into 2 and 3.
    const int halfW = width / 2, halfH = height / 2;
    // The bytes go in as blue, green, red, alpha, which is how a little-endian Format_RGB32 image
    // lays out a pixel.
    const auto fill = [&](int x, int y, int w, int h, QRgb c) {
        testing::FillRect(*storage, {x, y, w, h},
                          {{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 255}});
    };
    fill(0, 0, halfW, halfH, kRed);
    fill(halfW, 0, width - halfW, halfH, kGreen);
    fill(0, halfH, halfW, height - halfH, kBlue);
    fill(halfW, halfH, width - halfW, height - halfH, kWhite);
    return BitmapBuffer(storage);
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive: with 3, 252 matches
// 255 and 251 does not.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class DelegateTest : public ::testing::Test {
protected:
    // The handler reads `frame` when a paint asks for it, not when it is connected, so a test may
    // set the frame after construction.
    DelegateTest() {
        model.appendRow(new QStandardItem("Office"));
        delegate.ScreenshotRequested.connect([this](ContactListViewItemDelegate::TileRequest& request) {
            ++requests;
            request.frame = frame;
        });
    }

    // Fills by hand what a view would normally supply. The font must stay the application's, as
    // tests work out the caption's place from that font's height.
    QStyleOptionViewItem Option(const QRect& cell) {
        QStyleOptionViewItem option;
        option.rect = cell;
        option.state = QStyle::State_Enabled;
        option.font = QApplication::font();
        option.fontMetrics = QFontMetrics(option.font);
        option.palette = QApplication::palette();
        option.decorationSize = {32, 32};
        return option;
    }
    // The image spans from the origin to the cell's far edge, so a cell that starts elsewhere fits
    // too: 150 x 100 at (10, 20) needs 160 x 120. The fill is needed because a new QImage holds
    // undefined pixels.
    QImage Paint(const QStyledItemDelegate& painter, const QStyleOptionViewItem& option) {
        QImage image(option.rect.size() + QSize(option.rect.x(), option.rect.y()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(&p, option, model.index(0, 0));
        return image;
    }

    QStandardItemModel model;
    ContactListViewItemDelegate delegate;
    BitmapBuffer frame;
    int requests = 0;
};

TEST_F(DelegateTest, WithoutAFrameTheCellIsTheStyledDelegates) {
    const QStyleOptionViewItem option = Option({0, 0, 150, 120});
    QStyledItemDelegate styled;
    EXPECT_EQ(Paint(delegate, option), Paint(styled, option));
    // The delegate asks even though the answer is empty; the empty answer is what leads it to the
    // styled drawing.
    EXPECT_EQ(requests, 1);
}

// The tile is 90 rows high and the picture 78, which leaves 12 rows: 6 black ones above, rows 5 to
// 10, and 6 below. Rows 25 and 60 therefore fall in the picture's upper and lower halves, 11 to 49
// and 50 to 88.
TEST_F(DelegateTest, AFrameIsDrawnLetterboxedInARoundedTileWithACaption) {
    frame = FourColourFrame(1920, 1080);
    const QRect cell(0, 0, 150, 100);
    const QImage image = Paint(delegate, Option(cell));
    // Tile 5..144 x 5..94; picture 140 x 78 from row 11.
    EXPECT_EQ(image.pixel(40, 25), kRed);
    EXPECT_EQ(image.pixel(110, 25), kGreen);
    EXPECT_EQ(image.pixel(40, 60), kBlue);
    // First, middle and last row of the upper black band, at a column far from the rounded
    // corners.
    for (int y : {5, 8, 10}) EXPECT_EQ(image.pixel(75, y), 0xff000000) << y;
    // The caption's dark blend over the white quadrant, left of the text.
    const QRect caption = tile_geometry::CaptionArea(tile_geometry::TileRect(cell), QFontMetrics(QApplication::font()).height());
    const int captionY = caption.center().y();
    QRgb blended = 0;
    // Walks right from the caption's middle, where the white quadrant lies beneath, to the first
    // mid-grey pixel. Zero can stand for "not found" because a pixel of this image has alpha 0xff
    // and is thus not zero.
    for (int x = caption.center().x(); x < caption.right() && blended == 0; ++x) {
        const QRgb pixel = image.pixel(x, captionY);
        if (qRed(pixel) > 60 && qRed(pixel) < 140 && qRed(pixel) == qGreen(pixel)) blended = pixel;
    }
    EXPECT_NE(blended, 0u) << "no dark blend over the white quadrant";
    // White text inside the caption.
    int textPixels = 0;
    // Exact white counts glyph pixels that are fully covered; the blended edges of the letters are
    // left out.
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) textPixels += image.pixel(x, y) == kWhite;
    }
    EXPECT_GT(textPixels, 5);
    // The tile's corner lies outside the rounded clip: the panel shows.
    EXPECT_EQ(image.pixel(5, 5), image.pixel(2, 2));
}

TEST_F(DelegateTest, ASelectedTileKeepsTheSelectionColourInItsBorder) {
    frame = FourColourFrame(1920, 1080);
    // The icon view's own selection style.
    QListView view;
    view.setStyleSheet("QListView::item:selected { background: rgb(219, 219, 219); }");
    QStyleOptionViewItem option = Option({0, 0, 150, 100});
    // The styled drawing takes its style from the option's widget, so without the view its style
    // sheet would have no effect.
    option.widget = &view;
    option.state |= QStyle::State_Selected;
    const QImage image = Paint(delegate, option);
    // The middle of each border: the tile covers 5 to 144 by 5 to 94, so 2, 147 and 97 lie in the
    // margin around it.
    for (const QPoint& at : {QPoint(2, 50), QPoint(147, 50), QPoint(75, 2), QPoint(75, 97)}) {
        EXPECT_EQ(image.pixel(at), qRgb(219, 219, 219)) << at.x() << "," << at.y();
    }
    // The selection colour must not tint the picture itself.
    EXPECT_EQ(image.pixel(40, 25), kRed);
}

TEST_F(DelegateTest, ALongNameWrapsInsideTheCaption) {
    model.item(0)->setText("A computer with a really long name that wraps onto more lines than two");
    // An all-black frame: the white text is the only white there is.
    frame = BitmapBuffer(AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {160, 90}, {}));
    testing::Fill(*frame.storage(), {{0, 0, 0, 255}});
    const QRect cell(0, 0, 150, 100);
    const QImage image = Paint(delegate, Option(cell));
    const QRect caption = tile_geometry::CaptionArea(tile_geometry::TileRect(cell), QFontMetrics(QApplication::font()).height());
    // Splits the caption into two halves that must both hold text, while `outside` catches text
    // that spills over the caption's edge.
    const int middle = caption.top() + caption.height() / 2;
    int upper = 0, lower = 0, outside = 0;
    // The tile without its rounded corners, where the white panel shows.
    const QRect tile = tile_geometry::TileRect(cell).adjusted(5, 0, -5, 0);
    for (int y = tile.top(); y <= tile.bottom(); ++y) {
        for (int x = tile.left(); x <= tile.right(); ++x) {
            if (image.pixel(x, y) != kWhite) continue;
            if (!caption.contains(x, y)) ++outside;
            else if (y < middle) ++upper;
            else ++lower;
        }
    }
    EXPECT_GT(upper, 0);
    EXPECT_GT(lower, 0);
    EXPECT_EQ(outside, 0);
}

// The target size is valid, so the null image can come from the absent storage alone.
TEST_F(DelegateTest, AFrameWithoutStorageGivesANullImage) {
    EXPECT_TRUE(ContactListViewItemDelegate::DrawScreenshot(BitmapBuffer(), {150, 100}).isNull());
}

// The quadrants run top left, top right, bottom left, bottom right, as the test fills them.
struct FormatCase {
    PixelFormat format;
    // Quadrant samples, one per plane.
    testing::PlaneSamples quadrants[4];
};

// The frame converted whole, then sampled at the target's pixel centres.
QRgb ReferenceAt(const BitmapBuffer& frame, int x, int y, const QSize& target) {
    const Size size = frame.storage()->GetSize();
    auto whole = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, size, {});
    // `converted` works on the storage of `whole`, so the conversion is read back through `whole`
    // below.
    BitmapBuffer converted(whole);
    converted.CopyFrom(frame);
    // Integer scaling back to the frame: with 1920 columns and a target of 150, x = 37 gives 473,
    // in the left half, and x = 112 gives 1433, in the right.
    const int sx = x * size.width / target.width();
    const int sy = y * size.height / target.height();
    // The image wraps the frame's memory without a copy, so `whole` must outlive it, and the
    // stride is passed because rows may be padded.
    const QImage image(whole->GetARGB8()->Data(), size.width, size.height, static_cast<int>(whole->GetARGB8()->Stride()),
                       QImage::Format_RGB32);
    return image.pixel(sx, sy);
}

TEST(DrawScreenshotTest, EachFormatGivesTheColoursOfTheConvertedFrame) {
    using testing::Word;
    // The same red, green, blue and white in each format. The 10-bit samples are the 8-bit ones
    // times four: 82, 90, 240 become 328, 360, 960.
    const FormatCase cases[] = {
        {PixelFormat::k32BitRGBA,
         {{{0, 0, 255, 255}}, {{0, 255, 0, 255}}, {{255, 0, 0, 255}}, {{255, 255, 255, 255}}}},
        {PixelFormat::kI420, {{{82}, {90}, {240}}, {{145}, {54}, {34}}, {{41}, {240}, {110}}, {{235}, {128}, {128}}}},
        {PixelFormat::kI444, {{{82}, {90}, {240}}, {{145}, {54}, {34}}, {{41}, {240}, {110}}, {{235}, {128}, {128}}}},
        {PixelFormat::kI42010bit,
         {{Word(328), Word(360), Word(960)},
          {Word(580), Word(216), Word(136)},
          {Word(164), Word(960), Word(440)},
          {Word(940), Word(512), Word(512)}}},
    };
    const QSize target(150, 84);
    for (const FormatCase& c : cases) {
        auto storage = AllocatedMemoryBackedFrame::Create(c.format, {1920, 1080}, {});
        testing::FillRect(*storage, {0, 0, 960, 540}, c.quadrants[0]);
        testing::FillRect(*storage, {960, 0, 960, 540}, c.quadrants[1]);
        testing::FillRect(*storage, {0, 540, 960, 540}, c.quadrants[2]);
        testing::FillRect(*storage, {960, 540, 960, 540}, c.quadrants[3]);
        const BitmapBuffer frame(storage);
        const QImage image = ContactListViewItemDelegate::DrawScreenshot(frame, target);
        // Stops here on a wrong size, since the points read below could then lie outside the
        // image.
        ASSERT_EQ(image.size(), target);
        // The middles of the four quadrants, away from the edges where scaling mixes neighbours.
        // The tolerance of 3 covers the rounding that differs between scaling first and converting
        // first.
        for (const QPoint& at : {QPoint(37, 21), QPoint(112, 21), QPoint(37, 63), QPoint(112, 63)}) {
            const QRgb expected = ReferenceAt(frame, at.x(), at.y(), target);
            EXPECT_TRUE(Near(image.pixel(at), expected, 3))
                << static_cast<int>(c.format) << " at " << at.x() << "," << at.y() << ": " << std::hex
                << image.pixel(at) << " vs " << expected;
        }
    }
}

}  // namespace
}  // namespace vopa
