#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnce_scratch_buffer.h"

namespace vopa {

// One of the connection's continuous zlib streams (Zlib, the two ZlibHex
// streams, ZRLE, the four Tight streams, the two Apple streams) and its
// progress through the current payload. The stream is created on first use
// and ended with the state.
struct ZlibStreamState {
    enum Resume : int32_t { kStart, kFirstInflate, kNextInflate, kDone };

    ZlibStreamState() = default;
    ZlibStreamState(const ZlibStreamState&) = delete;
    ZlibStreamState& operator=(const ZlibStreamState&) = delete;
    ~ZlibStreamState();

    bool created = false;
    int32_t resume = kStart;
    uint32_t remaining = 0;  // payload bytes not yet given to zlib
    // The last inflate filled the scratch buffer, so zlib may still hold
    // output although its input is used up.
    bool outputFull = false;
    VnceScratchBuffer* scratch = nullptr;
    z_stream stream{};
};

// Binds the stream to `scratch` (emptied) for a new payload, creating the
// stream on first use; an existing stream keeps its dictionary. False when
// zlib could not create it.
bool vnce_zlib_attach(ZlibStreamState* state, VnceScratchBuffer* scratch);
// The same, then the stream starts afresh.
bool vnce_zlib_attach_reset(ZlibStreamState* state, VnceScratchBuffer* scratch);

enum VnceZlibResult : int32_t { kVnceZlibDone = 0, kVnceZlibMore = 1, kVnceZlibFailed = 2 };

// One inflate of the payload into the scratch buffer. `prefixSize` 2 or 4
// reads the payload length first (big-endian); with 0 the caller has set
// `remaining`. Waits for 2 bytes before the first inflate, 1 before later
// ones; never takes bytes beyond the payload.
int32_t vnce_zlib(ZlibStreamState* state, int prefixSize, const uint8_t* bytes, size_t count, size_t* consumed);

enum class VnceInflateResult { kFinished, kNeedMore, kStreamFailed, kDecodeFailed, kBeyondRectangle };

// Inflates a payload and lets `decode` take what it can of the scratch
// buffer after every inflate, until the input runs out or the payload ends.
// decode() returns 0 when its rectangle (or tile) is complete, 1 when it
// wants more, 2 on failure; inflated bytes left over once it is complete
// fail the payload, so a stream can never make the decoder write more than
// its rectangle.
template <typename Decode>
VnceInflateResult vnce_inflate_and_decode(ZlibStreamState* state, int prefixSize, const uint8_t* bytes, size_t count,
                                          size_t* consumed, Decode decode) {
    *consumed = 0;
    for (;;) {
        size_t used = 0;
        const int32_t zlibResult = vnce_zlib(state, prefixSize, bytes + *consumed, count - *consumed, &used);
        *consumed += used;
        if (zlibResult == kVnceZlibFailed) return VnceInflateResult::kStreamFailed;
        const int32_t decodeResult = decode();
        if (decodeResult == 2) return VnceInflateResult::kDecodeFailed;
        if (decodeResult == 0 && state->scratch->unreadSize() > 0) return VnceInflateResult::kBeyondRectangle;
        if (zlibResult == kVnceZlibDone) return VnceInflateResult::kFinished;
        if (used == 0 && !state->outputFull) return VnceInflateResult::kNeedMore;
    }
}

// The decoder result (0 finished, 1 more, 2 failed) of a payload, with the
// log line of a failure; `decoder` names the caller.
int32_t vnce_inflate_decoder_result(VnceInflateResult result, const char* decoder);

}  // namespace vopa
