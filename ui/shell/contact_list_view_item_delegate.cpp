/*
 * Paints an item of the contact list either as a screenshot tile or as the style's ordinary item.
 * paint() sends out a request with an empty frame through ScreenshotRequested and looks at the
 * frame straight afterwards, so it has to be filled during that call. With a frame, PaintThumbnail
 * layers panel, tile, screenshot and caption, using DrawScreenshot for the scaled picture.
 */
#include "ui/shell/contact_list_view_item_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "media/allocated_memory_backed_frame.h"
#include "media/external_memory_backed_frame.h"
#include "ui/shell/tile_geometry.h"

namespace vopa {

namespace {

constexpr int kCaptionPadding = 2;
constexpr qreal kTileRadius = 5;
// A percentage, as it is used with Qt::RelativeSize, whereas kTileRadius is an absolute length.
constexpr qreal kCaptionRoundness = 50;

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    // An option may come without a widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

void ContactListViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // The request holds its own copy of the option, because initStyleOption has to fill in the
    // index's text and font and the one passed in is const.
    TileRequest request{option, BitmapBuffer()};
    initStyleOption(&request.option, index);
    painter->eraseRect(request.option.rect);
    ScreenshotRequested(request);
    if (!request.frame.storage()) {
        StyleOf(request.option)->drawControl(QStyle::CE_ItemViewItem, &request.option, painter, request.option.widget);
        return;
    }
    // PaintThumbnail changes the clip, hints, font, pen and direction, which would otherwise leak
    // into whatever this painter draws next.
    painter->save();
    PaintThumbnail(painter, request);
    painter->restore();
}

void ContactListViewItemDelegate::PaintThumbnail(QPainter* painter, const TileRequest& request) const {
    const QStyleOptionViewItem& option = request.option;
    painter->setClipRect(option.rect, Qt::ReplaceClip);
    // Drawn before the clip narrows to the tile, so the panel also fills the space around it.
    StyleOf(option)->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);

    const QRect tile = tile_geometry::TileRect(option.rect);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, kTileRadius, kTileRadius, Qt::AbsoluteSize);
    painter->setClipPath(rounded, Qt::ReplaceClip);
    // Stays visible wherever the centred screenshot does not cover the tile.
    painter->fillRect(tile, Qt::black);

    const BitmapBuffer& frame = request.frame;
    const QSize target = tile_geometry::TargetSize({frame.rect.width, frame.rect.height}, tile.size());
    const QImage image = DrawScreenshot(frame, target);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(tile_geometry::CentredIn(image.size(), tile).topLeft(), image);

    const QRect caption = tile_geometry::CaptionArea(tile, option.fontMetrics.height());
    // Only the size of this measurement counts; CentredIn places it below. The flags match those
    // of drawText, so both wrap alike. Text 60 wide gives a background 64 wide, cut to the caption
    // area if larger.
    QRect background = option.fontMetrics.boundingRect(QRect(QPoint(), caption.size()),
                                                       Qt::AlignCenter | Qt::TextWordWrap, option.text);
    background.adjust(-kCaptionPadding, 0, kCaptionPadding, 0);
    background = tile_geometry::CentredIn(background.size(), caption).intersected(caption);
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath pill;
    pill.addRoundedRect(background, kCaptionRoundness, kCaptionRoundness, Qt::RelativeSize);
    painter->fillPath(pill, QColor::fromRgbF(0.1, 0.1, 0.1, 0.65));

    painter->setFont(option.font);
    painter->setPen(QColor(255, 255, 255, 255));
    painter->setLayoutDirection(option.direction);
    painter->drawText(caption, Qt::AlignCenter | Qt::TextWordWrap, option.text);
}

QSize ContactListViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant hint = index.data(Qt::SizeHintRole);
    // A size set in the model, such as the name cell's tile size, wins over the measured one.
    if (hint.isValid()) return hint.toSize();
    return QStyledItemDelegate::sizeHint(option, index);
}

QImage ContactListViewItemDelegate::DrawScreenshot(const BitmapBuffer& frame, const QSize& target) {
    if (!frame.storage()) return {};
    QImage image(target, QImage::Format_RGB32);
    // `picture` writes straight into the memory of `image`, so filling it fills the image, which
    // has to outlive it.
    BitmapBuffer picture(
        ExternalMemoryBackedFrame::Create(target.width(), target.height(), image.bits(), image.bytesPerLine()));
    const PixelFormat format = frame.storage()->GetPixelFormat();
    if (format == PixelFormat::k32BitRGBA) {
        frame.ScaleTo(picture);
    } else {
        // Other formats are scaled in their own format first, then converted at the target size by
        // CopyFrom. The new buffer takes over the frame's colour space so that its pixels keep
        // their meaning.
        BitmapBuffer scaled(AllocatedMemoryBackedFrame::Create(format, {target.width(), target.height()}, {}));
        scaled.colorspace = frame.colorspace;
        frame.ScaleTo(scaled);
        picture.CopyFrom(scaled);
    }
    return image;
}

}  // namespace vopa
