#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

#include <vector>

namespace vopa {

// The arithmetic of a display window's placement, apart from any widget.
// Rectangles are client areas (frame and title bar outside), menu bar inside.

// The window that shows a remote monitor of `remote` on a screen whose usable
// area is `available`, below a title bar of `titleBar` and with a menu bar of
// `menuBar` pixels: the picture scaled down to fit (never up) and centred in
// the space left below the title bar.
QRect InitialWindowGeometry(const QRect& available, int titleBar, int menuBar, const QSize& remote);

// The index of the area that overlaps `target` most, the first one on a tie;
// -1 when there is none.
int MostOverlappingArea(const std::vector<QRect>& availableAreas, const QRect& target);

// `target` moved down just enough that its title bar starts no higher than
// `availableTop`; left and size stay.
QRect KeepTitleBarBelow(const QRect& target, int titleBar, int availableTop);

// Where the picture goes in a client area of `clientArea` above which a menu
// bar of `menuBar` pixels (0 when hidden) is shown: once the session is
// connected, `source` letter-boxed in the rest, else the whole rest.
QRect PicturePlacement(const QSize& clientArea, int menuBar, const QSizeF& source, bool connected);

}  // namespace vopa
