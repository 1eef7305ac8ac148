#pragma once

#include <cstdint>
#include <memory>

#include "session/control/filtering_stream.h"

typedef struct ZSTD_DCtx_s ZSTD_DCtx;

namespace vopa {

class LogComponent;

// Reads the frames CompressZSTD writes: appends the plain bytes of every
// complete frame at the front of the input and consumes those frames. An
// incomplete frame stays unread for the next call.
class DecompressZSTD : public FilteringStream {
public:
    // Longest payload, and most that one payload may decompress to: one
    // written message.
    static constexpr uint64_t kMaxPayload = 0x2000000;
    // Once the output holds more than this, further frames wait for the
    // reader to take what is there.
    static constexpr uint64_t kOutputHighWater = kMaxPayload + 16;
    static constexpr uint64_t kGrowStep = 0x20000;

    explicit DecompressZSTD(const std::shared_ptr<LogComponent>& parentLog);
    DecompressZSTD(const DecompressZSTD&) = delete;
    DecompressZSTD& operator=(const DecompressZSTD&) = delete;
    ~DecompressZSTD() override;

    // False, with nothing consumed and the output as it was, on a frame that
    // can never be read: a payload length over the limit, a length field of
    // five zero bytes or one that does not end, data zstd refuses, or a
    // payload that decompresses to more than the limit.
    bool Filter(ByteInputStream& input, FilterBuffer& output) override;

private:
    enum class Step { Done, Wait, Fail };
    Step ReadFrame(const uint8_t* frame, uint64_t available, FilterBuffer& output, uint64_t& frameSize);
    bool Decompress(const uint8_t* payload, uint64_t length, FilterBuffer& output);

    const std::shared_ptr<LogComponent> log_;
    ZSTD_DCtx* const context_;
};

}  // namespace vopa
