/*
 * Paints a real renderer widget and reads its pixels back, both through QWidget::grab and from the
 * screen. The standard picture has four solid quadrants, so a wrong source rectangle, a swapped
 * channel or unwanted blending shows up as a wrong or an extra colour. Other tests watch the
 * reference count of the storage to see who holds a frame, and check that the point mapping uses
 * the widget's own size and position. The screen tests need a platform that exposes windows and
 * lets them be grabbed.
 */
#include "ui/display/render/software_renderer.h"

#include <QApplication>
#include <QGridLayout>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "base/logging/log_component.h"
#include "base/testing/capture_sink.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/testing/plane_samples.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

// Blue, green, red, alpha: the bytes of one 32-bit pixel.
const testing::PlaneSamples kRed{{0, 0, 255, 255}};
const testing::PlaneSamples kGreen{{0, 255, 0, 255}};
const testing::PlaneSamples kBlue{{255, 0, 0, 255}};
const testing::PlaneSamples kWhite{{255, 255, 255, 255}};

constexpr QSize kFrameSize(320, 240);

// A frame whose quadrants are red, green (top), blue and white (bottom).
BitmapBuffer FourColourFrame() {
    auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA,
                                                      {kFrameSize.width(), kFrameSize.height()}, {});
    // Each quadrant is 160 by 120, and a frame width of 320 lets the halving test map pixels two
    // to one.
    const int w = kFrameSize.width() / 2;
    const int h = kFrameSize.height() / 2;
    testing::FillRect(*storage, {0, 0, w, h}, kRed);
    testing::FillRect(*storage, {w, 0, w, h}, kGreen);
    testing::FillRect(*storage, {0, h, w, h}, kBlue);
    testing::FillRect(*storage, {w, h, w, h}, kWhite);
    return BitmapBuffer(storage);
}

QRectF WholeFrame() { return QRectF(QPointF(0, 0), QSizeF(kFrameSize)); }

// The colour at the centre of each quadrant of `picture`.
struct Quadrants {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

// Sampling at a quarter and three quarters stays far from the borders, where scaling may blend: at
// 320 by 240 the points are x = 80 and 240, y = 60 and 180. The positions follow the picture's
// size, so the same helper serves any scale.
Quadrants CentresOf(const QImage& picture) {
    const int x1 = picture.width() / 4, x2 = picture.width() * 3 / 4;
    const int y1 = picture.height() / 4, y2 = picture.height() * 3 / 4;
    return {picture.pixelColor(x1, y1), picture.pixelColor(x2, y1), picture.pixelColor(x1, y2),
            picture.pixelColor(x2, y2)};
}

class SoftwareRendererTest : public ::testing::Test {
protected:
    SoftwareRendererTest() {
        logger_->SetSinks({sink_});
        // Same size as the frame, so tests that do not resize draw the whole frame at 1:1.
        renderer_.resize(kFrameSize);
    }

    // What the shown window puts on the screen.
    QImage Screenshot() {
        renderer_.show();
        renderer_.raise();
        // Before the window is exposed the screen may not show it yet, and the grab would read
        // something else.
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return renderer_.windowHandle()->isExposed(); }));
        // Handles events still queued after the exposure, such as a pending paint.
        QCoreApplication::processEvents();
        return renderer_.screen()->grabWindow(renderer_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Renders the widget into a pixmap through paintEvent, so it works without showing the window.
    // The conversion gives both kinds of picture one format, which lets them share the same
    // checks.
    QImage Grab() { return renderer_.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Declaration order matters: log_ comes from logger_, and renderer_ is built from log_.
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("rdc", {{"session", "7"}});
    SoftwareRenderer renderer_{log_};
};

TEST_F(SoftwareRendererTest, IsABitmapRendererWidgetWithAnEmptyGrid) {
    // With two base classes the BitmapRenderer part lies at another address than the QWidget part.
    // The cast on the right makes the compiler adjust the pointer, so the test shows that the
    // meta-object does the same.
    EXPECT_EQ(renderer_.qt_metacast("BitmapRenderer"), static_cast<BitmapRenderer*>(&renderer_));
    // Starts from a plain QObject, as a caller that knows nothing of the concrete class would, and
    // relies on the Q_INTERFACES entry.
    EXPECT_EQ(qobject_cast<BitmapRenderer*>(static_cast<QObject*>(&renderer_)), &renderer_);
    EXPECT_EQ(renderer_.GetWidget(), &renderer_);
    const auto* grid = qobject_cast<QGridLayout*>(renderer_.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 0);
    EXPECT_EQ(renderer_.parentWidget(), nullptr);
}

TEST_F(SoftwareRendererTest, IsBlackBeforeTheFirstFrame) {
    for (const QImage& picture : {Grab(), Screenshot()}) {
        EXPECT_EQ(picture.size(), kFrameSize);
        // One colour over the whole picture means that no part was left unpainted; the next check
        // says which colour.
        EXPECT_EQ(testing::DistinctColours(picture), 1);
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::black));
    }
}

TEST_F(SoftwareRendererTest, FillsTheWidgetWithTheFrameAtOneToOne) {
    renderer_.SetBitmap(FourColourFrame(), WholeFrame());
    for (const QImage& picture : {Grab(), Screenshot()}) {
        ASSERT_EQ(picture.size(), kFrameSize);
        const Quadrants centres = CentresOf(picture);
        EXPECT_EQ(centres.topLeft, QColor(Qt::red));
        EXPECT_EQ(centres.topRight, QColor(Qt::green));
        EXPECT_EQ(centres.bottomLeft, QColor(Qt::blue));
        EXPECT_EQ(centres.bottomRight, QColor(Qt::white));
        // Exactly four colours also proves that nothing was blended, as the 1:1 ratio leaves
        // smoothing off.
        EXPECT_EQ(testing::DistinctColours(picture), 4);
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(picture.pixelColor(kFrameSize.width() - 1, kFrameSize.height() - 1), QColor(Qt::white));
    }
}

TEST_F(SoftwareRendererTest, ShowsOnlyTheSourceRectangle) {
    // The right half of the frame, green above white. Its 160 pixels are stretched over 320, a
    // ratio of 0.5, so smoothing is on.
    renderer_.SetBitmap(FourColourFrame(), QRectF(kFrameSize.width() / 2, 0, kFrameSize.width() / 2,
                                                  kFrameSize.height()));
    for (const QImage& picture : {Grab(), Screenshot()}) {
        const Quadrants centres = CentresOf(picture);
        EXPECT_EQ(centres.topLeft, QColor(Qt::green));
        EXPECT_EQ(centres.topRight, QColor(Qt::green));
        EXPECT_EQ(centres.bottomLeft, QColor(Qt::white));
        EXPECT_EQ(centres.bottomRight, QColor(Qt::white));
        // Stretched and smoothed, the border mixes only green and white.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                // Any mix of green and white keeps green at 255 with red and blue equal. Colour
                // leaking in from the red or blue quadrant beside the source would pull green
                // below 255.
                ASSERT_TRUE(colour.green() == 255 && colour.red() == colour.blue()) << x << "," << y;
            }
        }
    }
}

TEST_F(SoftwareRendererTest, AHalvingKeepsTheColoursUnblended) {
    // 320 frame pixels over 160 is a ratio of exactly 2, so smoothing stays off and no fifth
    // colour may appear.
    renderer_.resize(kFrameSize / 2);
    renderer_.SetBitmap(FourColourFrame(), WholeFrame());
    for (const QImage& picture : {Grab(), Screenshot()}) {
        ASSERT_EQ(picture.size(), kFrameSize / 2);
        EXPECT_EQ(testing::DistinctColours(picture), 4);
        // Each border falls between two pixels, give or take one.
        const int middleX = picture.width() / 2, middleY = picture.height() / 2;
        // The middle is (80, 60), so the samples at 78 and 81 across, and 58 and 61 down, leave
        // the two pixels at each border unchecked.
        EXPECT_EQ(picture.pixelColor(middleX - 2, middleY - 2), QColor(Qt::red));
        EXPECT_EQ(picture.pixelColor(middleX + 1, middleY - 2), QColor(Qt::green));
        EXPECT_EQ(picture.pixelColor(middleX - 2, middleY + 1), QColor(Qt::blue));
        EXPECT_EQ(picture.pixelColor(middleX + 1, middleY + 1), QColor(Qt::white));
    }
}

TEST_F(SoftwareRendererTest, DrawsTheStorageInPlaceAndHoldsItUntilTheNextFrame) {
    BitmapBuffer frame = FourColourFrame();
    const std::shared_ptr<BitmapStorageInterface> storage = frame.storage();
    // Drops the frame's own reference, so that the count taken next is the baseline without any
    // frame.
    frame.SetStorage(nullptr);
    const long unheld = storage.use_count();
    renderer_.SetBitmap(BitmapBuffer(storage), WholeFrame());
    // The temporary buffer is gone by now, so the one extra reference is the renderer's.
    EXPECT_EQ(storage.use_count(), unheld + 1);
    EXPECT_EQ(Grab().pixelColor(0, 0), QColor(Qt::red));

    // Changes a pixel without another SetBitmap. Blue in the next grab shows that the renderer
    // kept no copy of the pixels.
    testing::FillRect(*storage, {0, 0, 1, 1}, kBlue);
    EXPECT_EQ(Grab().pixelColor(0, 0), QColor(Qt::blue));

    renderer_.SetBitmap(FourColourFrame(), WholeFrame());
    // Replacing the frame releases the old storage at once, without waiting for a paint.
    EXPECT_EQ(storage.use_count(), unheld);
}

TEST_F(SoftwareRendererTest, DrawsNothingOfAStorageWithoutA32BitView) {
    renderer_.SetBitmap(FourColourFrame(), WholeFrame());
    // Taken first, as the later screenshot is compared with this one pixel for pixel.
    const QImage shown = Screenshot();
    // A planar storage offers no 32-bit view, so paintEvent returns before drawing. Full luma with
    // neutral chroma would show as white if it were drawn after all.
    auto planar = AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, {kFrameSize.width(), kFrameSize.height()}, {});
    testing::Fill(*planar, {{255}, {128}, {128}});
    renderer_.SetBitmap(BitmapBuffer(planar), WholeFrame());
    // Paints immediately, whereas the update() in SetBitmap only schedules a paint.
    renderer_.repaint();
    EXPECT_EQ(Screenshot(), shown) << "what was shown stays";
    EXPECT_TRUE(sink_->entries().empty());
}

TEST_F(SoftwareRendererTest, MapsThroughItsOwnSizeAndPosition) {
    renderer_.resize(1000, 500);
    renderer_.move(0, 0);
    renderer_.show();
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return renderer_.windowHandle()->isExposed(); }));
    // The source is larger than the 320 by 240 frame; the mapping reads only the source rectangle
    // and the widget size, never the frame.
    renderer_.SetBitmap(FourColourFrame(), QRectF(0, 0, 2000, 1000));
    const QPointF origin = renderer_.mapToGlobal(QPoint(0, 0));
    // 500.4 rounds to the whole pixel 500, and 2000 / 1000 doubles it to 1000; without the
    // rounding x would be 1000.8.
    const QPointF remote = renderer_.MapToRemote(origin + QPointF(500.4, 250));
    EXPECT_DOUBLE_EQ(remote.x(), 1000);
    EXPECT_DOUBLE_EQ(remote.y(), 500);
    const QPointF back = renderer_.MapFromRemote({1000, 500});
    EXPECT_DOUBLE_EQ(back.x(), 500);
    EXPECT_DOUBLE_EQ(back.y(), 250);
}

}  // namespace
}  // namespace vopa
