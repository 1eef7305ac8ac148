/*
 * Integer rectangle arithmetic for a tile: inset the cell, fit the frame, centre the picture and
 * place the caption.
 */
#include "ui/shell/tile_geometry.h"

namespace vopa::tile_geometry {

namespace {

constexpr int kTileInset = 5;

int RoundUpToEven(int side) { return side + (side & 1); }

}  // namespace

QRect TileRect(const QRect& cell) { return cell.adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset); }

QSize TargetSize(const QSize& frame, const QSize& tile) {
    const QSize fitted = frame.scaled(tile, Qt::KeepAspectRatio);
    // Rounding comes after fitting, so a side can exceed an odd tile by one pixel: 141 becomes
    // 142.
    return {RoundUpToEven(fitted.width()), RoundUpToEven(fitted.height())};
}

QRect CentredIn(const QSize& size, const QRect& area) {
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

QRect CaptionArea(const QRect& tile, int lineHeight) {
    if (2 * lineHeight >= tile.height()) return tile;
    // QRect's bottom() is top + height - 1, so a tile from 5 with height 90 has bottom 94; lines
    // of 15 then cover rows 64 to 93.
    return QRect(QPoint(tile.left(), tile.bottom() - 2 * lineHeight), QPoint(tile.right(), tile.bottom() - 1));
}

}  // namespace vopa::tile_geometry
