#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "media/audio/audio_ring_buffer.h"
#include "media/audio/audio_stream.h"

namespace vopa {

// One pull request of the playback, as it is being filled.
struct AudioPull {
    uint32_t bytesPerFrame;
    uint32_t chunkFrames;  // one 10 ms chunk
    uint32_t framesLeft;
    uint8_t* out;

    AudioPull(const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer)
        : bytesPerFrame(BytesPerFrame(format.bitsPerSample, format.channels)),
          chunkFrames(ChunkFrames(format.sampleRate)),
          framesLeft(frames),
          out(static_cast<uint8_t*>(buffer)) {}

    void Advance(uint32_t frames) {
        framesLeft -= frames;
        out += static_cast<size_t>(frames) * bytesPerFrame;
    }
    void FillRestWithSilence() {
        std::memset(out, 0, static_cast<size_t>(framesLeft) * bytesPerFrame);
        Advance(framesLeft);
    }
};

// Whether a request can be served by 10 ms chunks through `scratch` and a
// ring of `ringCapacity` bytes. The playback never asks for more; anything
// else is answered with silence.
inline bool FitsChunkedPull(const AudioPull& pull, size_t scratchSize, uint32_t ringCapacity) {
    const uint64_t chunkBytes = static_cast<uint64_t>(pull.chunkFrames) * pull.bytesPerFrame;
    return pull.bytesPerFrame > 0 && pull.chunkFrames > 0 && chunkBytes <= scratchSize && chunkBytes <= ringCapacity;
}

// Serves the request from what earlier requests left in the ring; returns
// the frames taken.
template <uint32_t N>
uint32_t TakeLeftovers(AudioRingBuffer<N>& ring, AudioPull& pull) {
    const uint32_t leftover = static_cast<uint32_t>(ring.Readable() / pull.bytesPerFrame);
    const uint32_t taken = std::min(leftover, pull.framesLeft);
    if (taken == 0) return 0;
    ring.Read(pull.out, taken * pull.bytesPerFrame);
    pull.Advance(taken);
    return taken;
}

// Fills the rest of the request with whole chunks from `source`, the last
// one through `scratch`, whose unused frames go into the ring for the next
// request. `source` has
//   bool Pull(uint8_t* out)        one chunk; false when it failed
//   void PulledDirectly(uint32_t framesLeft)
//   void PulledLeftover(uint32_t framesLeft)
// A failed chunk ends the pull with the rest of the request silent.
template <uint32_t N, typename Source>
bool PullChunks(AudioRingBuffer<N>& ring, AudioPull& pull, std::span<uint8_t> scratch, Source& source) {
    while (pull.framesLeft >= pull.chunkFrames) {
        if (!source.Pull(pull.out)) {
            pull.FillRestWithSilence();
            return false;
        }
        pull.Advance(pull.chunkFrames);
        source.PulledDirectly(pull.framesLeft);
    }
    if (pull.framesLeft == 0) return true;
    if (!source.Pull(scratch.data())) {
        pull.FillRestWithSilence();
        return false;
    }
    const uint32_t usedBytes = pull.framesLeft * pull.bytesPerFrame;
    std::memcpy(pull.out, scratch.data(), usedBytes);
    ring.Write(scratch.data() + usedBytes, (pull.chunkFrames - pull.framesLeft) * pull.bytesPerFrame);
    const uint32_t framesLeft = pull.framesLeft;
    pull.Advance(framesLeft);
    source.PulledLeftover(framesLeft);
    return true;
}

}  // namespace vopa
