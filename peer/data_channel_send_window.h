#pragma once

#include <cstddef>
#include <cstdint>

namespace vopa {

// Flow control of a data-channel stream's writes: messages of at most 256
// KiB, no more while 4 MiB are queued, writing resumes below 512 KiB. What
// a write queues counts at once; the library's reports then correct it.
class DataChannelSendWindow {
public:
    static constexpr uint64_t kChunkSize = 262144;
    static constexpr uint64_t kWriteLimit = 4194304;
    static constexpr uint64_t kWritableThreshold = 524288;

    // The size of the next message for `remaining` bytes; 0 while the queue is full.
    size_t NextChunk(size_t remaining) const {
        if (queued_ >= kWriteLimit) return 0;
        return remaining < kChunkSize ? remaining : static_cast<size_t>(kChunkSize);
    }
    void Queued(size_t bytes) { queued_ += bytes; }
    // The library's count of queued bytes; true when writing may resume.
    bool Reported(uint64_t amount) {
        queued_ = amount;
        return amount < kWritableThreshold;
    }
    uint64_t queued() const { return queued_; }

private:
    uint64_t queued_ = 0;
};

}  // namespace vopa
