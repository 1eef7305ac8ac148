/*
 * Compresses or expands one buffer with a single zlib call on a fresh stream, so no dictionary
 * carries over between calls. After that call the output vector is cut to the bytes produced, or
 * to nothing on an error.
 */
#include "protocol/vnc/vnc_zlib.h"

#include <zlib.h>

#include <limits>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"

namespace vopa {

bool vnc_zlib_deflate(const uint8_t* bytes, size_t length, std::vector<uint8_t>* compressed) {
    // zlib counts its buffers in uInt, which can be narrower than size_t, so a longer input would
    // be truncated.
    if (length > std::numeric_limits<uInt>::max()) return false;
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) {
        VOPA_LOG_ERROR(GetUnknownLogComponent(), "defalteInit failed");
        return false;
    }
    // deflateBound holds for a finished stream; a sync flush adds an empty
    // stored block.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(length)) + 16;
    try {
        compressed->resize(bound);
    } catch (const std::bad_alloc&) {
        VOPA_LOG_ERROR(GetUnknownLogComponent(), "Could not reset to size: {}", bound);
        // Each exit after a successful deflateInit must free the stream's internal state.
        deflateEnd(&stream);
        return false;
    }
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = compressed->data();
    stream.avail_out = static_cast<uInt>(compressed->size());
    // A sync flush ends the output on a byte boundary without finishing the stream, hence Z_OK
    // below and not Z_STREAM_END.
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    // Room left over means the flush is complete.
    const bool ok = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    if (!ok) VOPA_LOG_ERROR(GetUnknownLogComponent(), "deflate failed");
    compressed->resize(ok ? stream.total_out : 0);
    deflateEnd(&stream);
    return ok;
}

bool vnc_zlib_inflate(const uint8_t* bytes, size_t length, std::vector<uint8_t>* out) {
    if (length > std::numeric_limits<uInt>::max() || out->size() > std::numeric_limits<uInt>::max()) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        VOPA_LOG_ERROR(GetUnknownLogComponent(), "zlib init failed");
        return false;
    }
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = out->data();
    // The caller sizes *out beforehand, as that size is the room offered: 100 bytes holding 60 of
    // output are cut to 60.
    stream.avail_out = static_cast<uInt>(out->size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // Z_OK must pass too, because data from vnc_zlib_deflate has no end-of-stream marker.
    const bool ok = result == Z_OK || result == Z_STREAM_END;
    if (!ok) VOPA_LOG_ERROR(GetUnknownLogComponent(), "zlib stream error: {}", stream.msg ? stream.msg : "none");
    out->resize(ok ? stream.total_out : 0);
    inflateEnd(&stream);
    return ok;
}

}  // namespace vopa
