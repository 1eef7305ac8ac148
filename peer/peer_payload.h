#pragma once

#include <optional>
#include <string>

#include "proto/connect/peer_connection.pb.h"

namespace vopa {

// The signalling payload of a peer connection: a varint length, then one
// PeerConnectionMesg.
std::string WritePeerPayload(const connect::PeerConnectionMesg& message);
// Nothing when the payload is not exactly one such message.
std::optional<connect::PeerConnectionMesg> ReadPeerPayload(const std::string& payload);

}  // namespace vopa
