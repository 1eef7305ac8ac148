#pragma once

#include <memory>
#include <vector>

#include "base/strings/mac_address.h"
#include "transport/transport_base.h"

namespace vopa {

class ConnectInterface;
class LogComponent;

// Wakes the computer and never waits for it: broadcasts magic packets on a
// pool thread (three passes) and, for an offline cloud computer, asks the
// Connect service to relay the request. Connected at once; carries no bytes.
class WolTransport : public TransportBase {
public:
    explicit WolTransport(const std::shared_ptr<LogComponent>& parentLog);

    void SetMacAddresses(const std::vector<MacAddress>& macAddresses) { macAddresses_ = macAddresses; }
    // Only for an offline cloud computer; null sends no relayed request.
    void SetConnectInterface(ConnectInterface* connect) { connect_ = connect; }

    void Connect() override;
    // Stays connected: there is nothing to stop.
    void Disconnect() override {}
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kWolTransportId; }

private:
    const std::shared_ptr<LogComponent> log_;
    std::vector<MacAddress> macAddresses_;
    ConnectInterface* connect_ = nullptr;
};

// The broadcast job: three passes over `macAddresses`, sleeping 0, 100 and 200 ms after them.
void SendWakeOnLanPasses(const std::vector<MacAddress>& macAddresses);

}  // namespace vopa
