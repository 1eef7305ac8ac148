/*
 * Converts points between global, widget and frame coordinates, and decides when a scaled picture
 * needs smoothing. The way to the frame first finds the widget point, then scales it into the
 * source rectangle and clamps it; the way back is the plain inverse scale with no clamp. The
 * functions keep no state.
 */
#include "ui/display/render/renderer_geometry.h"

#include <QWidget>

#include <cmath>

namespace vopa {
namespace {

bool HasArea(const QRectF& source) { return source.width() * source.height() > 0; }

bool HasArea(const QSize& size) { return size.width() > 0 && size.height() > 0; }

}  // namespace

QPointF MapGlobalToWidget(const GlobalToWidget& mapFromGlobal, const QPointF& global) {
    const double wholeX = std::trunc(global.x());
    const double wholeY = std::trunc(global.y());
    const QPoint whole(static_cast<int>(wholeX), static_cast<int>(wholeY));
    const QPointF a = mapFromGlobal(whole);
    const QPointF b = mapFromGlobal(whole + QPoint(1, 1));
    // With a mapping that doubles distances from (300, 200), x = 310.25 gives 20 + 0.25 * (22 -
    // 20) = 20.5.
    return {a.x() + (global.x() - wholeX) * (b.x() - a.x()), a.y() + (global.y() - wholeY) * (b.y() - a.y())};
}

QPointF MapGlobalToWidget(const QWidget* widget, const QPointF& global) {
    return MapGlobalToWidget([widget](const QPoint& point) { return widget->mapFromGlobal(point); }, global);
}

QPointF MapGlobalToRemote(const QPointF& global, const QSize& widgetSize, const QRectF& source,
                          const GlobalToWidget& mapFromGlobal, PointPrecision precision) {
    // Rounding comes before the mapping: 100.7 becomes 101 here, not after scaling.
    const QPointF start = precision == PointPrecision::kWholePixels ? QPointF(global.toPoint()) : global;
    QPointF remote(0, 0);
    if (HasArea(source) && HasArea(widgetSize)) {
        const QPointF widgetPoint = MapGlobalToWidget(mapFromGlobal, start);
        remote = {source.width() / widgetSize.width() * widgetPoint.x() + source.x(),
                  source.height() / widgetSize.height() * widgetPoint.y() + source.y()};
    }
    // qBound keeps the lower end when a negative size turns the range over.
    return {qBound(source.x(), remote.x(), source.x() + source.width()),
            qBound(source.y(), remote.y(), source.y() + source.height())};
}

QPointF MapRemoteToWidget(const QPointF& remote, const QSize& widgetSize, const QRectF& source,
                          PointPrecision precision) {
    // Also keeps the divisions below from dividing by zero.
    if (!HasArea(source)) return {0, 0};
    QPointF origin = source.topLeft();
    if (precision == PointPrecision::kWholePixels) origin = {std::trunc(origin.x()), std::trunc(origin.y())};
    return {widgetSize.width() / source.width() * (remote.x() - origin.x()),
            widgetSize.height() / source.height() * (remote.y() - origin.y())};
}

bool NeedsSmoothScaling(double sourceWidth, int widgetWidth) {
    const double ratio = sourceWidth / widgetWidth;
    // 2.005 counts as whole, while 0.98 does not, as its fraction is 0.98. The lower bound rejects
    // tiny ratios such as 0.005, and the negated test turns NaN, as from a zero widget width, into
    // true.
    return !(ratio > 0.97 && ratio - std::floor(ratio) < 0.01);
}

}  // namespace vopa
