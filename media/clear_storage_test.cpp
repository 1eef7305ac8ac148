/*
 * Checks that ClearStorage writes black over the picture and leaves the row padding alone. The
 * table test builds a storage per case, floods its rows with kOld, clears it, and then compares
 * the rows byte by byte, splitting them at the picture's row width. A second test pins the sample
 * counts of a tiny I420 frame.
 */
#include "media/clear_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_views.h"
#include "media/plane_layout.h"

namespace vopa {
namespace {

// The marker differs from the bytes that make up the black samples (0x00, 0x80, 0x02, 0x08), so an
// untouched byte cannot pass for a cleared one.
constexpr uint8_t kOld = 0xAA;

// Presents the planes of a 10-bit 4:2:0 storage as 12-bit 4:2:0, the one
// accessor kind no storage of the pipeline holds.
class TwelveBitWrapper final : public BitmapStorageInterface {
public:
    explicit TwelveBitWrapper(std::shared_ptr<AllocatedMemoryBackedFrame> inner)
        : inner_(std::move(inner)), access_(PlanesOf(*inner_->GetI42010bit())) {}
    Size GetSize() const override { return inner_->GetSize(); }
    PixelFormat GetPixelFormat() const override { return PixelFormat::kI42012bit; }
    I42012bitBuffer* GetI42012bit() override { return &access_; }
    BitmapStorageInterface* GetUnderlying() override { return inner_.get(); }

private:
    // Must stay declared before access_: members are built in this order, and the planes are read
    // through inner_. Holding the frame also keeps the memory behind those planes alive.
    std::shared_ptr<AllocatedMemoryBackedFrame> inner_;
    PlanarYuvAccess<PixelFormat::kI42012bit> access_;
};

std::shared_ptr<BitmapStorageInterface> MakeStorage(int32_t code, Size size) {
    // Rows padded to 8 pixels, so that clearing can be seen to stay inside the picture.
    const BitmapAlign padded{8, 0};
    // Code 19 borrows a 10-bit frame: both depths take two bytes per sample, so the same planes
    // serve for either.
    if (code == 19) {
        return std::make_shared<TwelveBitWrapper>(
            AllocatedMemoryBackedFrame::Create(PixelFormat::kI42010bit, size, padded));
    }
    return AllocatedMemoryBackedFrame::Create(static_cast<PixelFormat>(code), size, padded);
}

void FillWholeRows(BitmapStorageInterface& storage, const FormatLayout& layout) {
    const Planes planes = *OwnFormatPlanes(storage);
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        const auto rows = layout.planes[plane].Rows(storage.GetSize().height);
        // Covers rows times stride, padding included; RowBytes would leave the bytes beyond the
        // picture unmarked.
        std::memset(planes.data[plane], kOld, static_cast<size_t>(rows * planes.stride[plane]));
    }
}

uint16_t SampleAt(const uint8_t* row, int64_t byte, int sampleBytes) {
    if (sampleBytes == 1) return row[byte];
    uint16_t sample;
    // Either byte of a 16-bit sample leads to the same value: byte 5 is rounded down to 4, and
    // byte 4 stays.
    std::memcpy(&sample, row + byte - byte % 2, 2);
    return sample;
}

struct ClearCase {
    int32_t format;
    Size size;
    bool clears;
    int sampleBytes;
    uint16_t chroma;
};

TEST(ClearStorageTest, WritesBlackOverThePictureAndNothingBeyondIt) {
    // Odd sizes such as 3 by 3 make the subsampled chroma planes round up. The two cases marked
    // false expect the marker to survive everywhere.
    const ClearCase cases[] = {
        {14, {3, 3}, true, 1, 128}, {14, {6, 4}, true, 1, 128},  {16, {3, 3}, true, 1, 128},
        {10, {3, 3}, true, 1, 0},   {11, {5, 2}, true, 1, 0},    {17, {3, 3}, true, 2, 512},
        {18, {3, 3}, true, 2, 512}, {19, {3, 3}, true, 2, 2048}, {20, {3, 3}, true, 2, 2048},
        {15, {3, 3}, false, 1, 0},  {22, {3, 3}, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.size);
        const auto storage = MakeStorage(c.format, c.size);
        ASSERT_NE(storage, nullptr);
        const FormatLayout layout = *LayoutOf(static_cast<PixelFormat>(c.format));
        FillWholeRows(*storage, layout);
        ClearStorage(*storage);

        const Planes planes = *OwnFormatPlanes(*storage);
        int64_t cleared = 0;
        for (int plane = 0; plane < layout.planeCount; ++plane) {
            const PlaneLayout& shape = layout.planes[plane];
            const uint16_t black = plane == 0 ? 0 : c.chroma;
            for (int64_t row = 0; row < shape.Rows(c.size.height); ++row) {
                const uint8_t* bytes = planes.data[plane] + row * planes.stride[plane];
                for (int64_t byte = 0; byte < planes.stride[plane]; ++byte) {
                    // With a width of 3 and an 8-byte luma stride, bytes 0 to 2 must be black and
                    // bytes 3 to 7 must still be kOld.
                    const bool inside = c.clears && byte < shape.RowBytes(c.size.width);
                    if (inside) {
                        ASSERT_EQ(SampleAt(bytes, byte, c.sampleBytes), black) << plane << " " << row << " " << byte;
                        ++cleared;
                    } else {
                        ASSERT_EQ(bytes[byte], kOld) << plane << " " << row << " " << byte;
                    }
                }
            }
        }
        if (!c.clears) {
            EXPECT_EQ(cleared, 0);
        }
    }
}

TEST(ClearStorageTest, ASmallI420PictureHasNineLumaAndFourChromaSamplesPerPlane) {
    const auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, {3, 3}, {});
    const Planes planes = *OwnFormatPlanes(*storage);
    // One memset covers all three planes, which relies on the default alignment placing them back
    // to back without padding: 9 luma bytes, then 2 by 2 for each chroma plane.
    std::memset(planes.data[0], kOld, 9 + 4 + 4);
    ClearStorage(*storage);
    EXPECT_EQ(std::vector<uint8_t>(planes.data[0], planes.data[0] + 9), std::vector<uint8_t>(9, 0));
    EXPECT_EQ(std::vector<uint8_t>(planes.data[1], planes.data[1] + 4), std::vector<uint8_t>(4, 128));
    EXPECT_EQ(std::vector<uint8_t>(planes.data[2], planes.data[2] + 4), std::vector<uint8_t>(4, 128));
}

}  // namespace
}  // namespace vopa
