#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace vopa::testing {

// Runs `look` on each pop-up menu shown while it lives, then closes the
// menu; counts the menus seen.
class PopupWatch {
public:
    explicit PopupWatch(std::function<void(QMenu&)> look = {}) : look_(std::move(look)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            ++seen;
            if (look_) look_(*menu);
            menu->close();
        });
        poll_.start(20);
    }
    int seen = 0;

private:
    std::function<void(QMenu&)> look_;
    QTimer poll_;
};

}  // namespace vopa::testing
