/*
 * Checks which samples CopyFrom and ScaleTo write, and that a refused call leaves the destination
 * alone. The usual pattern fills the source with one value per plane and the destination with old
 * samples, runs the call and compares a rectangle through FirstMismatch. Constant planes make the
 * expected result known without working out which source pixel the scaler picks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/bitmap_buffer.h"
#include "media/external_memory_backed_frame.h"
#include "media/testing/allocated_buffer.h"
#include "media/testing/plane_samples.h"

namespace vopa {
namespace {

using testing::AllocatedBuffer;
using testing::FillRect;
using testing::FirstMismatch;
using testing::PlaneSamples;
using testing::Word;

// Old content for destinations with three 8-bit planes. No source here is filled with 7, so
// untouched samples stand out from written ones.
const PlaneSamples kOld8{{7}, {7}, {7}};
const PlaneSamples kOld32{{7, 7, 7, 7}};

TEST(BitmapBufferCopyFromTest, CopiesAPictureOfTheSameSize) {
    // A decoder's planes described in place, copied into an own storage.
    std::vector<uint8_t> planes(6 * 4 + 2 * 3 * 2);
    // Luma takes 24 bytes: four rows with a stride of 6 for five pixels. Each chroma plane has two
    // rows of 3, as half of 5 rounds up, so they start at 24 and 30.
    std::fill(planes.begin(), planes.begin() + 6 * 4, 90);
    std::fill(planes.begin() + 6 * 4, planes.end(), 140);
    // The storage is given raw pointers into `planes`, so the vector has to outlive `decoded`.
    BitmapBuffer decoded(std::make_shared<ExternalMemoryBackedFrame>(
        Size{5, 4}, PixelFormat::kI420,
        I420Access({{planes.data(), planes.data() + 24, planes.data() + 30}, {6, 3, 3}})));
    BitmapBuffer frame = AllocatedBuffer(PixelFormat::kI420, {5, 4});
    // Differs from the default of 1 that `decoded` has, so a copied scale would show.
    frame.scale = 2.0f;
    frame.CopyFrom(decoded);
    EXPECT_EQ(FirstMismatch(*frame.storage(), frame.rect, {{90}, {140}, {140}}), "");
    EXPECT_EQ(frame.scale, 2.0f);
    EXPECT_FALSE(frame.colorspace);
}

TEST(BitmapBufferCopyFromTest, ConvertsBetweenFormats) {
    BitmapBuffer video = AllocatedBuffer(PixelFormat::kI420, {40, 4});
    // Full luma with neutral chroma is white, equal in every channel, so the expected bytes do not
    // depend on the channel order.
    FillRect(*video.storage(), video.rect, {{255}, {128}, {128}});
    BitmapBuffer screen = AllocatedBuffer(PixelFormat::k32BitRGBA, {40, 4});
    screen.CopyFrom(video);
    EXPECT_EQ(FirstMismatch(*screen.storage(), screen.rect, {{255, 255, 255, 255}}), "");
}

TEST(BitmapBufferCopyFromTest, PicturesOfDifferentSizesAreLeftAlone) {
    BitmapBuffer source = AllocatedBuffer(PixelFormat::kI420, {100, 100});
    FillRect(*source.storage(), source.rect, {{1}, {2}, {3}});
    // One size is a row short and the other a column short, so each half of CopyFrom's size test
    // has to refuse on its own.
    for (const Size size : {Size{100, 99}, Size{99, 100}}) {
        BitmapBuffer destination = AllocatedBuffer(PixelFormat::kI420, size);
        FillRect(*destination.storage(), destination.rect, kOld8);
        destination.CopyFrom(source);
        EXPECT_EQ(FirstMismatch(*destination.storage(), destination.rect, kOld8), "") << size;
    }
}

TEST(BitmapBufferScaleToTest, ScalesByNearestSample) {
    BitmapBuffer source = AllocatedBuffer(PixelFormat::k32BitBGRA, {4, 4});
    // Halving 4x4 to 2x2 maps each destination pixel to one of these four blocks. Any sample
    // inside a block has the same value, so the result does not hang on which one is taken.
    FillRect(*source.storage(), {0, 0, 2, 2}, {{1, 1, 1, 1}});
    FillRect(*source.storage(), {2, 0, 2, 2}, {{2, 2, 2, 2}});
    FillRect(*source.storage(), {0, 2, 2, 2}, {{3, 3, 3, 3}});
    FillRect(*source.storage(), {2, 2, 2, 2}, {{4, 4, 4, 4}});
    BitmapBuffer destination = AllocatedBuffer(PixelFormat::k32BitBGRA, {2, 2});
    source.ScaleTo(destination);
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 1, 1}, {{1, 1, 1, 1}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {1, 0, 1, 1}, {{2, 2, 2, 2}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 1, 1, 1}, {{3, 3, 3, 3}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {1, 1, 1, 1}, {{4, 4, 4, 4}}), "");
}

// Each plane has its own value, so swapped planes would show. Luma values of 1000 and 4000 do not
// fit in 8 bits, so both bytes of a sample have to arrive.
TEST(BitmapBufferScaleToTest, EveryFormatWithAScalerScales) {
    const struct {
        PixelFormat format;
        PlaneSamples samples;
        PlaneSamples old;
    } cases[] = {
        {PixelFormat::k32BitRGBA, {{1, 2, 3, 4}}, kOld32},
        {PixelFormat::k32BitBGRA, {{1, 2, 3, 4}}, kOld32},
        {PixelFormat::kI420, {{1}, {2}, {3}}, kOld8},
        {PixelFormat::kI444, {{1}, {2}, {3}}, kOld8},
        {PixelFormat::kI42010bit, {Word(1000), Word(600), Word(300)}, {Word(7), Word(7), Word(7)}},
        {PixelFormat::kI44410bit, {Word(1000), Word(600), Word(300)}, {Word(7), Word(7), Word(7)}},
        {PixelFormat::kI44412bit, {Word(4000), Word(2000), Word(100)}, {Word(7), Word(7), Word(7)}},
    };
    for (const auto& c : cases) {
        // The ratios, 20 to 8 and 10 to 6, are not whole numbers. All four lengths are even, so
        // the 4:2:0 rounding changes nothing and the whole destination must be written.
        BitmapBuffer source = AllocatedBuffer(c.format, {20, 10});
        FillRect(*source.storage(), source.rect, c.samples);
        BitmapBuffer destination = AllocatedBuffer(c.format, {8, 6});
        FillRect(*destination.storage(), destination.rect, c.old);
        source.ScaleTo(destination);
        EXPECT_EQ(FirstMismatch(*destination.storage(), destination.rect, c.samples), "") << static_cast<int>(c.format);
    }
}

TEST(BitmapBufferScaleToTest, FourTwoZeroSizesAreMadeEvenFirst) {
    BitmapBuffer source = AllocatedBuffer(PixelFormat::kI420, {101, 101});
    FillRect(*source.storage(), source.rect, {{1}, {2}, {3}});
    BitmapBuffer destination = AllocatedBuffer(PixelFormat::kI420, {101, 101});
    FillRect(*destination.storage(), destination.rect, kOld8);
    source.ScaleTo(destination);
    // Both sizes go from 101 to 100, so only columns and rows 0 to 99 are scaled.
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 100, 100}, {{1}, {2}, {3}}), "");
    const Planes planes = *OwnFormatPlanes(*destination.storage());
    // Column 100 and then row 100 of the luma plane lie outside the rounded size and must keep the
    // old 7. The index uses the plane's stride, which may be larger than the width.
    for (int64_t row = 0; row < 101; ++row) EXPECT_EQ(planes.data[0][row * planes.stride[0] + 100], 7) << row;
    for (int64_t x = 0; x < 101; ++x) EXPECT_EQ(planes.data[0][100 * planes.stride[0] + x], 7) << x;
}

TEST(BitmapBufferScaleToTest, DifferentFormatsOrOversizedRectanglesAreLeftAlone) {
    BitmapBuffer source = AllocatedBuffer(PixelFormat::kI444, {16, 16});
    FillRect(*source.storage(), source.rect, {{1}, {2}, {3}});
    // The sizes fit their storages here, so the format is the only ground for refusal.
    BitmapBuffer other = AllocatedBuffer(PixelFormat::kI420, {8, 8});
    FillRect(*other.storage(), other.rect, kOld8);
    source.ScaleTo(other);
    EXPECT_EQ(FirstMismatch(*other.storage(), other.rect, kOld8), "");

    BitmapBuffer same = AllocatedBuffer(PixelFormat::kI444, {8, 8});
    FillRect(*same.storage(), same.rect, kOld8);
    // The copy shares the pixels of `source` but has its own rectangle, so widening it to 32 over
    // a 16-wide storage leaves `source` usable for the next call.
    BitmapBuffer oversized = source;
    oversized.rect = {0, 0, 32, 16};
    oversized.ScaleTo(same);
    // Now the source fits and the destination does not: 9 rows over a storage of 8. The single
    // check below covers both refused calls.
    same.rect = {0, 0, 8, 9};
    source.ScaleTo(same);
    EXPECT_EQ(FirstMismatch(*same.storage(), {0, 0, 8, 8}, kOld8), "");
}

}  // namespace
}  // namespace vopa
