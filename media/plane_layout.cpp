/*
 * Describes each format as a list of planes picked from six shared shapes, so that the arithmetic
 * in PlaneLayout works without knowing the format.
 */
#include "media/plane_layout.h"

namespace vopa {
namespace {

constexpr PlaneLayout kFull8{1, 0, 0};
constexpr PlaneLayout kHalf8{1, 1, 1};
constexpr PlaneLayout kFull16{2, 0, 0};
constexpr PlaneLayout kHalf16{2, 1, 1};
constexpr PlaneLayout kPacked32{4, 0, 0};
// One U,V pair counts as a single 2-byte sample: a picture 5 pixels wide has 3 pairs, or 6 bytes,
// a row.
constexpr PlaneLayout kHalfPairs8{2, 1, 1};

}  // namespace

std::optional<FormatLayout> LayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::k32BitRGBA:
        case PixelFormat::k32BitBGRA:
        case PixelFormat::kAB30: return FormatLayout{1, {kPacked32}};
        case PixelFormat::kI420: return FormatLayout{3, {kFull8, kHalf8, kHalf8}};
        case PixelFormat::kNV12: return FormatLayout{2, {kFull8, kHalfPairs8}};
        case PixelFormat::kI444: return FormatLayout{3, {kFull8, kFull8, kFull8}};
        case PixelFormat::kI44410bit:
        case PixelFormat::kI44412bit: return FormatLayout{3, {kFull16, kFull16, kFull16}};
        case PixelFormat::kI42010bit:
        case PixelFormat::kI42012bit: return FormatLayout{3, {kFull16, kHalf16, kHalf16}};
    }
    // The switch has no default, so a code cast from outside the enum, such as 12, ends here.
    return std::nullopt;
}

}  // namespace vopa
