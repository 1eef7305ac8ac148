#pragma once

#include <QImage>
#include <QStyledItemDelegate>

#include "base/signals/signal.h"
#include "media/bitmap_buffer.h"

namespace vopa {

// Draws the icon view's tiles: a computer whose session has a frame as a
// live thumbnail with its name on a dark caption, any other as the styled
// delegate does. It keeps no frame: every paint asks for one.
class ContactListViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // One per painted cell; the answer puts the computer's last frame here.
    struct TileRequest {
        QStyleOptionViewItem option;
        BitmapBuffer frame;
    };

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The frame scaled to `target` as 32-bit RGB: a 32-bit frame straight
    // into the image, any other scaled in its own format first and converted
    // once at the small size. Null without storage.
    static QImage DrawScreenshot(const BitmapBuffer& frame, const QSize& target);

    // Answered synchronously, on the GUI thread, while painting.
    signals::signal<void(TileRequest&)> ScreenshotRequested;

private:
    void PaintThumbnail(QPainter* painter, const TileRequest& request) const;
};

}  // namespace vopa
