#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>

#include "media/bitmap_buffer.h"
#include "ui/display/render/bitmap_renderer.h"

namespace vopa {

class LogComponent;

// Draws 32-bit frames from process memory with QPainter, straight from the
// frame's storage. Black until the first frame with storage arrives.
class SoftwareRenderer : public QWidget, public BitmapRenderer {
    Q_OBJECT
    Q_INTERFACES(vopa::BitmapRenderer)

public:
    explicit SoftwareRenderer(const std::shared_ptr<LogComponent>& parentLog);
    ~SoftwareRenderer() override;

    void SetBitmap(const BitmapBuffer& frame, const QRectF& source) override;
    QPointF MapToRemote(const QPointF& global) override;
    QPointF MapFromRemote(const QPointF& remote) override;
    QWidget* GetWidget() override { return this; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::shared_ptr<LogComponent> log_;
    BitmapBuffer frame_;
    QRectF source_;
};

}  // namespace vopa
