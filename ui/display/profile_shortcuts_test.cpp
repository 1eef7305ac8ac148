/*
 * Asks for the fullscreen shortcut in a table of small profiles and compares the answer with the
 * expected one. The cases cover a missing list, an enabled and a disabled entry, an entry for
 * another action, and two entries that disagree.
 */
#include "ui/display/profile_shortcuts.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

// Keeps the given order and duplicates. The shortcut list comes into being with the first entry,
// so no entries would leave it unset.
client::InputProfile ProfileWith(std::initializer_list<std::pair<client::InputProfileShortcutAction, bool>> entries) {
    client::InputProfile profile;
    for (const auto& [action, enabled] : entries) {
        client::InputProfileKeyShortcut* entry = profile.mutable_key_shortcuts()->add_shortcuts();
        entry->set_action(action);
        entry->set_enabled(enabled);
    }
    return profile;
}

struct ShortcutCase {
    const char* name;
    client::InputProfile profile;
    bool fullscreenKept;
};

class ProfileEnablesShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ProfileEnablesShortcutTest, KeepsAShortcutOnlyForAnEnabledEntry) {
    EXPECT_EQ(ProfileEnablesShortcut(GetParam().profile, client::SHORTCUT_TOGGLE_FULLSCREEN), GetParam().fullscreenKept);
}

// In the last case the disabled entry comes first, so a search that stopped at the first entry for
// the action would fail it.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileEnablesShortcutTest,
    ::testing::Values(ShortcutCase{"NoShortcutList", {}, false},
                      ShortcutCase{"Enabled", ProfileWith({{client::SHORTCUT_TOGGLE_FULLSCREEN, true}}), true},
                      ShortcutCase{"Disabled", ProfileWith({{client::SHORTCUT_TOGGLE_FULLSCREEN, false}}), false},
                      ShortcutCase{"OnlyAnother", ProfileWith({{client::SHORTCUT_CYCLE_REMOTE_DISPLAYS, true}}), false},
                      ShortcutCase{"DisabledThenEnabled",
                                   ProfileWith({{client::SHORTCUT_TOGGLE_FULLSCREEN, false},
                                                {client::SHORTCUT_TOGGLE_FULLSCREEN, true}}),
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa
