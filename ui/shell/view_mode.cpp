/*
 * Pure functions that choose the page, the slider's visibility and the tile size.
 */
#include "ui/shell/view_mode.h"

namespace vopa::view_mode {

namespace {

// Lagrange form of the quadratic, with the fraction cut off. For side 150 at 40 the terms are 6 +
// 144 - 36 = 114.
int SideAt(double side, double v) {
    return static_cast<int>((side / 3) * (v - 50) * (v - 100) / 5000 - side * v * (v - 100) / 2500 +
                            3 * side * v * (v - 50) / 5000);
}

}  // namespace

int PageFor(int mode, bool hasComputers, int signInState) {
    if (hasComputers) return mode;
    return signInState == kSignedOut ? kSignInPage : kZeroComputersPage;
}

bool IsSliderShown(int mode, int page) { return mode != kList && page != kSignInPage && page != kZeroComputersPage; }

QSize TileSize(int value) { return {SideAt(150, value), SideAt(100, value)}; }

}  // namespace vopa::view_mode
