#pragma once

#include <QString>

#include <map>
#include <vector>

#include "contacts/proto/input_profiles.pb.h"

class QMenuBar;

namespace vopa {

// The dynamic property by which a display window's menu action names the
// shortcut action of the input profiles it stands for.
inline constexpr char kInputKeyShortcutTypeProperty[] = "InputKeyShortcutType";

// By shortcut action: the native text of the first menu action carrying it.
using MenuShortcutTexts = std::map<int, QString>;

// The actions of every menu under the bar, at any depth, menu by menu.
MenuShortcutTexts CollectMenuShortcutTexts(const QMenuBar& bar);

// One row of the Keyboard Shortcuts table.
struct ShortcutRow {
    int action = 0;
    bool enabled = false;
    QString name;
    QString shortcut;
};

// The profile's shortcut entries that have a key sequence, sorted by name.
// Cycle Remote Displays gets its displays-menu sequence when no menu carries
// it, since a window has that menu only once it shows displays.
std::vector<ShortcutRow> ShortcutRows(const client::InputProfile& profile, const MenuShortcutTexts& texts);

}  // namespace vopa
