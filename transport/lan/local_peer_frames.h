#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/logging/log_component.h"
#include "base/streams/byte_input_stream.h"
#include "proto/connect/local_peer.pb.h"

// The LAN hello link to a direct computer: every message is its length as a
// varint followed by the message bytes.
namespace vopa::local_peer {

// A host frame above this ends the connection: a peer must not make us
// buffer without bound.
inline constexpr size_t kFrameLimit = 1024 * 1024;

connect::ConnectLocalClientMesg ClientHello();
connect::ConnectLocalClientMesg Ping();
// The signal goes in field 4 once a server hello was received, else in field
// 1; an empty auth code is left out.
connect::ConnectLocalClientMesg PeerSignal(const std::string& connectionId, const std::string& data,
                                           const std::string& authCode, bool afterServerHello);

// The framed message, ready to be written in one piece; none when it cannot
// be serialised.
std::optional<std::string> Frame(const connect::ConnectLocalClientMesg& message);

enum class ReadEnd {
    NeedMore,  // every whole frame was handled; the rest waits for more bytes
    Refused,   // a frame above the limit or a corrupt length: end the connection
};

// Hands each whole host message at the front of `in` to `handle`, in order,
// consuming it. A frame that does not parse is logged and skipped, and the
// frames behind it are still handled.
ReadEnd ReadServerMessages(const std::shared_ptr<LogComponent>& log, ByteInputStream& in,
                           const std::function<void(const connect::ConnectLocalServerMesg&)>& handle);

}  // namespace vopa::local_peer
