#pragma once

#include <memory>
#include <mutex>

#include "base/signals/signal_connections.h"
#include "connect/connect_interface.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

class PeerConnectionsServer;

// Joins the Connect client and the server of the cloud sessions: the server
// runs on the client's signalling thread, takes the service's ICE servers
// and exchanges its connections' peer signals through the service.
class ConnectPeerConnectionGlue : public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    ConnectPeerConnectionGlue() = default;
    ConnectPeerConnectionGlue(const ConnectPeerConnectionGlue&) = delete;
    ConnectPeerConnectionGlue& operator=(const ConnectPeerConnectionGlue&) = delete;
    ~ConnectPeerConnectionGlue() override;

    // Once, before the server makes any connection.
    void Use(ConnectInterface* connect, PeerConnectionsServer* server);

private:
    void OnIceServers(const std::vector<ConnectInterface::IceServer>& servers);
    void OnPeerMessage(const ConnectInterface::PeerMesg& message);

    // The server as the peer messages posted to the signalling thread reach
    // it; emptied when the glue goes.
    struct MessageTarget {
        std::mutex mutex;
        PeerConnectionsServer* server = nullptr;
    };

    ConnectInterface* connect_ = nullptr;
    PeerConnectionsServer* server_ = nullptr;
    const std::shared_ptr<MessageTarget> messageTarget_ = std::make_shared<MessageTarget>();
    SignalConnections signalConnections_{"unknown", nullptr};
};

}  // namespace vopa
