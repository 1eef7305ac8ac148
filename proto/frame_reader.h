#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace google::protobuf {
class MessageLite;
}

namespace vopa::proto {

enum class FrameStatus {
    Incomplete,   // the buffer does not hold the whole frame yet; nothing consumed
    Parsed,       // the message was read
    ParseFailed,  // malformed, or a required value missing at any depth; frame consumed
    BadLength,    // the size prefix is not a varint of at most 32 bits; the stream is lost
};

struct FrameRead {
    FrameStatus status = FrameStatus::Incomplete;
    // Bytes to drop from the front of the buffer: the whole frame once it is
    // buffered, whether or not it parsed, else 0.
    size_t consumed = 0;
    // Size prefix plus message, known as soon as the prefix is complete (0
    // before), so that a stream can refuse an oversized frame early.
    size_t frameSize = 0;
    // The message's length as the prefix gives it, known with frameSize.
    size_t messageSize = 0;
};

enum class LengthPrefix {
    Varint32,           // at most 5 bytes, the value within 32 bits
    Varint64LowBits,    // at most 10 bytes, of which the low 32 bits count, as protobuf's ReadVarint32 takes them
};

// Reads the length-delimited frame at the front of `buffer` into `message`,
// which is cleared first. The next frame always starts at the end of this one:
// a tag 0 that ends the message early leaves the rest of the frame unread, not
// mistaken for the next size prefix. On ParseFailed `message` holds what was
// read before the failure.
FrameRead ReadFrame(std::span<const uint8_t> buffer, google::protobuf::MessageLite& message,
                    LengthPrefix prefix = LengthPrefix::Varint32);

}  // namespace vopa::proto
