/*
 * Runs the point mappings and the smoothing decision through tables of cases, with no widget
 * involved. A fixed offset stands for the widget's place on the screen: Global places a widget
 * point on the screen and FromGlobal takes it back, so the tables can be written in widget
 * coordinates. Both mapping directions share one case type, and each reads as input what the other
 * expects as output.
 */
#include "ui/display/render/renderer_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vopa {
namespace {

// A widget whose top-left corner sits at this global point, unscaled.
constexpr QPoint kWidgetOrigin(300, 200);

QPoint FromGlobal(const QPoint& global) { return global - kWidgetOrigin; }

QPointF Global(const QPointF& widgetPoint) { return widgetPoint + QPointF(kWidgetOrigin); }

// In ToRemote the widget point is the input and remote the expected result; in FromRemote it is
// the other way round.
struct MappingCase {
    const char* name;
    QSize widget;
    QRectF source;
    QPointF widgetPoint;  // given as the global point over it
    PointPrecision precision;
    QPointF remote;
};

// GoogleTest prints a parameter with this operator, so a failing case shows its name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const MappingCase& mapping) { return out << mapping.name; }

class ToRemote : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ToRemote, MapsAndClampsToTheSource) {
    const MappingCase& mapping = GetParam();
    const QPointF remote =
        MapGlobalToRemote(Global(mapping.widgetPoint), mapping.widget, mapping.source, FromGlobal, mapping.precision);
    // Compares within a few units in the last place, as the scaling leaves rounding noise in
    // fractions such as 100.7.
    EXPECT_DOUBLE_EQ(remote.x(), mapping.remote.x());
    EXPECT_DOUBLE_EQ(remote.y(), mapping.remote.y());
}

constexpr auto kWhole = PointPrecision::kWholePixels;
constexpr auto kSub = PointPrecision::kSubPixel;

// Past the edge, x is 2000 / 1000 * 1000.5 + 10 = 2011 and is clamped to 2010, while y is 1000 /
// 500 * 700 + 20 = 1420 and is clamped to 1020. The empty cases skip the scaling and clamp (0, 0)
// instead: a source starting at (10, 20) gives its own corner, but one spanning x from -10 to 90
// leaves x at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ToRemote,
    ::testing::Values(
        MappingCase{"halved inside", {1000, 500}, {0, 0, 2000, 1000}, {500, 250}, kWhole, {1000, 500}},
        MappingCase{"halved right of the widget", {1000, 500}, {0, 0, 2000, 1000}, {1200, 250}, kWhole, {2000, 500}},
        MappingCase{"halved above and left", {1000, 500}, {0, 0, 2000, 1000}, {-5, -5}, kWhole, {0, 0}},
        MappingCase{"halved, sub-pixel", {1000, 500}, {0, 0, 2000, 1000}, {500, 250}, kSub, {1000, 500}},
        MappingCase{"second display, origin", {960, 540}, {1920, 0, 1920, 1080}, {0, 0}, kWhole, {1920, 0}},
        MappingCase{"second display, far corner", {960, 540}, {1920, 0, 1920, 1080}, {960, 540}, kSub, {3840, 1080}},
        MappingCase{"whole pixels round", {1000, 500}, {0, 0, 1000, 500}, {100.7, 50.2}, kWhole, {101, 50}},
        MappingCase{"sub-pixel keeps the fraction", {1000, 500}, {0, 0, 1000, 500}, {100.7, 50.2}, kSub,
                    {100.7, 50.2}},
        MappingCase{"the x + w edge is inside", {1000, 500}, {0, 0, 2000, 1000}, {1000, 500}, kWhole, {2000, 1000}},
        MappingCase{"past the x + w edge", {1000, 500}, {10, 20, 2000, 1000}, {1000.5, 700}, kSub, {2010, 1020}},
        MappingCase{"empty source starts at zero", {1000, 500}, {10, 20, 0, 1000}, {500, 250}, kWhole, {10, 20}},
        MappingCase{"empty source at the origin", {1000, 500}, {-10, -20, 100, 0}, {500, 250}, kSub, {0, -20}},
        MappingCase{"empty widget", {0, 0}, {10, 20, 100, 100}, {0, 0}, kSub, {10, 20}}));

class FromRemote : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FromRemote, MapsWithoutClamping) {
    const MappingCase& mapping = GetParam();
    const QPointF widgetPoint = MapRemoteToWidget(mapping.remote, mapping.widget, mapping.source, mapping.precision);
    EXPECT_DOUBLE_EQ(widgetPoint.x(), mapping.widgetPoint.x());
    EXPECT_DOUBLE_EQ(widgetPoint.y(), mapping.widgetPoint.y());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromRemote,
    ::testing::Values(
        MappingCase{"second display, origin", {960, 540}, {1920, 0, 1920, 1080}, {0, 0}, kWhole, {1920, 0}},
        MappingCase{"second display, far corner", {960, 540}, {1920, 0, 1920, 1080}, {960, 540}, kWhole,
                    {3840, 1080}},
        MappingCase{"outside the source", {1000, 500}, {0, 0, 2000, 1000}, {-5, 1200}, kSub, {-10, 2400}},
        MappingCase{"whole pixels truncate the origin", {1000, 500}, {100.5, 50.75, 1000, 500}, {0.5, 0.75}, kWhole,
                    {100.5, 50.75}},
        MappingCase{"sub-pixel keeps the origin", {1000, 500}, {100.5, 50.75, 1000, 500}, {0, 0}, kSub,
                    {100.5, 50.75}},
        MappingCase{"empty source", {1000, 500}, {10, 20, 0, 1000}, {0, 0}, kWhole, {500, 250}},
        MappingCase{"negative height", {1000, 500}, {10, 20, 100, -5}, {0, 0}, kSub, {500, 250}}));

TEST(MapGlobalToWidget, CarriesTheFractionOverOneMappedPixel) {
    // Twice as many widget units as global pixels, as on a scaled screen.
    const GlobalToWidget doubled = [](const QPoint& global) { return (global - kWidgetOrigin) * 2; };
    // In x, 310 maps to 20 and 311 to 22, so the quarter pixel adds 0.5. In y, 205 maps to 10 and
    // 206 to 12, so the half adds 1.
    const QPointF point = MapGlobalToWidget(doubled, QPointF(310.25, 205.5));
    EXPECT_DOUBLE_EQ(point.x(), 20.5);
    EXPECT_DOUBLE_EQ(point.y(), 11.0);
    // Integral parts are taken toward zero, so negative fractions count back.
    const QPointF negative = MapGlobalToWidget(FromGlobal, QPointF(-0.5, 0));
    // -0.5 truncates to 0, which maps to -300, and the fraction -0.5 is then added.
    EXPECT_DOUBLE_EQ(negative.x(), -300.5);
}

struct SmoothingCase {
    double ratio;
    bool smooth;
};

class Smoothing : public ::testing::TestWithParam<SmoothingCase> {};

TEST_P(Smoothing, IsOffOnlyNearWholeReductions) {
    constexpr int kWidgetWidth = 1000;
    // The ratio is turned into a source width, 1.5 into 1500 over 1000, as the function takes
    // widths.
    EXPECT_EQ(NeedsSmoothScaling(GetParam().ratio * kWidgetWidth, kWidgetWidth), GetParam().smooth)
        << "ratio " << GetParam().ratio;
}

// 2.005 and 3.02 sit on either side of the 0.01 tolerance. 0.98 passes the lower bound of 0.97 but
// still smooths, because its distance is measured from the whole number below, not from 1.
INSTANTIATE_TEST_SUITE_P(Table, Smoothing,
                         ::testing::Values(SmoothingCase{1, false}, SmoothingCase{1.5, true}, SmoothingCase{2, false},
                                           SmoothingCase{0.98, true}, SmoothingCase{2.005, false},
                                           SmoothingCase{3.02, true}));

}  // namespace
}  // namespace vopa
