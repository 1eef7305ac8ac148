#pragma once

#include <cstdint>
#include <memory>

#include "base/streams/byte_input_stream.h"
#include "proto/bounded_frame_reader.h"
#include "proto/connect/service.pb.h"

namespace vopa {

class LogComponent;

// Takes the service's messages off the front of the received bytes: each is
// its length as a varint followed by the message.
class ConnectFrameReader {
public:
    // Longest message the service may send; a longer one ends the stream.
    static constexpr uint64_t kMaxFrameSize = 16 * 1024 * 1024;

    using Result = proto::FrameStep;

    explicit ConnectFrameReader(std::shared_ptr<LogComponent> log);

    // Reads the frame at the front of `input` into `message`.
    Result Next(ByteInputStream& input, connect::ConnectServerMesg& message) const;

private:
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
