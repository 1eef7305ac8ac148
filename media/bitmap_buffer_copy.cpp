/*
 * Moves pixels from one picture to another, either at equal size through ConvertPixels or
 * resampled through libyuv. ScaleTo checks storages, formats, sizes and planes in turn and reaches
 * ScalePlanes only when all of them suit. Neither operation reports a refusal: the destination
 * just keeps its old pixels.
 */
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <array>

#include "media/bitmap_buffer.h"
#include "media/bitmap_views.h"
#include "media/convert_pixels.h"
#include "media/libyuv_arguments.h"

namespace vopa {
namespace {

// Clears the lowest bit, so 101 becomes 100 and 1 becomes 0. Negative lengths pass through
// unchanged and are left for FitsIn to refuse.
int32_t EvenDown(int32_t length) { return length > 0 ? length & ~1 : length; }

bool FitsIn(const Size& picture, const Size& storage) {
    return picture.width >= 0 && picture.height >= 0 && picture.width <= storage.width &&
           picture.height <= storage.height;
}

constexpr auto kNearest = libyuv::kFilterNone;

void ScalePlanes(PixelFormat format, const Planes& from, Size fromSize, const Planes& to, Size toSize) {
    const auto& [src, srcStride] = from;
    const auto& [dst, dstStride] = to;
    switch (format) {
        case PixelFormat::k32BitRGBA:
        case PixelFormat::k32BitBGRA:
            // Nearest sampling moves whole four-byte pixels and never mixes channels, so one
            // scaler serves both byte orders.
            libyuv::ARGBScale(src[0], LibyuvInt(srcStride[0]), fromSize.width, fromSize.height, dst[0],
                              LibyuvInt(dstStride[0]), toSize.width, toSize.height, kNearest);
            break;
        case PixelFormat::kI420:
        case PixelFormat::kI444: {
            const auto scale = format == PixelFormat::kI420 ? libyuv::I420Scale : libyuv::I444Scale;
            scale(src[0], LibyuvInt(srcStride[0]), src[1], LibyuvInt(srcStride[1]), src[2], LibyuvInt(srcStride[2]),
                  fromSize.width, fromSize.height, dst[0], LibyuvInt(dstStride[0]), dst[1], LibyuvInt(dstStride[1]),
                  dst[2], LibyuvInt(dstStride[2]), toSize.width, toSize.height, kNearest);
            break;
        }
        case PixelFormat::kI42010bit:
        case PixelFormat::kI44410bit:
        case PixelFormat::kI44412bit: {
            // The 16-bit scalers count strides in samples.
            const auto scale = format == PixelFormat::kI42010bit ? libyuv::I420Scale_16 : libyuv::I444Scale_16;
            scale(Samples16(src[0]), SampleStride16(srcStride[0]), Samples16(src[1]), SampleStride16(srcStride[1]),
                  Samples16(src[2]), SampleStride16(srcStride[2]), fromSize.width, fromSize.height, Samples16(dst[0]),
                  SampleStride16(dstStride[0]), Samples16(dst[1]), SampleStride16(dstStride[1]), Samples16(dst[2]),
                  SampleStride16(dstStride[2]), toSize.width, toSize.height, kNearest);
            break;
        }
        // NV12, 12-bit 4:2:0 and AB30 end here, with the destination unwritten.
        default: break;
    }
}

}  // namespace

// Taking `source` by value copies only the description, since the pixels stay shared. The size
// test ignores x and y.
void BitmapBuffer::CopyFrom(BitmapBuffer source) {
    if (rect.width != source.rect.width || rect.height != source.rect.height) return;
    const std::array<Rect, 1> whole{rect};
    ConvertPixels(*this, source, whole, {0, 0});
}

void BitmapBuffer::ScaleTo(BitmapBuffer& destination) const {
    if (!storage_ || !destination.storage_) return;
    const PixelFormat format = storage_->GetPixelFormat();
    // One format picks the scaler for both sides, so both sets of planes must have that layout.
    if (destination.storage_->GetPixelFormat() != format) return;
    Size fromSize{rect.width, rect.height};
    Size toSize{destination.rect.width, destination.rect.height};
    if (format == PixelFormat::kI420 || format == PixelFormat::kI42010bit) {
        // Rounding comes before the fit test, so a 101-wide rectangle over a 100-wide storage is
        // scaled as 100 instead of being refused.
        fromSize = {EvenDown(fromSize.width), EvenDown(fromSize.height)};
        toSize = {EvenDown(toSize.width), EvenDown(toSize.height)};
    }
    // The scalers read and write from the first row and column: a rectangle
    // larger than its storage would take them outside it.
    if (!FitsIn(fromSize, storage_->GetSize()) || !FitsIn(toSize, destination.storage_->GetSize())) return;
    const auto from = OwnFormatPlanes(*storage_);
    const auto to = OwnFormatPlanes(*destination.storage_);
    if (!from || !to) return;
    ScalePlanes(format, *from, fromSize, *to, toSize);
}

}  // namespace vopa
