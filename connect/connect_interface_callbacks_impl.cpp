#include "connect/connect_interface_callbacks_impl.h"

namespace vopa {

void ConnectInterfaceCallbacksImpl::Connect(ConnectInterface* connect) {
    // Through the senders the slots know of, so that an interface destroyed
    // while attached is never touched.
    disconnect_all();
    if (!connect) return;
    // Through the virtual operations, so that overrides receive the calls.
    Attach(connect->SignalClose, &ConnectInterfaceCallbacks::OnClose);
    Attach(connect->SignalSignOn, &ConnectInterfaceCallbacks::OnSignOn);
    Attach(connect->SignalStatusUpdate, &ConnectInterfaceCallbacks::OnStatusUpdate);
    Attach(connect->SignalServerInfo, &ConnectInterfaceCallbacks::OnServerInfo);
    Attach(connect->SignalSigningIn, &ConnectInterfaceCallbacks::OnSigningIn);
    Attach(connect->SignalAuthTokensUpdated, &ConnectInterfaceCallbacks::OnAuthTokensUpdated);
    Attach(connect->SignalPeerMessage, &ConnectInterfaceCallbacks::OnPeerMessage);
    Attach(connect->SignalIceServers, &ConnectInterfaceCallbacks::OnIceServers);
    Attach(connect->SignalAuthCompleted, &ConnectInterfaceCallbacks::OnAuthCompleted);
}

}  // namespace vopa
