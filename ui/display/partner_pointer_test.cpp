/*
 * Drives a PartnerPointer with a software renderer, a manual clock and a runner that works only
 * when told to. A test makes a partner record, builds the pointer on it and sets positions in the
 * record; the change is posted to the runner, so the widget follows once MoveTo or RunFor lets the
 * runner work. Tag times, places and grabbed pixels are then read back from the widget. The shadow
 * picture is tested by itself, without a partner.
 */
#include "ui/display/partner_pointer.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <thread>

#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/allocated_memory_backed_frame.h"
#include "ui/display/render/software_renderer.h"

namespace vopa {
namespace {

using Partner = MultiPartnerControl::PartnerInfo;

// The default colour is opaque red, which the pointer turns into 255, 0, 0; the pixel test counts
// on it.
std::shared_ptr<Partner> MakePartner(const std::string& name, MultiPartnerControl::Colour colour = {1, 0, 0, 1}) {
    return std::make_shared<Partner>("p1", name, "", "", colour);
}

class PartnerPointerTest : public ::testing::Test {
protected:
    PartnerPointerTest() {
        // A picture of 200 x 100 in a renderer of 400 x 200 gives a factor of two, so a remote
        // position lands at twice its coordinates.
        auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {200, 100}, {});
        renderer_->SetBitmap(BitmapBuffer(storage), QRectF(0, 0, 200, 100));
        renderer_->resize(400, 200);
    }
    // The pointer keeps plain pointers to the renderer and the runner, both members of the
    // fixture, so it has to go before them. As a local of the test body it does.
    std::unique_ptr<PartnerPointer> Make(std::shared_ptr<Partner> partner) {
        return std::make_unique<PartnerPointer>(log_, std::move(partner), renderer_.get(), &runner_);
    }
    // Setting the position only posts the change; without RunPending the widget would stay where
    // it was.
    void MoveTo(Partner& partner, double x, double y) {
        partner.position.Set({x, y});
        runner_.RunPending();
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("rwin");
    testing::ManualClock clock_;
    // The runner is built on the clock, so the clock is declared before it.
    testing::ManualThreadRunner runner_{clock_};
    std::unique_ptr<SoftwareRenderer> renderer_ = std::make_unique<SoftwareRenderer>(log_);
};

TEST_F(PartnerPointerTest, TheNameShowsWhileThePointerMovedInTheLastThreeSeconds) {
    struct Step {
        // Counted from the step before, not from the start of the case: 2999 and then 1 make the
        // three seconds after a move.
        int afterMs;  // clock time passed before the step
        bool move;
        bool shown;
    };
    struct Case {
        const char* name;
        std::string partnerName;
        std::vector<Step> steps;
    };
    // The third case moves at 0, 2000 and 4000 ms. Each move restarts the three seconds, so the
    // tag is still up at 6999 ms and goes at 7000.
    const Case cases[] = {
        {"no name, ever", "", {{0, false, false}, {0, true, false}, {3000, false, false}, {100, true, false}}},
        {"shown, hidden, shown again", "Ann",
         {{0, false, true}, {0, true, true}, {2999, false, true}, {1, false, false}, {5000, true, true}}},
        {"moves every two seconds", "Ann",
         {{0, true, true}, {2000, true, true}, {2000, true, true}, {2000, false, true}, {999, false, true},
          {1, false, false}}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<Partner> partner = MakePartner(c.partnerName);
        const std::unique_ptr<PartnerPointer> pointer = Make(partner);
        double x = 0;
        int step = 0;
        for (const Step& s : c.steps) {
            // TimeVal takes seconds and microseconds: 2999 ms becomes 2 and 999000.
            runner_.RunFor(clock_, TimeVal(s.afterMs / 1000, (s.afterMs % 1000) * 1000));
            // The clock runs first and the move follows, so a tag that came due during the wait is
            // hidden before the move shows it again. Each move goes to a new x.
            if (s.move) MoveTo(*partner, ++x, 1);
            // The pointer itself is not shown here, so isVisible would be false throughout;
            // isHidden tells the tag's own state.
            EXPECT_EQ(!pointer->nameTag()->isHidden(), s.shown) << c.name << ", step " << step;
            ++step;
        }
    }
}

TEST_F(PartnerPointerTest, TheNameIsShownAsTypedBesideTheArrow) {
    const std::unique_ptr<PartnerPointer> pointer = Make(MakePartner("<b>x</b> <img src=/etc/passwd>"));
    QLabel* tag = pointer->nameTag();
    EXPECT_EQ(tag->textFormat(), Qt::PlainText);
    // SetName puts one space on each side of the name; the markup between them stays as it was.
    EXPECT_EQ(tag->text(), " <b>x</b> <img src=/etc/passwd> ");
    // Below and right of the 24 x 24 arrow, the widget just holding both.
    EXPECT_EQ(tag->pos(), QPoint(24, 24));
    EXPECT_EQ(pointer->size(), QSize(24 + tag->width(), 24 + tag->height()));
    // Its natural size, border included: nothing of the name is cut off.
    EXPECT_EQ(tag->size(), tag->sizeHint());
}

TEST_F(PartnerPointerTest, TheArrowIs24LogicalPixelsDrawnFromPicturesOfTwiceThat) {
    const std::unique_ptr<PartnerPointer> pointer = Make(MakePartner(""));
    for (const char* name : {"pointerIconLabel", "pointerOutlineIconLabel"}) {
        const QLabel* label = pointer->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->geometry(), QRect(0, 0, 24, 24)) << name;
        ASSERT_NE(label->pixmap(), nullptr) << name;
        // 24 logical pixels at a ratio of two make 48; the square source picture keeps its shape
        // and fills them.
        EXPECT_EQ(label->pixmap()->size(), QSize(48, 48)) << name;
        EXPECT_EQ(label->pixmap()->devicePixelRatio(), 2.0) << name;
    }
    // The outline lies over the body.
    const QList<QLabel*> labels = pointer->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Siblings are painted in the order of the child list, so the higher index ends on top.
    EXPECT_LT(labels.indexOf(pointer->findChild<QLabel*>("pointerIconLabel")),
              labels.indexOf(pointer->findChild<QLabel*>("pointerOutlineIconLabel")));
    EXPECT_TRUE(pointer->nameTag()->isHidden());
}

TEST_F(PartnerPointerTest, TheArrowsTipGoesWhereThePartnersPointerIs) {
    const std::shared_ptr<Partner> partner = MakePartner("Ann");
    const std::unique_ptr<PartnerPointer> pointer = Make(partner);
    // As a child of the renderer its pos() is in the renderer's coordinates, the ones
    // MapFromRemote answers in.
    pointer->setParent(renderer_.get());
    // Qt holds back the resize event of a widget that is not shown; the resize at the end of this
    // test needs it at once.
    renderer_->show();
    struct Case {
        double x, y;
        QPoint at;
    };
    // The picture is drawn at twice its size.
    for (const Case& c : {Case{0, 0, {0, 0}}, Case{100, 50, {200, 100}}, Case{10.3, 20.8, {21, 42}}}) {
        MoveTo(*partner, c.x, c.y);
        EXPECT_EQ(pointer->pos(), c.at) << c.x << "," << c.y;
    }
    // A changed picture size moves the arrow with it.
    renderer_->resize(200, 100);
    // No new position came: the pointer places its last one, (10.3, 20.8), again, now at a factor
    // of one, which rounds to (10, 21).
    EXPECT_EQ(pointer->pos(), QPoint(10, 21));
}

// Compares channel by channel, the slack included, and leaves alpha out, so callers check that
// themselves. A slack of 0 asks for the exact colour.
bool Near(QRgb pixel, int red, int green, int blue, int slack = 40) {
    return std::abs(qRed(pixel) - red) <= slack && std::abs(qGreen(pixel) - green) <= slack &&
           std::abs(qBlue(pixel) - blue) <= slack;
}

TEST_F(PartnerPointerTest, ARedPartnerHasARedOutlineABlackBodyAndARedTag) {
    const std::unique_ptr<PartnerPointer> pointer = Make(MakePartner("Ann"));
    // Keeps the widget's own background out of the grabbed picture, so that what is not arrow or
    // tag stays transparent.
    pointer->setAttribute(Qt::WA_TranslucentBackground);
    const QImage picture = pointer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0, black = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // A fully transparent pixel reads as 0, 0, 0 and would count as black body.
            if (qAlpha(pixel) < 200) continue;
            red += Near(pixel, 255, 0, 0, 60);
            black += Near(pixel, 0, 0, 0, 40);
        }
    }
    EXPECT_GT(red, 20) << "the outline";
    EXPECT_GT(black, 20) << "the body";

    // The tag: red inside, a light grey border, white letters.
    const QRect tag = pointer->nameTag()->geometry();
    // Three pixels in is past the border, which is one pixel wide.
    EXPECT_TRUE(Near(picture.pixel(tag.left() + 3, tag.center().y()), 255, 0, 0, 10));
    EXPECT_TRUE(Near(picture.pixel(tag.center().x(), tag.top()), 192, 192, 192, 30));
    int white = 0;
    // The grey border does not count as white: its 192 is 63 away from 255, more than the slack of
    // 60.
    for (int x = tag.left(); x < tag.right(); ++x) white += Near(picture.pixel(x, tag.center().y()), 255, 255, 255, 60);
    EXPECT_GT(white, 0) << "the letters";
}

TEST(PartnerPointerShadowTest, TheShadowIsGreyTranslucentAndBelowRight) {
    const QImage image = CreatePartnerPointerShadow(QColor(255, 0, 0)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(634, 634));
    // Sums of coordinates; divided by the pixel counts they give the centre of the outline and of
    // the shadow, which are compared below.
    double outlineX = 0, outlineY = 0, shadowX = 0, shadowY = 0;
    int outline = 0, shadow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The outline is exactly red and opaque, the shadow partly transparent with three
            // equal channels. Pixels where the two blend match neither and are left out.
            if (qAlpha(pixel) == 255 && Near(pixel, 255, 0, 0, 0)) {
                outlineX += x, outlineY += y, ++outline;
            } else if (qAlpha(pixel) > 0 && qAlpha(pixel) < 255 && qRed(pixel) == qGreen(pixel) &&
                       qGreen(pixel) == qBlue(pixel)) {
                shadowX += x, shadowY += y, ++shadow;
            }
        }
    }
    // These two stop the test before a count of zero could be divided by.
    ASSERT_GT(outline, 1000);
    ASSERT_GT(shadow, 1000);
    EXPECT_GT(shadowX / shadow, outlineX / outline);
    EXPECT_GT(shadowY / shadow, outlineY / outline);
    // The outline's tip stays at the picture's corner.
    EXPECT_GT(qAlpha(image.pixel(2, 2)), 0);
}

// There is nothing to expect at the end: a callback that still ran would use the destroyed widget.
TEST_F(PartnerPointerTest, PositionsAfterThePointerIsGoneRunNothing) {
    const std::shared_ptr<Partner> partner = MakePartner("Ann");
    std::unique_ptr<PartnerPointer> pointer = Make(partner);
    partner->position.Set({1, 1});  // posted, not run yet
    pointer.reset();
    // The second position comes from another thread, as positions may. Joining it makes sure its
    // change is made before the runner goes on.
    std::thread protocol([&] { partner->position.Set({5, 5}); });
    protocol.join();
    runner_.RunPending();
    // Five seconds is longer than the tag's three, so a hide timer left behind would come due
    // here.
    runner_.RunFor(clock_, TimeVal(5, 0));
}

}  // namespace
}  // namespace vopa
