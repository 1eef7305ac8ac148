/*
 * Maps format codes to text through one switch; the results are string literals, so they stay
 * valid for the whole program and are not freed.
 */
#include "media/pixel_format.h"

namespace vopa {

const char* PixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::k32BitRGBA: return "32BitRGBA";
        case PixelFormat::k32BitBGRA: return "32BitBGRA";
        case PixelFormat::kI420: return "I420";
        case PixelFormat::kNV12: return "NV12";
        case PixelFormat::kI444: return "I444";
        case PixelFormat::kI44410bit: return "I44410bit";
        case PixelFormat::kI42010bit: return "I42010bit";
        case PixelFormat::kI44412bit: return "I44412bit";
        // Also taken by kI42012bit and kAB30, which have no case above.
        default: return "Unknown";
    }
}

}  // namespace vopa
