#pragma once

#include <QSize>

// How the main window lays out the computer list, without widgets.
namespace vopa::view_mode {

// "ServerListViewMode" values, which are also the stack's page numbers.
inline constexpr int kIcons = 0;
inline constexpr int kList = 3;
// The pages shown while no computer is listed.
inline constexpr int kSignInPage = 1;
inline constexpr int kZeroComputersPage = 2;

// The sign-in state that shows the sign-in page (signed out).
inline constexpr int kSignedOut = 1;

// The page for `mode`: the mode itself while computers are listed, else the
// sign-in page when signed out and the zero-computers page otherwise.
int PageFor(int mode, bool hasComputers, int signInState);
// The tile-size slider shows only with the icon view.
bool IsSliderShown(int mode, int page);
// The tile at slider value `value` (40 to 99): 150 x 100 at 50, each side
// on the quadratic through a third, one and three times it at 0, 50, 100.
QSize TileSize(int value);

}  // namespace vopa::view_mode
