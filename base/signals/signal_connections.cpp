#include "base/signals/signal_connections.h"

namespace vopa {

void SignalConnections::ControlBlock::DisconnectAll(bool wait) {
    for (const auto& connection : connections) connection.disconnect();
    if (wait) {
        // Every flag is already cleared, so waiting for one connection never
        // lets another start a call.
        for (const auto& connection : connections) {
            connection.disconnect();
            connection.wait_until_idle();
        }
    }
    connections.clear();
}

SignalConnections::SignalConnections(std::string name, ThreadRunner* runner)
    : block_(std::make_shared<ControlBlock>(std::move(name), runner)) {}

SignalConnections::~SignalConnections() {
    block_->ownerGone.store(true);
    block_->DisconnectAll(false);
}

void SignalConnections::Add(signals::connection connection) {
    if (connection.connected()) block_->connections.push_back(std::move(connection));
}

void SignalConnections::DisconnectAll(bool wait) { block_->DisconnectAll(wait); }

}  // namespace vopa
