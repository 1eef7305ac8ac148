/*
 * Takes one size-prefixed message off the front of a stream's buffered bytes, turning the parse
 * status and the size limit into a step for the caller.
 */
#include "proto/bounded_frame_reader.h"

#include <span>

#include "base/logging/log.h"
#include "base/streams/byte_input_stream.h"
#include "proto/frame_reader.h"

namespace vopa::proto {

BoundedFrameRead ReadBoundedFrame(const std::shared_ptr<LogComponent>& log, ByteInputStream& input,
                                  google::protobuf::MessageLite& message, size_t maxFrameSize) {
    const auto available = static_cast<size_t>(input.Available());
    if (available == 0) return {FrameStep::Incomplete};
    const FrameRead read = ReadFrame({input.Data(available), available}, message);
    // Comes before the Incomplete check: with a limit of 100, a prefix announcing 500 is refused
    // at once instead of waiting for the rest.
    if (read.status == FrameStatus::BadLength || read.frameSize > maxFrameSize) {
        return {FrameStep::Refused, read.frameSize};
    }
    if (read.status == FrameStatus::Incomplete) return {FrameStep::Incomplete, read.frameSize};
    // Frames that fail to parse are consumed too, so the next call starts at the following frame.
    input.Consume(read.consumed);
    if (read.status == FrameStatus::ParseFailed) {
        VOPA_LOG_ERROR(log, "Unable to parse message from stream - skipping");
        return {FrameStep::Skipped, read.frameSize};
    }
    return {FrameStep::Message, read.frameSize};
}

}  // namespace vopa::proto
