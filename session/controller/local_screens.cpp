/*
 * Lists and numbers the local screens by their place in Qt's list, so a number holds only until
 * that list changes.
 */
#include "session/controller/local_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace vopa {

std::vector<ScreenArea> LocalScreens() {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    return screens;
}

int LocalScreenNumber(const QScreen* screen) {
    // A screen that has left the list gives -1 as well, from indexOf(). The cast only matches the
    // list's element type.
    return screen ? static_cast<int>(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen))) : -1;
}

}  // namespace vopa
