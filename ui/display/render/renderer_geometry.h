#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>

class QWidget;

namespace vopa {

// The point arithmetic of the renderers, apart from any widget. `source` is
// the rectangle of the frame (in frame pixels) stretched over the widget.

// How a renderer treats the fractions of a point: the software renderer
// works in whole pixels, the OpenGL renderer keeps them.
enum class PointPrecision { kWholePixels, kSubPixel };

using GlobalToWidget = std::function<QPoint(const QPoint&)>;

// A global point to widget coordinates, keeping the fraction that the
// integer-only QWidget::mapFromGlobal drops: the fraction is carried over
// the mapped distance of one pixel.
QPointF MapGlobalToWidget(const GlobalToWidget& mapFromGlobal, const QPointF& global);
QPointF MapGlobalToWidget(const QWidget* widget, const QPointF& global);

// A global point to frame pixels, clamped to the source rectangle with both
// ends included; an empty source (or widget) maps from (0, 0).
QPointF MapGlobalToRemote(const QPointF& global, const QSize& widgetSize, const QRectF& source,
                          const GlobalToWidget& mapFromGlobal, PointPrecision precision);

// Frame pixels to widget coordinates, not clamped; (0, 0) for an empty
// source rectangle.
QPointF MapRemoteToWidget(const QPointF& remote, const QSize& widgetSize, const QRectF& source,
                          PointPrecision precision);

// Whether drawing `sourceWidth` frame pixels into `widgetWidth` needs smooth
// scaling: not at, or very near, a whole-number reduction such as 1:1 or
// 2:1, which a plain sample draws exactly.
bool NeedsSmoothScaling(double sourceWidth, int widgetWidth);

}  // namespace vopa
