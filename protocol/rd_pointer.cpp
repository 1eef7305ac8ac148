/*
 * Builds a remote pointer's image and edits its alpha and border. Create allocates storage, fills
 * it from packed pixels or with zeros, and then lets the mask overwrite the alpha. The later
 * operations reach the pixels through one helper that yields a view only for RGBA storage, so an
 * image without such storage is left unchanged or reported as not two-coloured. The outline is
 * drawn into a second, larger storage that replaces the image at the end, together with a moved
 * hotspot.
 */
#include "protocol/rd_pointer.h"

#include <algorithm>
#include <array>

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_views.h"
#include "media/external_memory_backed_frame.h"

namespace vopa {
namespace {

constexpr int64_t kBytesPerPixel = 4;
// Alpha 0x50 (80 of 255) over the grey 0x66, 0x66, 0x66. Its alpha is not zero, so IsOpaque holds
// for outline pixels too.
constexpr uint32_t kOutlinePixel = 0x50666666;

// Pixels as little-endian 32-bit values: alpha in the top byte.
uint32_t ReadPixel(const uint8_t* pixel) {
    return uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
}

void WritePixel(uint8_t* pixel, uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) pixel[byte] = static_cast<uint8_t>(value >> (8 * byte));
}

// True for any alpha above 0, not just 255: 0x1000000 is the smallest value whose top byte is 1.
bool IsOpaque(uint32_t pixel) { return pixel >= 0x1000000; }

std::optional<ARGB8Access> PixelsOf(const BitmapBuffer& image) {
    if (!image.storage() || image.storage()->GetPixelFormat() != PixelFormat::k32BitRGBA) return std::nullopt;
    return MakeARGB8Access(*image.storage(), image.rect);
}

std::shared_ptr<BitmapStorageInterface> NewStorage(Size size) {
    return AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, size, {});
}

// Reads the pixels of a view, with every position outside it transparent.
class PixelReader {
public:
    PixelReader(const ARGB8Access& pixels, Size size) : pixels_(pixels), size_(size) {}

    uint32_t At(int32_t x, int32_t y) const {
        // Callers may ask for positions off the image, such as -1 or the width itself; AddOutline
        // does so for the added margin and for neighbours at the edges.
        if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return 0;
        return ReadPixel(pixels_.Data() + y * pixels_.Stride() + x * kBytesPerPixel);
    }

    bool HasOpaqueNeighbour(int32_t x, int32_t y) const {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && IsOpaque(At(x + dx, y + dy))) return true;
            }
        }
        return false;
    }

private:
    ARGB8Access pixels_;
    Size size_;
};

}  // namespace

std::shared_ptr<RDPointer> RDPointer::Create(Size size, Point hotspot, double scale, std::span<const uint8_t> pixels,
                                             std::span<const uint8_t> mask) {
    auto storage = NewStorage(size);
    if (!storage) return nullptr;
    auto pointer = std::make_shared<RDPointer>();
    pointer->image.SetStorage(storage);
    if (!pixels.empty()) {
        const int64_t rowBytes = kBytesPerPixel * size.width;
        // Both factors are 64-bit here, so the product cannot overflow for 32-bit sizes. A 2 x 2
        // image needs 8 * 2 = 16 bytes; extra bytes are accepted and ignored.
        if (static_cast<int64_t>(pixels.size()) < rowBytes * size.height) return nullptr;
        // Only read: the external frame's accessor is not const.
        BitmapBuffer source(ExternalMemoryBackedFrame::Create(size.width, size.height,
                                                              const_cast<uint8_t*>(pixels.data()), rowBytes));
        pointer->image.CopyFrom(source);
    } else {
        // Every byte 0: fully transparent.
        if (const auto view = PixelsOf(pointer->image)) {
            for (int32_t row = 0; row < size.height; ++row) {
                // Clears row by row because rows start Stride() bytes apart, which need not equal
                // the width in bytes.
                std::fill_n(view->Data() + row * view->Stride(), kBytesPerPixel * size.width, uint8_t{0});
            }
        }
    }
    // Must follow the pixel fill, which writes the alpha byte as well and would undo the mask.
    if (!mask.empty()) pointer->ApplyMask(mask, size.width, size.height);
    pointer->hotspot = hotspot;
    pointer->image.scale = static_cast<float>(scale);
    return pointer;
}

void RDPointer::ApplyMask(std::span<const uint8_t> mask, int32_t width, int32_t height) {
    const auto view = PixelsOf(image);
    if (!view || width <= 0 || height <= 0) return;
    // Rounds up to whole bytes: width 10 gives 17 / 8 = 2 bytes a row.
    const int64_t maskRowBytes = (int64_t{width} + 7) / 8;
    // The division counts complete mask rows only: 3 bytes at 2 a row cover 1 row, and the odd
    // byte is not used.
    const int64_t rows = std::min<int64_t>({height, image.rect.height, static_cast<int64_t>(mask.size()) / maskRowBytes});
    const int32_t columns = std::min(width, image.rect.width);
    for (int64_t row = 0; row < rows; ++row) {
        const uint8_t* maskRow = mask.data() + row * maskRowBytes;
        uint8_t* pixelRow = view->Data() + row * view->Stride();
        for (int32_t column = 0; column < columns; ++column) {
            // Column 0 is bit 7 of byte 0; column 9 is byte 1 shifted by 7 - 1 = 6.
            const bool opaque = (maskRow[column / 8] >> (7 - column % 8)) & 1;
            pixelRow[column * kBytesPerPixel + 3] = opaque ? 255 : 0;
        }
    }
}

// Stops at the third distinct colour. An image with no opaque pixel gives true. Ask before
// AddOutline: the border counts as the opaque colour 0x666666, so an outlined black-and-white
// pointer has three colours and gives false.
bool RDPointer::HasAtMostTwoColours() const {
    const auto view = PixelsOf(image);
    if (!view) return false;
    const PixelReader pixels(*view, {image.rect.width, image.rect.height});
    std::array<uint32_t, 2> colours{};
    std::size_t seen = 0;
    for (int32_t y = 0; y < image.rect.height; ++y) {
        for (int32_t x = 0; x < image.rect.width; ++x) {
            const uint32_t pixel = pixels.At(x, y);
            if (!IsOpaque(pixel)) continue;
            const uint32_t colour = pixel & 0xFFFFFF;
            // Searches just the entries filled so far; the unused ones are 0 and would otherwise
            // pass for a black already seen.
            if (std::find(colours.begin(), colours.begin() + seen, colour) != colours.begin() + seen) continue;
            if (seen == colours.size()) return false;
            colours[seen++] = colour;
        }
    }
    return true;
}

void RDPointer::AddOutline() {
    const auto source = PixelsOf(image);
    if (!source) return;
    const Size size{image.rect.width, image.rect.height};
    auto storage = NewStorage({size.width + 2, size.height + 2});
    if (!storage) return;
    // Drawing into separate storage keeps finished border pixels out of the neighbour test. Drawn
    // in place, they would count as opaque and the border would spread.
    BitmapBuffer outlined(storage);
    outlined.scale = image.scale;
    const auto target = PixelsOf(outlined);
    const PixelReader pixels(*source, size);
    for (int32_t y = 0; y < size.height + 2; ++y) {
        uint8_t* row = target->Data() + y * target->Stride();
        for (int32_t x = 0; x < size.width + 2; ++x) {
            // Target (x, y) shows source (x - 1, y - 1), so the outermost target rows and columns
            // fall outside the source and read as 0.
            const uint32_t pixel = pixels.At(x - 1, y - 1);
            // Diagonal neighbours count too, so corners are closed. A transparent pixel with no
            // opaque neighbour keeps its colour bytes.
            const bool border = !IsOpaque(pixel) && pixels.HasOpaqueNeighbour(x - 1, y - 1);
            WritePixel(row + x * kBytesPerPixel, border ? kOutlinePixel : pixel);
        }
    }
    image = outlined;
    hotspot = {hotspot.x + 1, hotspot.y + 1};
}

}  // namespace vopa
