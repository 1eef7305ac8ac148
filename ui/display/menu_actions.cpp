/*
 * Flattens a menu bar's menus into one list, in which separators and submenu entries count as
 * actions too.
 */
#include "ui/display/menu_actions.h"

#include <QMenu>
#include <QMenuBar>

namespace vopa {

QList<QAction*> CollectMenuActions(const QMenuBar* menuBar) {
    QList<QAction*> actions;
    for (const QMenu* menu : menuBar->findChildren<QMenu*>()) actions += menu->actions();
    return actions;
}

}  // namespace vopa
