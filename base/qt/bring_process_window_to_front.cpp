/*
 * Brings one window forward: hidden ones are skipped, and the search ends at the first visible
 * one.
 */
#include "base/qt/bring_process_window_to_front.h"

#include <QGuiApplication>
#include <QWindow>

namespace vopa {

void BringProcessWindowToFront() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) continue;
        window->raise();
        window->requestActivate();
        return;
    }
}

}  // namespace vopa
