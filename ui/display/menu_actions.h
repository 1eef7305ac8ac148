#pragma once

#include <QList>

class QAction;
class QMenuBar;

namespace vopa {

// Every action of every menu below `menuBar` (searched recursively), menu by
// menu in child order.
QList<QAction*> CollectMenuActions(const QMenuBar* menuBar);

}  // namespace vopa
