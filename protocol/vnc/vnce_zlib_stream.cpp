/*
 * Inflates the payloads of a connection's continuous zlib streams in steps, as their bytes arrive.
 * A caller attaches a stream to a scratch buffer for each payload, then calls vnce_zlib repeatedly
 * and drains the buffer between calls. The resume step, the remaining byte count and the
 * outputFull flag carry the progress from one call to the next. The dictionary outlives the
 * payload unless the caller asks for a reset.
 */
#include "protocol/vnc/vnce_zlib_stream.h"

#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_logs.h"

namespace vopa {

ZlibStreamState::~ZlibStreamState() {
    if (created) inflateEnd(&stream);
}

// Progress is cleared even for an existing stream, so a caller that uses no length prefix must set
// `remaining` after attaching, not before.
bool vnce_zlib_attach(ZlibStreamState* state, VnceScratchBuffer* scratch) {
    state->scratch = scratch;
    state->resume = ZlibStreamState::kStart;
    state->remaining = 0;
    state->outputFull = false;
    scratch->Clear();
    if (state->created) return true;
    state->stream = z_stream{};
    if (inflateInit(&state->stream) != Z_OK) {
        VOPA_LOG_ERROR(VnceZlibLog(), "zlib init failed");
        return false;
    }
    // Set only after zlib succeeded, so a failed attempt is repeated next time and the destructor
    // does not end a stream that never began.
    state->created = true;
    return true;
}

bool vnce_zlib_attach_reset(ZlibStreamState* state, VnceScratchBuffer* scratch) {
    if (!vnce_zlib_attach(state, scratch)) return false;
    inflateReset(&state->stream);
    return true;
}

int32_t vnce_zlib(ZlibStreamState* state, int prefixSize, const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    if (state->resume == ZlibStreamState::kDone) return kVnceZlibDone;
    if (state->resume == ZlibStreamState::kStart) {
        if (prefixSize > 0) {
            // Nothing is consumed until the whole prefix is present, so the caller must offer the
            // same bytes again.
            if (count < static_cast<size_t>(prefixSize)) return kVnceZlibMore;
            uint32_t length = 0;
            // For example 00 00 01 2C becomes 300.
            for (int i = 0; i < prefixSize; ++i) length = length << 8 | bytes[i];
            state->remaining = length;
            bytes += prefixSize;
            count -= prefixSize;
            *consumed = prefixSize;
        }
        VOPA_LOG_TRACE(VnceZlibLog(), "Zlib: Payload: {} bytes", state->remaining);
        state->resume = ZlibStreamState::kFirstInflate;
    }
    const size_t needed = state->resume == ZlibStreamState::kFirstInflate ? 2 : 1;
    // After a full buffer zlib may have output ready without new input, so that case goes on even
    // with no bytes.
    if (count < needed && !state->outputFull) return kVnceZlibMore;

    VnceScratchBuffer& scratch = *state->scratch;
    scratch.Compact();
    const uint32_t inputGiven = static_cast<uint32_t>(std::min<size_t>(count, state->remaining));
    const uint32_t outputGiven = static_cast<uint32_t>(scratch.freeSize());
    z_stream& stream = state->stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = inputGiven;
    stream.next_out = scratch.freeSpace();
    stream.avail_out = outputGiven;
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const uint32_t used = inputGiven - stream.avail_in;
    const uint32_t produced = outputGiven - stream.avail_out;
    // A drained buffer asked again for zlib's held-back output may find none.
    const bool nothingHeldBack = result == Z_BUF_ERROR && state->outputFull && inputGiven == 0;
    // Z_STREAM_END fails too, since these streams are expected to continue. An empty payload also
    // ends here: inflate gets no input and returns Z_BUF_ERROR while outputFull is false.
    if (result != Z_OK && !nothingHeldBack) {
        VOPA_LOG_ERROR(VnceZlibLog(), "Stream error: {}", stream.msg ? stream.msg : zError(result));
        return kVnceZlibFailed;
    }
    scratch.Produced(produced);
    VOPA_LOG_TRACE(VnceZlibLog(), "In: {} bytes, Out: {} bytes, buffer size: {}", used, produced,
                   scratch.unreadSize());
    *consumed += used;
    state->remaining -= used;
    state->outputFull = produced > 0 && stream.avail_out == 0;
    // Used-up input alone does not finish the payload; a full buffer calls for another round.
    if (state->remaining > 0 || state->outputFull) {
        state->resume = ZlibStreamState::kNextInflate;
        return kVnceZlibMore;
    }
    state->resume = ZlibStreamState::kDone;
    return kVnceZlibDone;
}

int32_t vnce_inflate_decoder_result(VnceInflateResult result, const char* decoder) {
    switch (result) {
    case VnceInflateResult::kFinished: return 0;
    case VnceInflateResult::kNeedMore: return 1;
    case VnceInflateResult::kStreamFailed: VOPA_LOG_ERROR(VnceZlibLog(), "vnce_zlib failed"); break;
    case VnceInflateResult::kDecodeFailed: VOPA_LOG_ERROR(VnceZlibLog(), "{}: vnce_raw failed", decoder); break;
    case VnceInflateResult::kBeyondRectangle:
        VOPA_LOG_ERROR(VnceZlibLog(), "{}: the stream inflated more bytes than the rectangle holds", decoder);
        break;
    }
    return 2;
}

}  // namespace vopa
