// Length-delimited frames of every message of both schemas and of the stored
// blobs: the first byte picks the message, the rest is a stream of frames,
// read the way a stream reader does. A parsed message written as a frame
// again reads back the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fuzz/all_messages.h"
#include "fuzz/fuzz_input.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

using vopa::fuzz::Require;
using vopa::proto::FrameStatus;

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void CheckRoundTrip(const google::protobuf::MessageLite& message) {
    const std::optional<std::string> frame = vopa::proto::EncodeFrame(message);
    Require(frame.has_value(), "a parsed message can be written");
    const std::unique_ptr<google::protobuf::MessageLite> again(message.New());
    const auto read = vopa::proto::ReadFrame(Bytes(*frame), *again);
    Require(read.status == FrameStatus::Parsed && read.consumed == frame->size(), "a written frame reads back");
    Require(vopa::proto::SerializeMessage(*again) == vopa::proto::SerializeMessage(message),
            "a written frame reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr size_t kMessageCount = std::size(vopa::fuzz::kAllMessages);
    const std::unique_ptr<google::protobuf::MessageLite> message(vopa::fuzz::kAllMessages[data[0] % kMessageCount]->New());
    std::span<const uint8_t> stream(data + 1, size - 1);
    for (;;) {
        const auto read = vopa::proto::ReadFrame(stream, *message);
        if (read.status == FrameStatus::Incomplete || read.status == FrameStatus::BadLength) {
            Require(read.consumed == 0, "an unread frame consumes nothing");
            return 0;
        }
        Require(read.consumed > 0 && read.consumed <= stream.size() && read.consumed == read.frameSize,
                "a read frame is consumed whole");
        if (read.status == FrameStatus::Parsed) CheckRoundTrip(*message);
        stream = stream.subspan(read.consumed);
    }
}
