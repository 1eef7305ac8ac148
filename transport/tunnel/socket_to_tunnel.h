#pragma once

#include <memory>
#include <string>

#include "api/task_queue/pending_task_safety_flag.h"
#include "base/logging/log_component.h"
#include "rtc_base/socket.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "transport/tunnel/tunnel_opener.h"
#include "transport/tunnel/tunnel_relays.h"

namespace vopa {

// Listens on 127.0.0.1 and relays every connection a local program makes to
// it over a new tunnel to one peer. Lives on the opener's thread, which has
// a socket server; relays it started outlive it.
class SocketToTunnel : public sigslot::has_slots<sigslot::single_threaded> {
public:
    // The opener outlives the endpoint.
    SocketToTunnel(const std::shared_ptr<LogComponent>& parentLog, TunnelOpener& opener);
    ~SocketToTunnel() override;

    // Starts listening on a free loopback port; false when already listening
    // or when binding or listening fails.
    bool Listen(const std::string& peerId, const std::string& label);
    // 127.0.0.1 and the port the system chose, once listening.
    rtc::SocketAddress LocalAddress() const;

private:
    void OnAccept(rtc::Socket* socket);
    void OpenTunnel(std::unique_ptr<rtc::Socket> accepted);

    const std::shared_ptr<LogComponent> log_;
    TunnelOpener& opener_;
    std::unique_ptr<rtc::Socket> listening_;
    std::string peerId_;
    std::string label_;
    const bool useRtcV2_ = false;
    TunnelRelays relays_;
    // Drops the tunnels not yet made when the endpoint goes.
    webrtc::ScopedTaskSafety safety_;
};

}  // namespace vopa
