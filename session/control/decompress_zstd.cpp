/*
 * Splits buffered control bytes into frames and appends their plain content to the output. Filter
 * walks the frames at the front of the input, ReadFrame parses one header and copies or decodes
 * its payload, and Decompress feeds zstd payloads to one context kept for the object's lifetime.
 * Each payload continues the zstd stream of the one before, so frames must arrive in order and be
 * decoded once.
 */
#include "session/control/decompress_zstd.h"

#include <zstd.h>

#include <algorithm>

#include "base/logging/log.h"
#include "base/streams/byte_input_stream.h"
#include "session/control/filter_buffer.h"

namespace vopa {
namespace {

// Counts padding and length bytes together; the largest payload length needs 26 bits, so four
// bytes without padding.
constexpr uint64_t kLengthFieldMax = 5;

struct Varint {
    bool complete = false;
    uint64_t value = 0;
    uint64_t bytes = 0;
};

// Low groups come first: A8 05 gives 40 + (5 << 7) = 680. Without a final byte complete stays
// false, and the value is only partial.
Varint ReadVarint(const uint8_t* bytes, uint64_t available) {
    Varint varint;
    for (uint64_t i = 0; i < available; ++i) {
        varint.value |= uint64_t{bytes[i] & 0x7Fu} << (7 * i);
        if ((bytes[i] & 0x80u) == 0) {
            varint.complete = true;
            varint.bytes = i + 1;
            return varint;
        }
    }
    return varint;
}

}  // namespace

DecompressZSTD::DecompressZSTD(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("compress_zstd")), context_(ZSTD_createDCtx()) {}

DecompressZSTD::~DecompressZSTD() { ZSTD_freeDCtx(context_); }

bool DecompressZSTD::Filter(ByteInputStream& input, FilterBuffer& output) {
    const uint64_t available = input.Available();
    const uint8_t* bytes = input.Data(available);
    const uint64_t outputBefore = output.size();
    uint64_t position = 0;
    // The mark is tested between frames, so the last frame may carry the output past it.
    while (position < available && output.size() <= kOutputHighWater) {
        uint64_t frameSize = 0;
        const Step step = ReadFrame(bytes + position, available - position, output, frameSize);
        if (step == Step::Fail) {
            // Also drops frames decoded earlier in this call, since none was consumed. The zstd
            // context is not rewound, so the call cannot be repeated.
            output.SetSize(outputBefore);
            return false;
        }
        if (step == Step::Wait) break;
        position += frameSize;
    }
    input.Consume(position);
    VOPA_LOG_TRACE(log_, "Processed compressed payload: {}, decompressed size: {}", position, output.size());
    return true;
}

// Needs at least one available byte, and sets frameSize only on Done.
DecompressZSTD::Step DecompressZSTD::ReadFrame(const uint8_t* frame, uint64_t available, FilterBuffer& output,
                                               uint64_t& frameSize) {
    const uint8_t flag = frame[0];
    const uint8_t* field = frame + 1;
    const uint64_t fieldBytes = std::min(kLengthFieldMax, available - 1);
    // Leading zeros are padding, so 00 28 is a length of 40 and a lone 00 is still unfinished.
    const uint64_t padding = static_cast<uint64_t>(std::find_if(field, field + fieldBytes,
                                                                [](uint8_t byte) { return byte != 0; }) -
                                                   field);
    const Varint length = ReadVarint(field + padding, fieldBytes - padding);
    if (!length.complete) {
        if (fieldBytes < kLengthFieldMax) return Step::Wait;
        // Five bytes hold any length a writer gives; more never make one.
        VOPA_LOG_ERROR(log_, "Bad length field");
        return Step::Fail;
    }
    // Tested before waiting, so an impossible length fails at once.
    if (length.value > kMaxPayload) {
        VOPA_LOG_ERROR(log_, "Bad payload size");
        return Step::Fail;
    }
    const uint64_t header = 1 + padding + length.bytes;
    if (available - header < length.value) {
        VOPA_LOG_TRACE(log_, "Did not get full payload yet: currentsize:{}, payload:{}", available - header,
                       length.value);
        return Step::Wait;
    }
    const uint8_t* payload = frame + header;
    const uint64_t before = output.size();
    const bool compressed = (flag & 1) != 0;
    // Either branch may leave partial output on failure; Filter trims it.
    if (compressed ? !Decompress(payload, length.value, output) : !output.Append(payload, length.value)) {
        return Step::Fail;
    }
    VOPA_LOG_TRACE(log_, "Decompressed frame: compressed:{} payload:{} bytes decomp:{}", compressed, length.value,
                   output.size() - before);
    frameSize = header + length.value;
    return Step::Done;
}

bool DecompressZSTD::Decompress(const uint8_t* payload, uint64_t length, FilterBuffer& output) {
    const uint64_t start = output.size();
    // One byte past the limit tells a payload that reaches it from one that passes it.
    const uint64_t end = start + kMaxPayload + 1;
    ZSTD_inBuffer in{payload, length, 0};
    // From an empty buffer the capacity goes 0x20000, 0x40000, 0x80000 and so on, up to the bound.
    for (;;) {
        // At least a step of room, doubling so that a large payload is not
        // copied again at every step; never past the bound.
        if (output.size() + kGrowStep > output.capacity() &&
            !output.Reserve(std::min(std::max(output.size() + kGrowStep, 2 * output.capacity()), end))) {
            return false;
        }
        // The block may already be larger than this payload's bound, so the room is cut to it; the
        // check below keeps it at one byte or more.
        const uint64_t room = std::min(output.capacity(), end) - output.size();
        ZSTD_outBuffer out{output.data() + output.size(), room, 0};
        const size_t result = ZSTD_decompressStream(context_, &out, &in);
        if (ZSTD_isError(result)) {
            VOPA_LOG_ERROR(log_, "decomp failed: {:x}", result);
            return false;
        }
        output.SetSize(output.size() + out.pos);
        if (output.size() - start > kMaxPayload) {
            VOPA_LOG_ERROR(log_, "Decompressed payload over {} bytes", kMaxPayload);
            return false;
        }
        // A completely filled output may mean zstd still holds bytes, so loop again even when the
        // input is used up.
        if (in.pos == in.size && out.pos < out.size) return true;
    }
}

}  // namespace vopa
