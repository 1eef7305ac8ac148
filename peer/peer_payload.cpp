#include "peer/peer_payload.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace vopa {

std::string WritePeerPayload(const connect::PeerConnectionMesg& message) {
    std::string payload;
    {
        google::protobuf::io::StringOutputStream output(&payload);
        google::protobuf::io::CodedOutputStream coded(&output);
        coded.WriteVarint32(static_cast<uint32_t>(message.ByteSizeLong()));
        message.SerializeWithCachedSizes(&coded);
    }
    return payload;
}

std::optional<connect::PeerConnectionMesg> ReadPeerPayload(const std::string& payload) {
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(payload.data()),
                                                 static_cast<int>(payload.size()));
    uint32_t length = 0;
    // The length covers exactly the bytes after it.
    if (!input.ReadVarint32(&length) || length != payload.size() - input.CurrentPosition()) return std::nullopt;
    // Parsed from the bytes themselves: a tag 0 anywhere in them is refused,
    // even as their last byte, where a coded stream would take it as the end.
    connect::PeerConnectionMesg message;
    if (!message.ParseFromArray(payload.data() + input.CurrentPosition(), static_cast<int>(length))) return std::nullopt;
    return message;
}

}  // namespace vopa
