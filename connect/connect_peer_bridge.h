#pragma once

#include <string>

#include "base/signals/signal.h"
#include "connect/connect_interface.h"
#include "proto/connect/service.pb.h"

namespace vopa {

// How peer-connection code reaches a peer: through the Connect service or
// over a direct LAN link.
class ConnectPeerBridge {
public:
    enum class Kind : int32_t { DirectLan = 0, ConnectService = 1 };

    struct BridgeInfo {
        Kind kind = Kind::DirectLan;
        // Empty unless the Connect client holds details for the peer.
        connect::ConnectServerMesgPeerInfo peerInfo;
    };

    virtual ~ConnectPeerBridge() = default;

    // A LAN link ignores the peer id and the auth flag.
    virtual void SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                                const std::string& authCode, bool authFlag) = 0;
    virtual BridgeInfo GetBridgeInfo(const std::string& peerId) const = 0;

    signals::signal<void(const ConnectInterface::PeerMesg&)> PeerMessageReceived;
};

}  // namespace vopa
