#include "connect/connect_frame_reader.h"

#include <span>

#include "base/logging/log.h"
#include "proto/frame_reader.h"

namespace vopa {
namespace {

constexpr uint64_t VarintSize(uint64_t value) { return value < 0x80 ? 1 : 1 + VarintSize(value >> 7); }

// The longest frame, length prefix included, whose message stays in bounds.
constexpr uint64_t kMaxFramedSize = ConnectFrameReader::kMaxFrameSize + VarintSize(ConnectFrameReader::kMaxFrameSize);

}  // namespace

ConnectFrameReader::ConnectFrameReader(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

ConnectFrameReader::Result ConnectFrameReader::Next(ByteInputStream& input,
                                                    connect::ConnectServerMesg& message) const {
    const auto available = static_cast<size_t>(input.Available());
    if (available == 0) return Result::Incomplete;
    const proto::FrameRead read = proto::ReadFrame({input.Data(), available}, message);
    if (read.status == proto::FrameStatus::BadLength || read.frameSize > kMaxFramedSize) {
        VOPA_LOG_ERROR(log_, "Frame of {} bytes from the service is over the limit of {} - closing", read.frameSize,
                       kMaxFramedSize);
        return Result::Refused;
    }
    if (read.status == proto::FrameStatus::Incomplete) return Result::Incomplete;
    input.Consume(read.consumed);
    if (read.status == proto::FrameStatus::ParseFailed) {
        VOPA_LOG_ERROR(log_, "Unable to parse message from stream - skipping");
        return Result::Skipped;
    }
    return Result::Message;
}

}  // namespace vopa
