#pragma once

#include <memory>
#include <utility>

#include "transport/testing/fake_transport.h"

namespace vopa::testing {

// A fake transport that stands on a peer connection, as the Corran client
// expects of the transport it is ready on.
class PeerTransport : public transport::testing::FakeTransport {
public:
    explicit PeerTransport(std::shared_ptr<RtcPeerInterface> peer)
        : FakeTransport(11, std::make_shared<transport::testing::TransportJournal>()), peer_(std::move(peer)) {}
    std::shared_ptr<RtcPeerInterface> GetPeerConnection() override { return peer_; }

private:
    const std::shared_ptr<RtcPeerInterface> peer_;
};

}  // namespace vopa::testing
