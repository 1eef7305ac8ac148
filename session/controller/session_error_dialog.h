#pragma once

#include "session/controller/session_status_policy.h"

namespace vopa {

// The modal error dialog of a session: critical, "Try Again" by default and
// "Dismiss" on Escape. True when the user chose to try again.
bool RunSessionErrorDialog(const DialogTexts& texts);

}  // namespace vopa
