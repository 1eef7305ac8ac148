#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/rtc/message_pump_rtc.h"
#include "peer/server/peer_connections_server.h"
#include "transport/lan/local_peer_transport.h"

namespace vopa {

// Makes the LAN peer transports of direct sessions, each with the private
// peer-connection server it is handed, signed with the Connect identity.
class LocalPeerTransportFactory {
public:
    // Replaces the Connect identity (DER) that later transports' servers use.
    void SetIdentity(std::string certificate, std::string key);

    // Binds `server` to the pump's rtc::Thread, where the transport runs
    // too; the transport owns the server from here on.
    std::unique_ptr<LocalPeerTransport> CreateLocalPeerTransport(const std::shared_ptr<LogComponent>& parentLog,
                                                                 std::unique_ptr<PeerConnectionsServer> server,
                                                                 const std::string& label, MessagePumpRtc* pump);

private:
    std::mutex mutex_;
    std::string certificate_;
    std::string key_;
};

// The process-wide factory, made on first use.
LocalPeerTransportFactory& GetLocalPeerTransportFactory();

}  // namespace vopa
