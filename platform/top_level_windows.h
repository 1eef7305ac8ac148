#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/window_message.h"

namespace vopa::platform {

// Answers the messages of one window and returns their result.
using WindowProcedure = std::function<int64_t(const WindowMessage& message)>;

// A window that is never shown, served by the calling thread's message
// queue: messages posted to it are answered there, by whoever takes them
// from that queue and dispatches them. Being top-level, it receives every
// broadcast.
WindowHandle CreateTopLevelWindow(WindowProcedure procedure);

// On the window's own thread: later messages for it are dropped. False,
// and nothing done, from another thread or for a window that does not exist.
bool DestroyWindow(WindowHandle window);

// Calls the procedure of `message.window` and returns its result. Only on
// the window's own thread: none for another thread's window or one that
// does not exist (any more).
std::optional<int64_t> DispatchWindowMessage(const WindowMessage& message);

// Posts the message to every top-level window, each on its own thread;
// returns how many windows it was posted to.
int BroadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace vopa::platform
