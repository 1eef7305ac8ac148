#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams/byte_queue_stream.h"
#include "fuzz/fuzz_input.h"

namespace vopa::fuzz {

// The size of the chunks a stream arrives in, as the first byte of an input
// sets it.
inline size_t ChunkSize(uint8_t first) { return 1 + first % 64; }

// Writes `stream` into `arrived` a chunk at a time and lets `take` read
// after each chunk, until it returns false or the stream ends.
template <typename Take>
void FeedInChunks(std::string_view stream, size_t chunk, ByteQueueStream& arrived, Take take) {
    for (size_t at = 0; at < stream.size(); at += chunk) {
        const std::string_view part = stream.substr(at, chunk);
        arrived.Write(part.data(), part.size());
        if (!take()) return;
    }
}

// What a stream reader made of the bytes it was given.
struct StreamOutcome {
    std::vector<std::string> handled;  // each handled message, as bytes of the target's choice
    bool refused = false;
    uint64_t unread = 0;
};

// A stream reader must come to the same whether the stream arrives in
// chunks or all at once. `read(stream, chunk)` gives its outcome.
template <typename Read>
void RequireSameInChunksAndWhole(std::string_view stream, size_t chunk, Read read) {
    const StreamOutcome chunks = read(stream, chunk);
    const StreamOutcome whole = read(stream, stream.size() + 1);
    Require(chunks.handled == whole.handled, "in chunks or whole, the same messages are handled in order");
    Require(chunks.refused == whole.refused, "in chunks or whole, the stream ends the same way");
    // A refused stream keeps what arrived after the refusal, which differs.
    Require(chunks.refused || chunks.unread == whole.unread, "in chunks or whole, the same bytes wait");
}

}  // namespace vopa::fuzz
