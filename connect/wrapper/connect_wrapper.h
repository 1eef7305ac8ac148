#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/signals/signal_connections.h"
#include "connect/connect_interface_callbacks.h"
#include "connect/connect_vopa.h"
#include "connect/wrapper/connect_peer_connection_glue.h"
#include "peer/server/peer_connections_server.h"
#include "proto/connect/peer_payload.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

class ServerContact;
class ServerContactList;
class ThreadRunner;

enum ConnectWrapperState : int32_t {
    kConnectWrapperSignedOff = 0,
    kConnectWrapperSigningIn = 1,
    kConnectWrapperSignedOn = 2,
};

// The application's one handle on the cloud side: owns the Connect client
// and the server of the cloud sessions, and keeps the computer list in step
// with what the service reports. Lives on the GUI thread, where the client's
// events arrive through the Qt bridge.
class ConnectWrapper : public ConnectInterfaceCallbacks {
public:
    // `guiRunner` is the GUI thread's; `localSorvelId` gives this device's own id.
    ConnectWrapper(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
                   ConnectVopa::EndpointsSource endpoints = [] { return ProcessServiceEndpoints(); },
                   std::function<std::string()> localSorvelId = nullptr);
    ConnectWrapper(const ConnectWrapper&) = delete;
    ConnectWrapper& operator=(const ConnectWrapper&) = delete;
    ~ConnectWrapper() override;

    ConnectVopa& connect() { return connect_; }
    PeerConnectionsServer& server() { return server_; }
    // Not owned; records are left alone while none is set.
    void SetComputerList(ServerContactList* list) { computers_ = list; }
    ConnectWrapperState state() const { return state_; }

    void OnSignOn() override;
    void OnSigningIn() override;
    void OnClose(int32_t reason, int32_t error) override;
    void OnStatusUpdate(const std::string& peerId, bool online) override;
    void OnServerInfo(const ConnectServerInfo& info) override;

    // Every cloud computer goes offline.
    void SetAllOffline();
    void UpdateActiveSessions(const std::string& peerId,
                              const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions);

    sigslot::signal2<ConnectWrapper*, ConnectWrapperState> SignalStateChanged;

private:
    void SetState(ConnectWrapperState state);
    // Whether the record changed.
    static bool UpdateFromServerInfo(ServerContact& record, const ConnectServerInfo& info);

    const std::shared_ptr<LogComponent> log_;
    const std::function<std::string()> localSorvelId_;
    ConnectVopa connect_;
    PeerConnectionsServer server_;
    ConnectPeerConnectionGlue glue_;
    ServerContactList* computers_ = nullptr;
    ConnectWrapperState state_ = kConnectWrapperSignedOff;
    SignalConnections signalConnections_;
};

}  // namespace vopa
