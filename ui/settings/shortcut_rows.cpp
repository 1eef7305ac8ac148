/*
 * Builds the rows of a shortcut table by joining a profile's entries with the key texts found in
 * the menus, so both have to use the same action numbers.
 */
#include "ui/settings/shortcut_rows.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "contacts/input_profile_texts.h"

namespace vopa {
namespace {

void CollectMenu(const QWidget& menu, MenuShortcutTexts& texts) {
    for (QAction* action : menu.actions()) {
        const QVariant code = action->property(kInputKeyShortcutTypeProperty);
        bool isCode = false;
        const int value = code.toInt(&isCode);
        // toInt also fails for a property that doesn't convert to a number, so such actions add no
        // text.
        if (code.isValid() && isCode) {
            // emplace keeps the text already there, so a second action with the same code changes
            // nothing.
            texts.emplace(value, action->shortcut().toString(QKeySequence::NativeText));
        }
        if (action->menu() != nullptr) CollectMenu(*action->menu(), texts);
    }
}

}  // namespace

MenuShortcutTexts CollectMenuShortcutTexts(const QMenuBar& bar) {
    MenuShortcutTexts texts;
    CollectMenu(bar, texts);
    return texts;
}

std::vector<ShortcutRow> ShortcutRows(const client::InputProfile& profile, const MenuShortcutTexts& texts) {
    std::vector<ShortcutRow> rows;
    // Disabled entries get a row too; the flag is just carried along.
    for (const client::InputProfileKeyShortcut& entry : profile.key_shortcuts().shortcuts()) {
        QString shortcut;
        if (const auto found = texts.find(entry.action()); found != texts.end()) {
            shortcut = found->second;
        } else if (entry.action() == client::SHORTCUT_CYCLE_REMOTE_DISPLAYS) {
            shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right).toString(QKeySequence::NativeText);
        } else {
            continue;
        }
        rows.push_back({entry.action(), entry.enabled(), QString::fromStdString(ShortcutActionNames(entry.action())),
                        shortcut});
    }
    // Equal names keep the profile's order, and names compare by character code, not by locale
    // rules.
    std::stable_sort(rows.begin(), rows.end(), [](const ShortcutRow& a, const ShortcutRow& b) { return a.name < b.name; });
    return rows;
}

}  // namespace vopa
