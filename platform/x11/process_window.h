#pragma once

#include <sys/types.h>

namespace vopa::platform {

// Raises and focuses the first top-level window of the display whose
// _NET_WM_PID is `processId`, in the window manager's stacking order; false
// when no display or no such window.
bool RaiseTopLevelWindowOfProcess(pid_t processId);

}  // namespace vopa::platform
