#pragma once

#include <memory>

#include "session/rdp/mstsc_wrapper.h"
#include "ui/shell/rdp_client_launcher.h"

namespace vopa {

// RDP computers opened in the system's Remote Desktop client.
class MstscClientLauncher : public RdpClientLauncher {
public:
    MstscClientLauncher(const std::shared_ptr<LogComponent>& parentLog, PeerConnectionsServer& server)
        : clients_(parentLog, server) {}

    bool IsSessionRunning(const std::shared_ptr<ServerContact>& contact) override {
        return clients_.IsSessionRunning(contact);
    }
    void LaunchContact(const std::shared_ptr<ServerContact>& contact) override { clients_.LaunchContact(contact); }
    void TerminateSession(const std::shared_ptr<ServerContact>& contact) override {
        clients_.TerminateSession(contact);
    }

private:
    MSTSCWrapper clients_;
};

}  // namespace vopa
