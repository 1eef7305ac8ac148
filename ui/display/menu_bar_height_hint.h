#pragma once

namespace vopa::MenuBarHeightHint {

// The height of the main window's menu bar when it was last shown; 0 until
// then. A session window whose own menu bar is not laid out yet counts with
// it. GUI thread.
int Get();
void Set(int height);

}  // namespace vopa::MenuBarHeightHint
