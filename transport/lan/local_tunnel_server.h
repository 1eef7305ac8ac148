#pragma once

#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "base/time/time_val.h"
#include "peer/connect_stream_interface.h"

namespace vopa {

class RtcPeerInterface;

// What the LAN transport needs of its private peer-connection server. Runs on
// the session pump's thread.
class LocalTunnelServer {
public:
    virtual ~LocalTunnelServer() = default;

    // The stream of a new tunnel to `peerId`, there on return.
    virtual rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::string& peerId, const std::string& label,
                                                                    bool useRtcv2, const TimeVal& connectTimeout,
                                                                    const std::shared_ptr<LogComponent>& log) = 0;
    virtual void OnPeerMessage(const std::string& peerId, const std::string& connectionId, const std::string& data) = 0;
    virtual std::shared_ptr<RtcPeerInterface> FindPeerConnection(ConnectStreamInterface* stream) = 0;

    // (connection id, data, auth code) to be sent to the peer.
    signals::signal<void(const std::string&, const std::string&, const std::string&)> PeerSignalOut;
};

}  // namespace vopa
