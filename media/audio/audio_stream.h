#pragma once

#include <atomic>
#include <cstdint>

#include "base/signals/observable.h"
#include "base/signals/signal.h"

namespace vopa {

// What the playback asks a pull for: interleaved PCM.
struct RDClientAudioStreamDescription {
    int32_t kind = 1;  // set by the playback, read by no puller
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// Connects the local playback to the audio source of a session's peer
// connection: the source says whether remote audio flows; the playback
// emits `pull` from its device thread, and the source fills the buffer with
// that many frames before the emit returns.
struct RDClientAudioStreamPuller {
    Observable<bool> active{false};
    signals::signal<void(const RDClientAudioStreamDescription&, uint32_t frames, void* buffer)> pull;
};

// The format of the PCM a session's audio producer writes.
struct PCMAudioFormat {
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// The producer's PCM ring: the producer writes and advances `write`, the
// local audio track reads and advances `read`. Counters wrap at 2^32; the
// byte of counter c is at c & (kSize - 1).
struct PcmRing {
    static constexpr uint32_t kSize = 524288;

    std::atomic<uint32_t> read{0};
    uint32_t write = 0;
    uint8_t data[kSize];
};

// Bytes of one frame, and frames of one 10 ms chunk.
constexpr uint32_t BytesPerFrame(uint32_t bitsPerSample, uint32_t channels) { return bitsPerSample / 8 * channels; }
constexpr uint32_t ChunkFrames(uint32_t sampleRate) { return sampleRate / 100; }

}  // namespace vopa
