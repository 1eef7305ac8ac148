#include "contacts/delimited_message.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/logging/log.h"
#include "proto/frame_writer.h"

using vopa::proto::FrameStatus;

bool WriteDelimitedMessage(const google::protobuf::MessageLite& message, vopa::ByteOutputStream& out) {
    const auto frame = vopa::proto::EncodeFrame(message);
    return frame && out.Write(frame->data(), frame->size());
}

FrameStatus ReadDelimitedMessage(const std::shared_ptr<vopa::LogComponent>& log, vopa::ByteInputStream& in,
                                 google::protobuf::MessageLite& message) {
    const uint64_t available = in.Available();
    if (available == 0) return FrameStatus::Incomplete;
    const auto readable = static_cast<size_t>(std::min<uint64_t>(available, INT_MAX));
    vopa::proto::FrameRead read = vopa::proto::ReadFrame({in.Data(readable), readable}, message);
    // No more than `readable` is ever looked at, so a longer frame would
    // stay incomplete for good.
    if (read.status == FrameStatus::Incomplete && read.frameSize > INT_MAX) read.status = FrameStatus::BadLength;
    in.Consume(read.consumed);
    if (read.status == FrameStatus::ParseFailed) {
        VOPA_LOG_ERROR(log, "Unable to parse message from stream - skipping");
    } else if (read.status == FrameStatus::BadLength) {
        VOPA_LOG_ERROR(log, "Bad message length in stream - cannot read on");
    }
    return read.status;
}
