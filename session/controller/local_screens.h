#pragma once

#include <QRect>

#include <vector>

class QScreen;

namespace vopa {

// One local screen as the layouts see it, in global coordinates.
struct ScreenArea {
    QRect geometry;
    // Without the desktop's panels.
    QRect available;
};

// The application's screens in its order; their index is the screen number
// the stored layouts keep.
std::vector<ScreenArea> LocalScreens();

// The number of `screen` in that order; -1 for none.
int LocalScreenNumber(const QScreen* screen);

}  // namespace vopa
