#pragma once

#include <rtc_base/third_party/sigslot/sigslot.h>

#include "connect/connect_interface.h"
#include "connect/connect_interface_callbacks.h"

namespace vopa {

// Turns the sigslot signals of one ConnectInterface into calls of the
// callback operations, on the emitting thread.
class ConnectInterfaceCallbacksImpl : public ConnectInterfaceCallbacks,
                                      public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    ConnectInterfaceCallbacksImpl() = default;
    ConnectInterfaceCallbacksImpl(const ConnectInterfaceCallbacksImpl&) = delete;
    ConnectInterfaceCallbacksImpl& operator=(const ConnectInterfaceCallbacksImpl&) = delete;

    // Detaches from the interface attached before, then attaches to
    // `connect` unless it is null.
    void Connect(ConnectInterface* connect);

private:
    template <typename... Args>
    void Attach(ConnectInterface::Signal<Args...>& signal, void (ConnectInterfaceCallbacks::*operation)(Args...)) {
        signal.template connect<ConnectInterfaceCallbacksImpl>(this, operation);
    }
};

}  // namespace vopa
