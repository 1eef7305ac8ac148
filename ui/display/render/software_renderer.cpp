#include "ui/display/render/software_renderer.h"

#include <QGridLayout>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "base/logging/log_component.h"
#include "ui/display/render/renderer_geometry.h"

namespace vopa {

SoftwareRenderer::SoftwareRenderer(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("srender")) {
    // Each paint covers the whole widget, the picture or black, so Qt fills
    // no background first; a frame it cannot draw leaves what was shown.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The window puts its partner pointers into this layout.
    setLayout(new QGridLayout);
}

SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::SetBitmap(const BitmapBuffer& frame, const QRectF& source) {
    frame_ = frame;
    source_ = source;
    update();
}

QPointF SoftwareRenderer::MapToRemote(const QPointF& global) {
    return MapGlobalToRemote(
        global, size(), source_, [this](const QPoint& point) { return mapFromGlobal(point); },
        PointPrecision::kWholePixels);
}

QPointF SoftwareRenderer::MapFromRemote(const QPointF& remote) {
    return MapRemoteToWidget(remote, size(), source_, PointPrecision::kWholePixels);
}

void SoftwareRenderer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (NeedsSmoothScaling(source_.width(), width())) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& storage = frame_.storage();
    if (!storage) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    ARGB8Buffer* const pixels = storage->GetARGB8();
    if (!pixels) return;
    // The picture is read in place; it never reaches past the storage.
    const Size stored = storage->GetSize();
    const QImage picture(pixels->Data(), std::min(frame_.rect.width, stored.width),
                         std::min(frame_.rect.height, stored.height), static_cast<int>(pixels->Stride()),
                         QImage::Format_RGB32);
    // An empty source draws the whole picture.
    const QRectF drawn = source_.width() * source_.height() > 0 ? source_ : QRectF();
    painter.drawImage(QRectF(rect()), picture, drawn);
}

}  // namespace vopa
