// What a direct computer sends on the LAN hello link, through the client's
// frame reading, in chunks whose size the first byte sets. In chunks or all
// at once, the same messages are handled in the same order and the link ends
// the same way; what waits unread stays below one frame and a chunk; each
// handled message written as a frame again reads back the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/streams/static_memory_stream.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "fuzz/stream_chunks.h"
#include "proto/frame_writer.h"
#include "transport/lan/local_peer_frames.h"

using vopa::fuzz::Require;
using vopa::local_peer::ReadEnd;
using ServerMessage = vopa::connect::ConnectLocalServerMesg;

namespace {

void CheckRoundTrip(const std::shared_ptr<vopa::LogComponent>& log, const ServerMessage& message) {
    const std::optional<std::string> frame = vopa::proto::EncodeFrame(message);
    Require(frame.has_value(), "a read message can be written");
    vopa::StaticMemoryStream written(*frame);
    std::vector<std::string> again;
    const ReadEnd end = vopa::local_peer::ReadServerMessages(
        log, written, [&again](const ServerMessage& read) { again.push_back(read.SerializeAsString()); });
    Require(end == ReadEnd::NeedMore && written.Available() == 0, "a written frame reads back whole");
    Require(again == std::vector<std::string>{message.SerializeAsString()}, "a written frame reads back the same");
}

// Reads `stream` as it arrives in chunks of `chunk` bytes.
vopa::fuzz::StreamOutcome ReadInChunks(const std::shared_ptr<vopa::LogComponent>& log, std::string_view stream,
                                       size_t chunk) {
    vopa::fuzz::StreamOutcome outcome;
    vopa::ByteQueueStream arrived{stream.size()};
    const auto handle = [&](const ServerMessage& message) {
        outcome.handled.push_back(message.SerializeAsString());
        CheckRoundTrip(log, message);
    };
    vopa::fuzz::FeedInChunks(stream, chunk, arrived, [&] {
        outcome.refused = vopa::local_peer::ReadServerMessages(log, arrived, handle) == ReadEnd::Refused;
        Require(outcome.refused || arrived.Available() < vopa::local_peer::kFrameLimit + chunk,
                "unread bytes stay within one frame");
        return !outcome.refused;
    });
    outcome.unread = arrived.Available();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    if (size == 0) return 0;
    const auto log = vopa::Logger::Instance()->GetComponent("lan");
    vopa::fuzz::RequireSameInChunksAndWhole(
        vopa::fuzz::AsText(data + 1, size - 1), vopa::fuzz::ChunkSize(data[0]),
        [&log](std::string_view stream, size_t chunk) { return ReadInChunks(log, stream, chunk); });
    return 0;
}
