#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/connect_interface.h"

namespace vopa {

// One operation per sigslot signal of ConnectInterface, each doing nothing
// unless overridden.
class ConnectInterfaceCallbacks {
public:
    virtual ~ConnectInterfaceCallbacks() = default;

    virtual void OnSignOn() {}
    virtual void OnSigningIn() {}
    virtual void OnClose(int32_t /*reason*/, int32_t /*error*/) {}
    virtual void OnStatusUpdate(const std::string& /*peerId*/, bool /*online*/) {}
    virtual void OnServerInfo(const ConnectServerInfo& /*info*/) {}
    virtual void OnAuthTokensUpdated(const ConnectTokens& /*tokens*/) {}
    virtual void OnPeerMessage(const ConnectInterface::PeerMesg& /*message*/) {}
    virtual void OnIceServers(const std::vector<ConnectInterface::IceServer>& /*servers*/) {}
    virtual void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& /*info*/) {}
};

}  // namespace vopa
