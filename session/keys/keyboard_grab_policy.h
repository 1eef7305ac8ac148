#pragma once

#include <functional>

#include "base/signals/signal.h"

namespace vopa {

// Decides when a session window holds the keyboard grab, so that the
// desktop's own shortcuts (Super, Alt+Tab) reach the remote computer: while
// the window is active, sends system shortcuts and shows a picture, or
// claims the keys being typed (a conversion under way), unless a debugger is
// attached (a stopped process holding the grab would freeze the
// desktop's keyboard). Widget-free; the window applies GrabChanged.
class KeyboardGrabPolicy {
public:
    // `debuggerAttached` is asked each time a grab would start.
    explicit KeyboardGrabPolicy(std::function<bool()> debuggerAttached);
    KeyboardGrabPolicy();

    void SetWindowActive(bool active);
    void SetWindowsShortcuts(bool on);
    void SetPictureShown(bool shown);
    // The window's answer for the key it got last: whether the keys typed
    // now are its own. Forgotten when the window goes inactive.
    void SetKeysClaimed(bool claimed);
    // The window closed for good: nothing grabs again.
    void WindowClosed();

    bool grabbed() const { return grabbed_; }

    // True: grab the keyboard now; false: release it.
    signals::signal<void(bool)> GrabChanged;

private:
    void Update();

    std::function<bool()> debuggerAttached_;
    bool active_ = false;
    bool windowsShortcuts_ = false;
    bool pictureShown_ = false;
    bool keysClaimed_ = false;
    bool closed_ = false;
    bool grabbed_ = false;
};

}  // namespace vopa
