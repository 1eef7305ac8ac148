#include "transport/tunnel/socket_to_tunnel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/logging/log.h"
#include "rtc_base/socket_server.h"
#include "platform/loopback_connection_owner.h"
#include "platform/rtc/socket_stream.h"
#include "rtc_base/thread.h"
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"
#include "transport/tunnel/tunnel_relay.h"
#include "transport/tunnel/tunnel_socket_options.h"

namespace vopa {

SocketToTunnel::SocketToTunnel(const std::shared_ptr<LogComponent>& parentLog, TunnelOpener& opener)
    : log_(parentLog->CreateChild("rtc_socktun")), opener_(opener) {}

SocketToTunnel::~SocketToTunnel() = default;

bool SocketToTunnel::Listen(const std::string& peerId, const std::string& label) {
    peerId_ = peerId;
    label_ = label;
    if (!listening_) {
        listening_.reset(rtc::Thread::Current()->socketserver()->CreateSocket(AF_INET, SOCK_STREAM));
        if (!listening_) {
            VOPA_LOG_ERROR(log_, "Could not create the listening socket: {}", std::strerror(errno));
            return false;
        }
        // Hooked once, so a Listen after a failed one does not accept twice.
        listening_->SignalReadEvent.connect(this, &SocketToTunnel::OnAccept);
    }
    if (listening_->GetState() != rtc::Socket::CS_CLOSED) {
        VOPA_LOG_ERROR(log_, "Already listening or connected");
        return false;
    }
    // Loopback only: nothing outside this computer can reach the tunnel.
    if (const int result = listening_->Bind(rtc::SocketAddress("127.0.0.1", 0)); result != 0) {
        VOPA_LOG_ERROR(log_, "Bind failed: {}", result);
        return false;
    }
    if (const int result = listening_->Listen(1); result != 0) {
        VOPA_LOG_ERROR(log_, "Listen failed: {}", result);
        return false;
    }
    return true;
}

rtc::SocketAddress SocketToTunnel::LocalAddress() const {
    return listening_ ? listening_->GetLocalAddress() : rtc::SocketAddress();
}

void SocketToTunnel::OnAccept(rtc::Socket* socket) {
    VOPA_LOG_DEBUG(log_, "Loopback connected, creating tunnel");
    rtc::SocketAddress remote;
    std::unique_ptr<rtc::Socket> accepted(socket->Accept(&remote));
    if (!accepted) return;
    // Any user of this computer can reach a loopback port; the tunnel is
    // only for our own user's programs.
    const auto owner = platform::LoopbackConnectionOwner(remote.port(), LocalAddress().port());
    if (owner != getuid()) {
        VOPA_LOG_WARN(log_, "Closing a loopback connection from port {} that is not our user's", remote.port());
        return;
    }
    SetTunnelSocketOptions(log_, *accepted);
    // Making a peer connection waits on this thread's socket server, which
    // one of its own socket events cannot enter again: the tunnel is made
    // on the thread's next turn.
    rtc::Thread::Current()->PostTask(
        webrtc::SafeTask(safety_.flag(), [this, accepted = std::move(accepted)]() mutable {
            OpenTunnel(std::move(accepted));
        }));
}

void SocketToTunnel::OpenTunnel(std::unique_ptr<rtc::Socket> accepted) {
    rtc::scoped_refptr<ConnectStreamInterface> tunnel =
        opener_.CreateTunnel(log_, peerId_, label_, useRtcV2_, std::string(), TimeVal{});
    if (!tunnel) {
        // Dropping the accepted socket closes the local connection.
        VOPA_LOG_ERROR(log_, "No tunnel to {}, closing the loopback connection", peerId_);
        return;
    }
    relays_.Add(TunnelRelay::Create(log_, std::make_unique<platform::SocketStream>(std::move(accepted)),
                                    std::make_unique<RefCountedStreamToDisposableStreamWrapper>(std::move(tunnel))));
}

}  // namespace vopa
