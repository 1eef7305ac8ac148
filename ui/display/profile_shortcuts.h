#pragma once

#include "contacts/proto/input_profiles.pb.h"

namespace vopa {

// Whether `profile` keeps the menu shortcut of `action` (an
// InputProfileShortcutAction) active: only while it holds an enabled entry
// for it.
bool ProfileEnablesShortcut(const client::InputProfile& profile, int action);

}  // namespace vopa
