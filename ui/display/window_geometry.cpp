/*
 * Computes where a window and the picture in it go, from plain rectangles and sizes. Sizes are
 * scaled as floating-point values and cut to whole pixels, so a result does not exceed the space
 * it was fitted to.
 */
#include "ui/display/window_geometry.h"

#include <algorithm>

namespace vopa {

QRect InitialWindowGeometry(const QRect& available, int titleBar, int menuBar, const QSize& remote) {
    // The menu bar takes its share of the height too, so that a tall monitor
    // does not push the window below the usable area.
    const int heightBudget = available.height() - titleBar - menuBar - 1;
    // The 1.0 caps the scale so that a small monitor keeps its size. For 2560x1440 on 1920x1040
    // with bars of 30 and 20, the height decides: 989 / 1440 is less than 1918 / 2560.
    const double scale = std::min({1.0, (available.width() - 2) / static_cast<double>(remote.width()),
                                   heightBudget / static_cast<double>(remote.height())});
    const int width = static_cast<int>(remote.width() * scale);
    const int height = static_cast<int>(remote.height() * scale);
    const int x = available.x() + 1 + (available.width() - 2 - width) / 2;
    const int y = available.y() + titleBar + (heightBudget - height) / 2;
    // The picture was fitted without the menu bar, which belongs to the client area and is added
    // back here.
    return QRect(x, y, width, height + menuBar);
}

int MostOverlappingArea(const std::vector<QRect>& availableAreas, const QRect& target) {
    int best = -1;
    // Starting below zero lets an area without overlap win over none, so -1 is returned for an
    // empty list alone. The strict comparison keeps the first of equals.
    long long bestArea = -1;
    for (size_t i = 0; i < availableAreas.size(); ++i) {
        const QRect overlap = availableAreas[i].intersected(target);
        const long long area = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = static_cast<int>(i);
            bestArea = area;
        }
    }
    return best;
}

QRect KeepTitleBarBelow(const QRect& target, int titleBar, int availableTop) {
    QRect moved = target;
    // Compares the top of the title bar, not of the client area: top -50 with a bar of 30 and a
    // limit of 24 gives max(-80, 24) + 30 = 54.
    moved.moveTop(std::max(target.top() - titleBar, availableTop) + titleBar);
    return moved;
}

QRect PicturePlacement(const QSize& clientArea, int menuBar, const QSizeF& source, bool connected) {
    const int width = clientArea.width();
    const int height = clientArea.height() - menuBar;
    // An empty source has no aspect ratio to keep, so it fills the space as well.
    if (!connected || source.isEmpty()) return QRect(0, 0, width, height);
    const QSizeF scaled = source.scaled(QSizeF(width, height), Qt::KeepAspectRatio);
    return QRect(static_cast<int>(width - scaled.width()) / 2, static_cast<int>(height - scaled.height()) / 2,
                 static_cast<int>(scaled.width()), static_cast<int>(scaled.height()));
}

}  // namespace vopa
