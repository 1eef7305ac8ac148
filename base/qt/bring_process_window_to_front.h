#pragma once

namespace vopa {

// Raises and activates the process's first visible top-level window; does
// nothing when it has none.
void BringProcessWindowToFront();

}  // namespace vopa
