#pragma once

#include <QRect>
#include <QSize>

// Where a live tile's parts go inside its cell, without widgets.
namespace vopa::tile_geometry {

// The black tile: the cell shrunk by 5 pixels on every side.
QRect TileRect(const QRect& cell);
// The frame fitted into the tile with its aspect kept, each side then
// rounded up to an even number.
QSize TargetSize(const QSize& frame, const QSize& tile);
// A picture of `size` centred in `area`.
QRect CentredIn(const QSize& size, const QRect& area);
// The two caption lines at the tile's bottom, ending a pixel above it; the
// whole tile when two lines do not fit.
QRect CaptionArea(const QRect& tile, int lineHeight);

}  // namespace vopa::tile_geometry
