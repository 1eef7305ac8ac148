#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/debugger.h"
#include "session/keys/keyboard_grab_policy.h"

namespace vopa {

// Binds a KeyboardGrabPolicy to a window: follows its activation and hiding,
// and grabs or releases the keyboard as the policy says. Keys then arrive as
// the window's own key events. Lives on the GUI thread with the window.
class KeyboardGrabber : public QObject {
public:
    // `debuggerAttached` as KeyboardGrabPolicy takes it.
    explicit KeyboardGrabber(QWidget* window, std::function<bool()> debuggerAttached = platform::IsDebuggerAttached);
    ~KeyboardGrabber() override;

    void SetWindowsShortcuts(bool on) { policy_.SetWindowsShortcuts(on); }
    void SetPictureShown(bool shown) { policy_.SetPictureShown(shown); }
    void SetKeysClaimed(bool claimed) { policy_.SetKeysClaimed(claimed); }
    // The window closes for good (hiding it only releases the grab).
    void WindowClosed() { policy_.WindowClosed(); }
    bool grabbed() const { return policy_.grabbed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(bool grab);

    QPointer<QWidget> window_;
    KeyboardGrabPolicy policy_;
    signals::connection connection_;
};

}  // namespace vopa
