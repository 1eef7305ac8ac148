/*
 * Looks through the whole list for one entry that is both enabled and for the action, so a
 * disabled duplicate does not matter.
 */
#include "ui/display/profile_shortcuts.h"

#include <algorithm>

namespace vopa {

bool ProfileEnablesShortcut(const client::InputProfile& profile, int action) {
    const auto& shortcuts = profile.key_shortcuts().shortcuts();
    return std::any_of(shortcuts.begin(), shortcuts.end(), [action](const client::InputProfileKeyShortcut& entry) {
        return entry.enabled() && entry.action() == action;
    });
}

}  // namespace vopa
