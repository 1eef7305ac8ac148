/*
 * Checks the two steps apart: collecting shortcut texts from a menu bar built in the test, then
 * joining a hand-made map of such texts with a profile. No window is shown.
 */
#include "ui/settings/shortcut_rows.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "contacts/input_profile_defaults.h"

namespace vopa {
namespace {

// Native text differs between platforms, so the expected values are made with the same format as
// the collected ones.
QString Native(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

TEST(ShortcutRowsTest, CollectsTheMarkedActionsOfNestedMenus) {
    QMenuBar bar;
    QMenu* view = bar.addMenu("View");
    QAction* fullscreen = view->addAction("Fullscreen");
    fullscreen->setShortcut(QKeySequence("Ctrl+Alt+F11"));
    fullscreen->setProperty(kInputKeyShortcutTypeProperty, 3);
    view->addAction("Unmarked")->setShortcut(QKeySequence("Ctrl+U"));
    QMenu* keys = view->addMenu("Keys");
    QAction* windowsKeys = keys->addAction("Windows Shortcuts");
    windowsKeys->setShortcut(QKeySequence("Ctrl+Alt+Left"));
    windowsKeys->setProperty(kInputKeyShortcutTypeProperty, 11);
    // Code 3 comes up again in a later menu, so F11 must not replace Ctrl+Alt+F11.
    QAction* later = bar.addMenu("Window")->addAction("Also fullscreen");
    later->setShortcut(QKeySequence("F11"));
    later->setProperty(kInputKeyShortcutTypeProperty, 3);

    const MenuShortcutTexts texts = CollectMenuShortcutTexts(bar);

    EXPECT_EQ(texts, (MenuShortcutTexts{{3, Native(QKeySequence("Ctrl+Alt+F11"))},
                                         {11, Native(QKeySequence("Ctrl+Alt+Left"))}}));
}

TEST(ShortcutRowsTest, ABuiltInProfileListsItsMenuShortcutsAndCycleDisplaysSortedByName) {
    client::InputProfile profile;
    WindowsProfileDefaults(profile);
    // Index 10 holds action 11, as the next line confirms. Disabling it shows that a disabled
    // entry still gets its row.
    profile.mutable_key_shortcuts()->mutable_shortcuts(10)->set_enabled(false);
    ASSERT_EQ(profile.key_shortcuts().shortcuts(10).action(), 11);

    const std::vector<ShortcutRow> rows =
        ShortcutRows(profile, {{3, Native(QKeySequence("Ctrl+Alt+F11"))}, {11, Native(QKeySequence("Ctrl+Alt+Left"))}});

    // Actions 3 and 11 take their text from the map and 13 falls back to a fixed key sequence; the
    // profile's other entries have no text and are dropped.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].action, 13);
    EXPECT_EQ(rows[0].name, "Cycle Remote Displays");
    EXPECT_EQ(rows[0].shortcut, Native(QKeySequence("Ctrl+Shift+Right")));
    EXPECT_EQ(rows[1].name, "Toggle Fullscreen");
    EXPECT_EQ(rows[1].shortcut, Native(QKeySequence("Ctrl+Alt+F11")));
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_EQ(rows[2].name, "Toggle Windows Shortcuts");
    EXPECT_FALSE(rows[2].enabled);
}

TEST(ShortcutRowsTest, AnEmptyListHasNoRows) {
    // A text in the map makes no row without a profile entry.
    EXPECT_TRUE(ShortcutRows(client::InputProfile(), {{3, "x"}}).empty());
}

}  // namespace
}  // namespace vopa
