#pragma once

#include <memory>

#include "base/logging/log_component.h"
#include "base/signals/signal_connections.h"

namespace vopa {

class ConnectInterface;
class PowerEvents;
class ThreadRunner;

// After the computer wakes, signs on again at once instead of waiting out
// the reconnect back-off; both power notices are logged. Runs on `runner`.
class WakeReconnect {
public:
    WakeReconnect(PowerEvents& power, ConnectInterface& connect, std::shared_ptr<LogComponent> log,
                  ThreadRunner* runner);

private:
    const std::shared_ptr<LogComponent> log_;
    SignalConnections connections_;
};

}  // namespace vopa
