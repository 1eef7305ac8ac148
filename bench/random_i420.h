/*
 * Fills the three planes of a new I420 buffer from a generator with a constant seed, so benchmarks
 * get repeatable pixel input.
 */
#pragma once

#include <cstdint>
#include <random>

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_buffer.h"

namespace vopa::bench {

// An I420 frame of noise, the same every run.
inline BitmapBuffer RandomI420(Size size, BitmapAlign align = {}) {
    auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, size, align);
    const I420Buffer& planes = *storage->GetI420();
    std::mt19937 random(420);
    auto fill = [&](uint8_t* plane, int64_t stride, int rows) {
        // Runs over whole strides, so row padding gets noise too.
        for (int64_t i = 0; i < stride * rows; ++i) plane[i] = static_cast<uint8_t>(random());
    };
    fill(planes.DataY(), planes.StrideY(), size.height);
    // Chroma rows round up: a height of 5 gives 3.
    fill(planes.DataU(), planes.StrideU(), (size.height + 1) / 2);
    fill(planes.DataV(), planes.StrideV(), (size.height + 1) / 2);
    return BitmapBuffer(std::move(storage));
}

}  // namespace vopa::bench
