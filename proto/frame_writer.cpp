/*
 * Turns a protobuf message into bytes, either bare or behind a varint size, and returns nothing
 * when the message is too large or the runtime refuses to write it.
 */
#include "proto/frame_writer.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>

#include <climits>

namespace vopa::proto {

using google::protobuf::io::ArrayOutputStream;
using google::protobuf::io::CodedOutputStream;

std::optional<std::string> SerializeMessage(const google::protobuf::MessageLite& message) {
    std::string bytes;
    if (!message.SerializePartialToString(&bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> EncodeFrame(const google::protobuf::MessageLite& message) {
    const size_t size = message.ByteSizeLong();
    if (size > INT_MAX) return std::nullopt;
    const uint32_t size32 = static_cast<uint32_t>(size);
    // Sized up front so that prefix and message share one buffer: a 206-byte message has a
    // two-byte prefix and gets 2 + 206 = 208 bytes.
    std::string frame(CodedOutputStream::VarintSize32(size32) + size, '\0');
    ArrayOutputStream buffer(frame.data(), static_cast<int>(frame.size()));
    CodedOutputStream output(&buffer);
    output.WriteVarint32(size32);
    if (!message.SerializePartialToCodedStream(&output)) return std::nullopt;
    return frame;
}

}  // namespace vopa::proto
