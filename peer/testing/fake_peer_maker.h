#pragma once

#include <memory>
#include <vector>

#include "peer/server/peer_connections_server.h"
#include "peer/testing/fake_rtc_peer.h"

namespace vopa::testing {

// The connection maker of a server under test: makes FakeRtcPeers and keeps
// them with the requests and the ICE servers each was made with. Runs on the
// server's thread; tests read it after CreateTunnel returned.
struct FakePeerMaker {
    PeerConnectionsServer::ConnectionMaker Maker() {
        return [this](const PeerConnectionsServer& server, const PeerConnectionsServer::ConnectionRequest& request) {
            requests.push_back(request);
            iceServers.push_back(server.iceServers());
            auto peer = std::make_shared<FakeRtcPeer>();
            peer->connectionId = request.connectionId;
            peer->authCode = request.authCode;
            peer->makesStreams = makesStreams;
            peers.push_back(peer);
            return peer;
        };
    }

    bool makesStreams = true;
    std::vector<PeerConnectionsServer::ConnectionRequest> requests;
    std::vector<std::vector<RtcIceServer>> iceServers;
    std::vector<std::shared_ptr<FakeRtcPeer>> peers;
};

}  // namespace vopa::testing
