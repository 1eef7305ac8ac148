#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/signals/signal.h"

namespace vopa {

// A byte ring whose writer never waits: a write more than `N` bytes ahead of
// the reader overwrites the oldest bytes, and the reader then skips to the
// newest `N`. The counters count bytes since the last reset.
template <uint32_t N>
class AudioRingBuffer {
    static_assert(N > 0 && (N & (N - 1)) == 0, "the capacity is a power of two");

public:
    static constexpr uint32_t kCapacity = N;

    uint64_t Readable() const { return std::min<uint64_t>(write_.load() - read_.load(), N); }

    // Copies `size` readable bytes (at most Readable()) out, oldest first.
    // Overwritten bytes are dropped first, so nothing is returned twice or
    // out of order.
    void Read(uint8_t* out, uint32_t size) {
        DropOverwritten();
        CopyOut(read_.load(), out, size);
        read_.fetch_add(size);
        afterRead();
    }

    void Write(const uint8_t* in, uint32_t size) {
        uint64_t position = write_.load();
        for (uint32_t done = 0; done < size;) {
            const uint32_t index = position & (N - 1);
            const uint32_t piece = std::min(size - done, N - index);
            std::memcpy(data_ + index, in + done, piece);
            done += piece;
            position += piece;
        }
        write_.fetch_add(size);
        afterWrite();
    }

    void Reset() {
        read_.exchange(0);
        write_.exchange(0);
    }

    uint64_t readCounter() const { return read_.load(); }
    uint64_t writeCounter() const { return write_.load(); }

    // Emitted after every write and every read; nothing here listens.
    signals::signal<void()> afterWrite;
    signals::signal<void()> afterRead;

private:
    void DropOverwritten() {
        const uint64_t pending = write_.load() - read_.load();
        if (pending > N) read_.fetch_add(pending - N);
    }

    void CopyOut(uint64_t position, uint8_t* out, uint32_t size) const {
        for (uint32_t done = 0; done < size;) {
            const uint32_t index = position & (N - 1);
            const uint32_t piece = std::min(size - done, N - index);
            std::memcpy(out + done, data_ + index, piece);
            done += piece;
            position += piece;
        }
    }

    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> write_{0};
    uint8_t data_[N];
};

}  // namespace vopa
