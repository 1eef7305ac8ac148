#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "transport/transport_base.h"

namespace vopa {
class LogComponent;
}

// A chain of transports presented as one: connects its children strictly
// bottom first, each over the buffers of the one below, is connected once the
// last one is, and tears the whole chain down when any child fails.
class TransportAggregator : public TransportBase, public TransportUpdateHandler {
public:
    static constexpr int kMaxTransports = 16;

    explicit TransportAggregator(const std::shared_ptr<vopa::LogComponent>& parentLog);
    // Reports a disconnect if still connected or connecting, then disconnects
    // and destroys the children, last first.
    ~TransportAggregator() override;

    // Appends `transport` above the others and becomes its update handler.
    // False, and `transport` is destroyed, when the chain is already full.
    [[nodiscard]] bool AddTransport(std::unique_ptr<TransportBase> transport);
    int TransportCount() const { return count_; }

    void Connect() override;
    void Disconnect() override;
    // The pair of the child below the one being connected; two nulls before the first is.
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kTransportAggregatorId; }
    // The first child, bottom first, that has a local address.
    bool GetLocalAddress(sockaddr_storage* address) override;
    std::shared_ptr<vopa::RtcPeerInterface> GetPeerConnection() override;

    void OnTransportStateChanged(TransportBase* transport, int state, int error) override;
    void OnTransportEvent(TransportBase* transport, int event, const char* detail) override;

private:
    void ConnectNext();
    void DisconnectChildren();
    // The child whose buffers the layer above uses; null before the first is connected.
    TransportBase* TopConnected() const;

    const std::shared_ptr<vopa::LogComponent> log_;
    std::array<std::unique_ptr<TransportBase>, kMaxTransports> transports_;
    int32_t count_ = 0;
    int32_t current_ = 0;
};
