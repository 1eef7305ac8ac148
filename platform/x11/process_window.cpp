#include "platform/x11/process_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace vopa::platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

// A window may go while we look at it: its errors are not fatal here.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

class IgnoredErrors {
public:
    IgnoredErrors() : earlier_(XSetErrorHandler(IgnoreError)) {}
    ~IgnoredErrors() { XSetErrorHandler(earlier_); }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    XErrorHandler earlier_;
};

bool IsOfProcess(Display* display, Window window, Atom pidAtom, pid_t processId) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &raw) !=
        Success) {
        return false;
    }
    const std::unique_ptr<unsigned char, XFreer> data(raw);
    return type == XA_CARDINAL && format == 32 && items == 1 &&
           static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data.get())) == processId;
}

// The top-level windows in stacking order: the window manager's client
// list when it keeps one, else the root's children.
Window FindWindowOfProcess(Display* display, pid_t processId) {
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return None;
    const std::unique_ptr<Window, XFreer> list(children);
    for (unsigned int i = 0; i < count; ++i) {
        if (IsOfProcess(display, children[i], pidAtom, processId)) return children[i];
        // Reparenting window managers put the client one level down.
        Window* grandchildren = nullptr;
        unsigned int inner = 0;
        if (!XQueryTree(display, children[i], &rootReturn, &parent, &grandchildren, &inner)) continue;
        const std::unique_ptr<Window, XFreer> innerList(grandchildren);
        for (unsigned int k = 0; k < inner; ++k) {
            if (IsOfProcess(display, grandchildren[k], pidAtom, processId)) return grandchildren[k];
        }
    }
    return None;
}

}  // namespace

bool RaiseTopLevelWindowOfProcess(pid_t processId) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return false;
    const IgnoredErrors ignored;
    const Window window = FindWindowOfProcess(display.get(), processId);
    if (window == None) return false;

    // Asked of the window manager, which decides focus; raised directly too
    // for desktops without one.
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XMapRaised(display.get(), window);
    XSync(display.get(), False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable) {
        XSetInputFocus(display.get(), window, RevertToParent, CurrentTime);
    }
    XSync(display.get(), False);
    return true;
}

}  // namespace vopa::platform
