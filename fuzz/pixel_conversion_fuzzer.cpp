// Pixel-format conversion and scaling of decoded frames: pixel formats,
// picture and storage sizes, the buffers' rectangles, the changed
// rectangles and the offset (numbers that come with a peer's frames and
// display changes) are taken from the input. Any of them converts or is
// skipped without touching memory outside the storages.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz/log_delivery.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_buffer.h"
#include "media/bitmap_geometry.h"
#include "media/color_space.h"
#include "media/convert_pixels.h"
#include "media/pixel_format.h"

using vopa::BitmapBuffer;
using vopa::PixelFormat;
using vopa::Point;
using vopa::Rect;
using vopa::Size;

namespace {

constexpr PixelFormat kFormats[] = {
    PixelFormat::k32BitRGBA, PixelFormat::k32BitBGRA, PixelFormat::kI420,     PixelFormat::kNV12,
    PixelFormat::kI444,      PixelFormat::kI44410bit, PixelFormat::kI42010bit, PixelFormat::kI44412bit,
    PixelFormat::kAB30,
};
// Storages stay small, so that each run is quick; rectangles and offsets
// take any value.
constexpr int32_t kMaxSide = 80;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return size_ == 0; }
    uint8_t Byte() { return size_ == 0 ? 0 : (--size_, *data_++); }
    int32_t Number() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        int32_t number;
        std::memcpy(&number, &value, sizeof number);
        return number;
    }
    PixelFormat Format() { return kFormats[Byte() % std::size(kFormats)]; }
    Size SmallSize() { return {Byte() % kMaxSide, Byte() % kMaxSide}; }
    Rect AnyRect() { return {Number(), Number(), Number(), Number()}; }

private:
    const uint8_t* data_;
    size_t size_;
};

BitmapBuffer MakeBuffer(Reader& in) {
    const PixelFormat format = in.Format();
    const Size size = in.SmallSize();
    const uint8_t flags = in.Byte();
    BitmapBuffer buffer(vopa::AllocatedMemoryBackedFrame::Create(format, size, {}));
    if (flags & 1) buffer.rect = in.AnyRect();
    if (flags & 2) {
        vopa::ColorSpaceInfo colorspace;
        colorspace.Matrix = in.Byte() % 16;
        colorspace.Range = in.Byte() % 4;
        buffer.colorspace = colorspace;
    }
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    Reader in(data, size);
    BitmapBuffer source = MakeBuffer(in);
    BitmapBuffer destination = MakeBuffer(in);
    const Point offset{in.Number(), in.Number()};
    std::vector<Rect> rects;
    while (!in.Empty() && rects.size() < 8) rects.push_back(in.AnyRect());

    vopa::ConvertPixels(destination, source, rects, offset);
    destination.CopyFrom(source);
    source.ScaleTo(destination);
    return 0;
}
