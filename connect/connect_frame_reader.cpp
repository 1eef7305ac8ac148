/*
 * Turns the limit on a message into one on the whole frame and lets proto::ReadBoundedFrame do the
 * reading, logging an error when it refuses a frame.
 */
#include "connect/connect_frame_reader.h"

#include "base/logging/log.h"

namespace vopa {
namespace {

// Bytes a varint takes at seven bits each: 127 needs one, 128 two. The message limit of 16777216
// needs four, which makes kMaxFramedSize 16777220.
constexpr uint64_t VarintSize(uint64_t value) { return value < 0x80 ? 1 : 1 + VarintSize(value >> 7); }

// The longest frame, length prefix included, whose message stays in bounds.
constexpr uint64_t kMaxFramedSize = ConnectFrameReader::kMaxFrameSize + VarintSize(ConnectFrameReader::kMaxFrameSize);

}  // namespace

ConnectFrameReader::ConnectFrameReader(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

ConnectFrameReader::Result ConnectFrameReader::Next(ByteInputStream& input,
                                                    connect::ConnectServerMesg& message) const {
    const proto::BoundedFrameRead read = proto::ReadBoundedFrame(log_, input, message, kMaxFramedSize);
    // Nothing is closed here; the caller has to act on the returned Refused.
    if (read.step == Result::Refused) {
        VOPA_LOG_ERROR(log_, "Frame of {} bytes from the service is over the limit of {} - closing", read.frameSize,
                       kMaxFramedSize);
    }
    return read.step;
}

}  // namespace vopa
