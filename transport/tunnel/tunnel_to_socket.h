#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "connect/connect_server_info.h"
#include "peer/server/incoming_tunnel_target.h"
#include "rtc_base/socket.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "transport/tunnel/tunnel_relay.h"
#include "transport/tunnel/tunnel_relays.h"

namespace vopa {

// Serves tunnels that peers open towards this device: connects to the local
// server that a tunnel's label names and relays the tunnel to it. Runs on the
// thread of the tunnel streams, which has a socket server; the relays it
// started end with it.
class TunnelToSocket : public IncomingTunnelTarget, public sigslot::has_slots<sigslot::single_threaded> {
public:
    TunnelToSocket(std::shared_ptr<LogComponent> log, std::vector<ConnectServerInfo> servers);
    ~TunnelToSocket() override;

    // "tunnel" picks the first server; any other label must equal a serverId.
    std::optional<ConnectServerInfo> FindTargetServer(const std::string& label) const override;
    // Connects to `server` and relays `tunnel` to it.
    void Start(const std::string& sessionId, std::unique_ptr<rtc::StreamInterface> tunnel,
               const ConnectServerInfo& server) override;

    // (server, retry count, error, retry flag out) when a local server closed
    // before its relay started; a listener sets the flag to try it again.
    sigslot::signal4<const ConnectServerInfo&, unsigned, int, bool&, sigslot::single_threaded> SignalRetry;

private:
    std::unique_ptr<rtc::Socket> CreateSocket(const ConnectServerInfo& server);
    void OnRelayClosed(TunnelRelay* relay, int error);

    const std::shared_ptr<LogComponent> log_;
    const std::vector<ConnectServerInfo> servers_;
    TunnelRelays relays_;
};

}  // namespace vopa
