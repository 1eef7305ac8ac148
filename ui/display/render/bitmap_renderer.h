#pragma once

#include <QPointF>
#include <QRectF>
#include <QtPlugin>

#include "media/bitmap_buffer.h"

class QWidget;

namespace vopa {

// A widget that shows decoded frames and maps points between itself and the
// remote frame, for input and partner pointers. GUI thread only.
class BitmapRenderer {
public:
    virtual ~BitmapRenderer() = default;

    // Shows `source` (in frame pixels) of `frame` from the next paint on; the
    // frame's storage is shared, never copied.
    virtual void SetBitmap(const BitmapBuffer& frame, const QRectF& source) = 0;
    // A global screen point to remote frame pixels, clamped to the source
    // rectangle.
    virtual QPointF MapToRemote(const QPointF& global) = 0;
    // Remote frame pixels to a point of the widget; not clamped.
    virtual QPointF MapFromRemote(const QPointF& remote) = 0;
    virtual QWidget* GetWidget() = 0;
};

}  // namespace vopa

Q_DECLARE_INTERFACE(vopa::BitmapRenderer, "BitmapRenderer")
