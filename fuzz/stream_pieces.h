#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams/byte_queue_stream.h"
#include "fuzz/fuzz_input.h"

namespace vopa::fuzz {

// The size of the pieces a stream arrives in, as the first byte of an input
// sets it.
inline size_t PieceSize(uint8_t first) { return 1 + first % 64; }

// Writes `stream` into `arrived` a piece at a time and lets `take` read
// after each piece, until it returns false or the stream ends.
template <typename Take>
void FeedInPieces(std::string_view stream, size_t piece, ByteQueueStream& arrived, Take take) {
    for (size_t at = 0; at < stream.size(); at += piece) {
        const std::string_view part = stream.substr(at, piece);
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
// pieces or all at once. `read(stream, piece)` gives its outcome.
template <typename Read>
void RequireSameInPiecesAndWhole(std::string_view stream, size_t piece, Read read) {
    const StreamOutcome pieces = read(stream, piece);
    const StreamOutcome whole = read(stream, stream.size() + 1);
    Require(pieces.handled == whole.handled, "in pieces or whole, the same messages are handled in order");
    Require(pieces.refused == whole.refused, "in pieces or whole, the stream ends the same way");
    // A refused stream keeps what arrived after the refusal, which differs.
    Require(pieces.refused || pieces.unread == whole.unread, "in pieces or whole, the same bytes wait");
}

}  // namespace vopa::fuzz
