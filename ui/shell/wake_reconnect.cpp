/*
 * Turns the two power signals into handlers on the runner; only the resume handler touches the
 * connection.
 */
#include "ui/shell/wake_reconnect.h"

#include "base/logging/log.h"
#include "base/power/power_events.h"
#include "connect/connect_interface.h"

namespace vopa {

WakeReconnect::WakeReconnect(PowerEvents& power, ConnectInterface& connect, std::shared_ptr<LogComponent> log,
                             ThreadRunner* runner)
    : log_(std::move(log)), connections_("WakeReconnect", runner) {
    // `connect` is captured by reference, so it must outlive this subscription.
    connections_.ConnectAsync(power.Resumed, [this, &connect] {
        VOPA_LOG_INFO(log_, "System wake");
        // Reset first, so that the sign-on starts with no back-off left over.
        connect.ResetReconnectBackoff();
        connect.SignOn();
    });
    connections_.ConnectAsync(power.Suspending, [this] { VOPA_LOG_INFO(log_, "System sleeping"); });
}

}  // namespace vopa
