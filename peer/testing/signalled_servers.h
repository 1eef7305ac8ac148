#pragma once

#include <memory>
#include <string>
#include <utility>

#include "api/make_ref_counted.h"
#include "base/logging/log_component.h"
#include "peer/server/peer_connections_server.h"
#include "peer/testing/loopback_port_allocator_factory.h"
#include "peer/testing/rtcv1_test_peer.h"
#include "rtc_base/thread.h"

namespace vopa::testing {

// Two peer-connection servers on the real back-ends, each on a thread of its
// own with a socket server, that hand each other their peer signals as the
// Connect service would: what "a" sends reaches "b" as coming from peer "a",
// and the other way. rtcv1 connections gather on 127.0.0.1 only.
class SignalledServers {
public:
    struct Side {
        std::string peerId;
        std::unique_ptr<rtc::Thread> thread = rtc::Thread::CreateWithSocketServer();
        std::shared_ptr<PeerConnectionsServer> server;

        template <typename F>
        auto On(F work) {
            return thread->BlockingCall(std::move(work));
        }
    };

    explicit SignalledServers(const std::shared_ptr<LogComponent>& log, bool bAcceptsIncoming = true) {
        a.peerId = "a";
        b.peerId = "b";
        for (Side* side : {&a, &b}) {
            side->thread->SetName(side->peerId.c_str(), nullptr);
            side->thread->Start();
            const bool acceptIncoming = side == &a ? false : bAcceptsIncoming;
            side->server = std::make_shared<PeerConnectionsServer>(
                log, acceptIncoming, PeerConnectionsServer::RealBackEnds([] {
                    return rtc::make_ref_counted<LoopbackNetworks<ProxyEnabledPortAllocatorFactory>>();
                }));
            side->server->identityCertificate = TestIdentity().first;
            side->server->identityKey = TestIdentity().second;
            side->server->SetThread(side->thread.get());
        }
        Relay(a, b);
        Relay(b, a);
    }
    ~SignalledServers() {
        // Each server goes on its own thread, with the connections it holds.
        for (Side* side : {&a, &b}) side->On([side] { side->server.reset(); });
        for (Side* side : {&a, &b}) side->thread->Stop();
    }

    Side a;
    Side b;

private:
    static void Relay(Side& from, Side& to) {
        std::weak_ptr<PeerConnectionsServer> receiver = to.server;
        rtc::Thread* const thread = to.thread.get();
        from.server->PeerSignalToSend.connect(
            [receiver, thread, fromId = from.peerId](RtcPeerInterface::PeerSignalType, const std::string&,
                                                     const std::string& connectionId, const std::string& data,
                                                     const std::string&) {
                thread->PostTask([receiver, fromId, connectionId, data] {
                    if (const auto server = receiver.lock()) server->OnPeerMessage(fromId, connectionId, data);
                });
            });
    }
};

}  // namespace vopa::testing
