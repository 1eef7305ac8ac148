#pragma once

#include <functional>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"

namespace vopa {

class ThreadRunner;

// Repaints on `runner` one second after the first of a burst of frames;
// frames that come while that repaint is pending are dropped.
class RepaintDebouncer {
public:
    RepaintDebouncer(signals::signal<void()>& frames, ThreadRunner* runner, std::function<void()> repaint);

private:
    SignalConnections connections_;
};

}  // namespace vopa
