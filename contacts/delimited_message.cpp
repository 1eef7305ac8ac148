#include "contacts/delimited_message.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/logging/log.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

bool WriteDelimitedMessage(const google::protobuf::MessageLite& message, vopa::ByteOutputStream& out) {
    const auto frame = vopa::proto::EncodeFrame(message);
    return frame && out.Write(frame->data(), frame->size());
}

bool ReadDelimitedMessage(const std::shared_ptr<vopa::LogComponent>& log, vopa::ByteInputStream& in,
                          google::protobuf::MessageLite& message) {
    const uint64_t available = in.Available();
    if (available == 0) return false;
    const auto readable = static_cast<size_t>(std::min<uint64_t>(available, INT_MAX));
    const vopa::proto::FrameRead read = vopa::proto::ReadFrame({in.Data(readable), readable}, message);
    in.Consume(read.consumed);
    if (read.status == vopa::proto::FrameStatus::ParseFailed) {
        VOPA_LOG_ERROR(log, "Unable to parse message from stream - skipping");
    }
    return read.status == vopa::proto::FrameStatus::Parsed;
}
