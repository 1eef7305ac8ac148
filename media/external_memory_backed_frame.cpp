/*
 * Wraps a caller's 32-bit pixels in a shared frame by passing on their address and row stride,
 * with no pixel memory allocated here.
 */
#include "media/external_memory_backed_frame.h"

namespace vopa {

std::shared_ptr<ExternalMemoryBackedFrame> ExternalMemoryBackedFrame::Create(int32_t width, int32_t height,
                                                                             uint8_t* data, int64_t stride) {
    return std::make_shared<ExternalMemoryBackedFrame>(Size{width, height}, PixelFormat::k32BitRGBA,
                                                       ARGB8Access(data, stride));
}

}  // namespace vopa
