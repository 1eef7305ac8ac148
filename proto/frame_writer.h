#pragma once

#include <optional>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace vopa::proto {

// Both writers serialise a message as it stands and never check required
// fields: a message that lacks one (a peer's incomplete value, copied on) is
// written without it, and the receiving side's parse rejects it. The runtime's
// checking calls would abort the process instead. None for a message of 2 GB or
// more, which the runtime refuses.

// The message alone, for a bytes field of another message.
std::optional<std::string> SerializeMessage(const google::protobuf::MessageLite& message);

// The length-delimited frame: the message's size as a varint, then the message,
// in one buffer of exactly that length, to be handed to a stream in one write.
std::optional<std::string> EncodeFrame(const google::protobuf::MessageLite& message);

}  // namespace vopa::proto
