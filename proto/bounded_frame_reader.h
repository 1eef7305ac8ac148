#pragma once

#include <cstddef>
#include <memory>

namespace google::protobuf {
class MessageLite;
}

namespace vopa {
class ByteInputStream;
class LogComponent;
}  // namespace vopa

namespace vopa::proto {

enum class FrameStep {
    Message,     // the next message was read and its frame consumed
    Incomplete,  // the next frame is not all there yet; nothing consumed
    Skipped,     // the next frame did not parse; it was consumed and logged
    Refused,     // a frame over the limit or a corrupt length: the stream cannot go on; nothing consumed
};

struct BoundedFrameRead {
    FrameStep step = FrameStep::Incomplete;
    // Size prefix plus message once the prefix is complete, else 0; what a
    // refusal reports.
    size_t frameSize = 0;
};

// Reads the frame at the front of `input` into `message`, refusing one whose
// size prefix plus message is over `maxFrameSize` as soon as the prefix is
// there, so that a peer cannot make the stream buffer without bound. Only the
// caller knows what its stream is, so a refusal is left to it to log.
BoundedFrameRead ReadBoundedFrame(const std::shared_ptr<LogComponent>& log, ByteInputStream& input,
                                  google::protobuf::MessageLite& message, size_t maxFrameSize);

}  // namespace vopa::proto
