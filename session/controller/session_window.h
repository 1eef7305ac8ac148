#pragma once

#include <string>

#include "base/signals/signal.h"

namespace vopa {

// A window of a session as its controller drives it; the display window
// stands behind it in the application, a fake in the controller's tests.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;

    // Closes the window, which then reports WindowClosed.
    virtual void CloseWindow() = 0;
    // Releases the window once the current event is done.
    virtual void DeleteLater() = 0;
    virtual void SetStatusBarText(const std::string& text) = 0;
    virtual void HideStatusBar() = 0;

    signals::signal<void()> WindowClosed;
};

}  // namespace vopa
