/*
 * Frames a peer message as a varint length followed by the protobuf bytes, and reads back only a
 * payload that is exactly one such frame.
 */
#include "peer/rtcv1/peer_payload.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace vopa {

std::string WritePeerPayload(const connect::PeerConnectionMesg& message) {
    std::string payload;
    {
        // The inner scope destroys both streams before the return, since buffered output is
        // settled in payload only then.
        google::protobuf::io::StringOutputStream output(&payload);
        google::protobuf::io::CodedOutputStream coded(&output);
        // ByteSizeLong must come first: it caches the sizes that SerializeWithCachedSizes relies
        // on.
        coded.WriteVarint32(static_cast<uint32_t>(message.ByteSizeLong()));
        message.SerializeWithCachedSizes(&coded);
    }
    return payload;
}

std::optional<connect::PeerConnectionMesg> ReadPeerPayload(const std::string& payload) {
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(payload.data()),
                                                 static_cast<int>(payload.size()));
    // A 3-byte message makes a 4-byte payload: the length reads 3 and equals 4 - 1.
    uint32_t length = 0;
    // The length covers exactly the bytes after it.
    if (!input.ReadVarint32(&length) || length != payload.size() - input.CurrentPosition()) return std::nullopt;
    const auto limit = input.PushLimit(static_cast<int>(length));
    connect::PeerConnectionMesg message;
    // Parsing can stop early and still succeed, so leftover bytes are refused too.
    if (!message.ParseFromCodedStream(&input) || input.BytesUntilLimit() != 0) return std::nullopt;
    input.PopLimit(limit);
    return message;
}

}  // namespace vopa
