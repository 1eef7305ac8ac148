/*
 * Feeds a window's activation events to the policy and carries out its GrabChanged signals on the
 * widget. The filter only watches, and Apply does the grabbing and releasing.
 */
#include "session/keys/keyboard_grabber.h"

#include <QEvent>
#include <QGuiApplication>

namespace vopa {

KeyboardGrabber::KeyboardGrabber(QWidget* window, std::function<bool()> debuggerAttached)
    : QObject(window), window_(window), policy_(std::move(debuggerAttached)) {
    connection_ = policy_.GrabChanged.connect([this](bool grab) { Apply(grab); });
    window->installEventFilter(this);
    // A window that is already active sends no new activation event, so its present state is read
    // once.
    policy_.SetWindowActive(window->isActiveWindow());
}

KeyboardGrabber::~KeyboardGrabber() {
    connection_.disconnect();
    // The signal is disconnected by now, so a grab still held is released directly.
    if (policy_.grabbed()) Apply(false);
}

bool KeyboardGrabber::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::WindowActivate: policy_.SetWindowActive(true); break;
            case QEvent::WindowDeactivate:
            case QEvent::Hide: policy_.SetWindowActive(false); break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardGrabber::Apply(bool grab) {
    // The window owns this object, whose destructor can thus run during the window's teardown,
    // when the QPointer is already null.
    if (!window_) return;
    if (grab) {
        window_->grabKeyboard();
    } else {
        window_->releaseKeyboard();
        // The release would otherwise wait in the output buffer, keeping
        // the desktop's shortcuts from the desktop until the next flush.
        QGuiApplication::sync();
    }
}

}  // namespace vopa
