#include "proto/frame_reader.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include <climits>

namespace vopa::proto {
namespace {

constexpr size_t kMaxVarint32Bytes = 5;
constexpr size_t kMaxVarint64Bytes = 10;

struct Prefix {
    FrameStatus status;  // Parsed when complete
    uint32_t value = 0;
    size_t bytes = 0;
};

Prefix ReadPrefix(std::span<const uint8_t> buffer, LengthPrefix form) {
    const size_t maxBytes = form == LengthPrefix::Varint32 ? kMaxVarint32Bytes : kMaxVarint64Bytes;
    uint64_t value = 0;
    for (size_t i = 0; i < maxBytes; ++i) {
        if (i == buffer.size()) return {FrameStatus::Incomplete};
        // Groups past the 64th bit are dropped; only the low 32 bits can count.
        if (i < 9) value |= uint64_t{buffer[i] & 0x7Fu} << (7 * i);
        if ((buffer[i] & 0x80u) == 0) {
            if (form == LengthPrefix::Varint32 && value > UINT32_MAX) break;
            return {FrameStatus::Parsed, static_cast<uint32_t>(value), i + 1};
        }
    }
    return {FrameStatus::BadLength};
}

}  // namespace

FrameRead ReadFrame(std::span<const uint8_t> buffer, google::protobuf::MessageLite& message, LengthPrefix form) {
    const Prefix prefix = ReadPrefix(buffer, form);
    if (prefix.status != FrameStatus::Parsed) return {prefix.status};

    const size_t frameSize = prefix.bytes + prefix.value;
    if (buffer.size() < frameSize) return {FrameStatus::Incomplete, 0, frameSize, prefix.value};

    FrameRead read{FrameStatus::ParseFailed, frameSize, frameSize, prefix.value};
    if (prefix.value > INT_MAX) {  // beyond what the runtime parses
        message.Clear();
        return read;
    }
    // The stream covers exactly the message, so the parse can never run into
    // the next frame and the next read starts after this one however it ends.
    google::protobuf::io::CodedInputStream input(buffer.data() + prefix.bytes,
                                                 static_cast<int>(prefix.value));
    // The partial parse and the explicit check say the same as the checking
    // parse without the runtime writing its own complaint to stderr.
    message.Clear();
    if (message.ParsePartialFromCodedStream(&input) && message.IsInitialized()) read.status = FrameStatus::Parsed;
    return read;
}

}  // namespace vopa::proto
