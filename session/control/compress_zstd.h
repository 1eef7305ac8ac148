#pragma once

#include <cstdint>
#include <memory>

#include "session/control/filtering_stream.h"

typedef struct ZSTD_CCtx_s ZSTD_CCtx;

namespace vopa {

class ByteOutputStream;
class LogComponent;

// Turns each write of the control stream into one frame: a flag byte (0 raw,
// 1 zstd), the payload length as a varint (padded with leading zero bytes
// to the width of the zstd bound in a zstd frame), the payload. Writes of up
// to 12 bytes go raw; the others go through one zstd stream that lasts as
// long as the filter and is flushed after every write.
class CompressZSTD : public FilteringStream {
public:
    // The largest write one frame takes.
    static constexpr uint64_t kMaxInput = 0x2000000;
    static constexpr uint64_t kMaxRawInput = 12;
    static constexpr int kLevel = 3;

    explicit CompressZSTD(const std::shared_ptr<LogComponent>& parentLog);
    CompressZSTD(const CompressZSTD&) = delete;
    CompressZSTD& operator=(const CompressZSTD&) = delete;
    ~CompressZSTD() override;

    // Takes everything readable as one message; an empty input gives no frame.
    bool Filter(ByteInputStream& input, FilterBuffer& output) override;

private:
    bool AppendRaw(const uint8_t* bytes, uint64_t length, FilterBuffer& output);
    bool AppendCompressed(const uint8_t* bytes, uint64_t length, FilterBuffer& output);

    const std::shared_ptr<LogComponent> log_;
    ZSTD_CCtx* const context_;
};

// zstd's worst case for `size` input bytes.
uint64_t CompressedBound(uint64_t size);
// The value as a base-128 varint, in one write.
bool WriteVarint32(uint32_t value, ByteOutputStream& output);

}  // namespace vopa
