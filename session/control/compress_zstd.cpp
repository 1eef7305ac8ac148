/*
 * Turns each write of the control stream into one frame. Filter takes the whole input as a message
 * and appends it raw or compressed, depending on its length. One zstd context serves all
 * compressed frames, so the receiver has to decompress them in order as a single stream. Frames
 * are built in reserved space behind the buffer's current end and SetSize comes last, so a failed
 * append adds nothing to the output and leaves the input unconsumed.
 */
#include "session/control/compress_zstd.h"

#include <google/protobuf/io/coded_stream.h>
#include <zstd.h>

#include <cstring>
#include <string_view>

#include "base/logging/log.h"
#include "base/streams/byte_input_stream.h"
#include "base/streams/static_memory_stream.h"
#include "session/control/filter_buffer.h"

namespace vopa {
namespace {

constexpr uint8_t kFlagRaw = 0x00;
constexpr uint8_t kFlagZstd = 0x01;

size_t VarintSize(uint64_t value) {
    return google::protobuf::io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(value));
}

}  // namespace

// For 1000 bytes this gives 1000 + 3 + 63 = 1066; the last term only counts below 128 KiB.
uint64_t CompressedBound(uint64_t size) {
    return size + size / 256 + (size < 131072 ? (131072 - size) / 2048 : 0);
}

bool WriteVarint32(uint32_t value, ByteOutputStream& output) {
    // Five bytes are enough for 32 bits at seven bits each.
    uint8_t bytes[5];
    const uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(value, bytes);
    return output.Write(bytes, static_cast<uint64_t>(end - bytes));
}

CompressZSTD::CompressZSTD(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("compress_zstd")), context_(ZSTD_createCCtx()) {
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, kLevel);
}

CompressZSTD::~CompressZSTD() { ZSTD_freeCCtx(context_); }

bool CompressZSTD::Filter(ByteInputStream& input, FilterBuffer& output) {
    const uint64_t length = input.Available();
    if (length == 0) return true;
    if (length > kMaxInput) {
        VOPA_LOG_ERROR(log_, "Compress data size too big:{}", length);
        return false;
    }
    const uint8_t* bytes = input.Data(length);
    const bool appended =
        length <= kMaxRawInput ? AppendRaw(bytes, length, output) : AppendCompressed(bytes, length, output);
    if (appended) input.Consume(length);
    return appended;
}

bool CompressZSTD::AppendRaw(const uint8_t* bytes, uint64_t length, FilterBuffer& output) {
    VOPA_LOG_TRACE(log_, "Sending uncompressed: {} payload", length);
    const uint64_t start = output.size();
    if (!output.Reserve(start + 1 + VarintSize(length) + length)) return false;
    uint8_t* frame = output.data() + start;
    frame[0] = kFlagRaw;
    uint8_t* payload =
        google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(length), frame + 1);
    std::memcpy(payload, bytes, length);
    output.SetSize(static_cast<uint64_t>(payload + length - output.data()));
    return true;
}

bool CompressZSTD::AppendCompressed(const uint8_t* bytes, uint64_t length, FilterBuffer& output) {
    const uint64_t bound = CompressedBound(length);
    // The length field precedes a payload whose size is not known yet, so it is made wide enough
    // for the worst case.
    const size_t width = VarintSize(bound);
    const uint64_t start = output.size();
    if (!output.Reserve(start + 1 + width + bound)) return false;
    uint8_t* frame = output.data() + start;
    frame[0] = kFlagZstd;
    std::memset(frame + 1, 0, width);

    ZSTD_inBuffer in{bytes, length, 0};
    ZSTD_outBuffer out{frame + 1 + width, bound, 0};
    while (in.pos < in.size) {
        const size_t result = ZSTD_compressStream2(context_, &out, &in, ZSTD_e_continue);
        if (ZSTD_isError(result)) {
            VOPA_LOG_ERROR(log_, "Failed to compress: {}", result);
            return false;
        }
        if (out.pos == out.size && in.pos < in.size) break;  // cannot happen within the bound
    }
    size_t unflushed = 0;
    // Flushing pushes out all that zstd still holds, so the receiver can decode this message at
    // once. The zstd frame is not ended, which keeps the history for later writes.
    do {
        const size_t before = out.pos;
        unflushed = ZSTD_compressStream2(context_, &out, &in, ZSTD_e_flush);
        if (ZSTD_isError(unflushed)) {
            VOPA_LOG_ERROR(log_, "Flush failed: {}", unflushed);
            return false;
        }
        // No progress means the output is full; the check below then refuses the frame.
        if (out.pos == before) break;
    } while (unflushed > 0);

    const uint64_t compressed = out.pos;
    if (in.pos < in.size || unflushed > 0 || compressed == 0 || compressed > bound) {
        VOPA_LOG_ERROR(log_, "Could not write size");
        return false;
    }
    // The length is right-aligned in its zeroed field. For 1000 input bytes the field is 2 wide,
    // and a compressed size of 90 is stored as 0x00 0x5A.
    StaticMemoryStream field(frame + 1 + width - VarintSize(compressed), VarintSize(compressed));
    if (!WriteVarint32(static_cast<uint32_t>(compressed), field)) {
        VOPA_LOG_ERROR(log_, "Could not write size");
        return false;
    }
    VOPA_LOG_TRACE(log_, "Sending compressed input:{}, payload:{}", in.pos, compressed);
    output.SetSize(start + 1 + width + compressed);
    return true;
}

}  // namespace vopa
