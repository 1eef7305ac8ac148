/*
 * Checks how a buffer gets its rectangle, what its copies share and how it prints, and then how an
 * external storage describes memory held elsewhere. The buffer tests mostly build an I420 storage
 * with MakeI420 and read the public fields back. Pixels matter only as proof that two buffers see
 * the same memory.
 */
#include "media/bitmap_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "media/allocated_memory_backed_frame.h"
#include "media/external_memory_backed_frame.h"

namespace vopa {
namespace {

std::shared_ptr<AllocatedMemoryBackedFrame> MakeI420(Size size) {
    return AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, size, {});
}

TEST(BitmapBufferTest, ANewBufferCoversItsWholeStorage) {
    const BitmapBuffer buffer(MakeI420({1920, 1080}));
    EXPECT_EQ(buffer.rect, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(buffer.scale, 1.0f);
    EXPECT_FALSE(buffer.colorspace);
}

TEST(BitmapBufferTest, ABufferWithoutStorageHasAZeroRectangle) {
    BitmapBuffer buffer(MakeI420({64, 32}), Rect{1, 2, 3, 4});
    // The given rectangle must lose against the missing storage; the buffer starts with a non-zero
    // one so that the reset is visible.
    buffer.SetStorage(nullptr, Rect{1, 2, 3, 4});
    EXPECT_EQ(buffer.rect, Rect{});
    EXPECT_EQ(buffer.storage(), nullptr);
    EXPECT_EQ(BitmapBuffer().rect, Rect{});
}

TEST(BitmapBufferTest, AGivenRectangleIsKeptUnchecked) {
    BitmapBuffer buffer;
    // Starts 4 pixels left of the storage and runs past its right and bottom edges, yet nothing is
    // clipped. Code that touches pixels has to test the fit itself, as ScaleTo does.
    buffer.SetStorage(MakeI420({64, 32}), Rect{-4, 8, 200, 100});
    EXPECT_EQ(buffer.rect, (Rect{-4, 8, 200, 100}));
    // Leaving the rectangle out does not keep the previous one; it is taken anew from the 16x8
    // storage.
    buffer.SetStorage(MakeI420({16, 8}));
    EXPECT_EQ(buffer.rect, (Rect{0, 0, 16, 8}));
}

TEST(BitmapBufferTest, CopiesSharePixelsButNotRectangleOrScale) {
    BitmapBuffer original(MakeI420({8, 8}));
    BitmapBuffer copy = original;
    // Written through the copy and read through the original, which works only if both point to
    // the same storage.
    copy.storage()->GetI420()->DataY()[5] = 77;
    EXPECT_EQ(original.storage()->GetI420()->DataY()[5], 77);

    copy.rect = {2, 2, 4, 4};
    copy.scale = 2.0f;
    EXPECT_EQ(original.rect, (Rect{0, 0, 8, 8}));
    EXPECT_EQ(original.scale, 1.0f);
    EXPECT_EQ(copy.storage(), original.storage());
}

TEST(BitmapBufferTest, ToStringNamesSizeScaleFormatAndColourSpace) {
    BitmapBuffer buffer(MakeI420({640, 480}));
    EXPECT_EQ(buffer.ToString(), "(size:(w:640, h:480),scale:1.00,pf:I420,colorspace:none)");

    buffer.scale = 1.5f;
    // An empty ColorSpaceInfo is enough, because ToString asks whether a value is present, not
    // what it contains.
    buffer.colorspace = ColorSpaceInfo{};
    EXPECT_EQ(buffer.ToString(),
              "(size:(w:640, h:480),scale:1.50,pf:I420,colorspace:" + ColorSpaceInfoToString(ColorSpaceInfo{}) + ")");
    // "none" stands for a missing storage; a storage whose format has no printed name gives
    // "Unknown", as the stream test shows.
    EXPECT_EQ(BitmapBuffer().ToString(), "(size:(w:0, h:0),scale:1.00,pf:none,colorspace:none)");
}

TEST(BitmapBufferTest, PrintsAsItsTextInStreams) {
    const BitmapBuffer buffer(AllocatedMemoryBackedFrame::Create(PixelFormat::kAB30, {4, 2}, {}));
    std::ostringstream out;
    out << buffer;
    EXPECT_EQ(out.str(), "(size:(w:4, h:2),scale:1.00,pf:Unknown,colorspace:none)");
}

TEST(BitmapBufferTest, AnExternalStorageDescribesMemoryItDoesNotOwn) {
    // Eight pixels of 4 bytes fill 32 of the 40 bytes in a row. The padding shows that the stride
    // is reported as given and not derived from the width.
    std::vector<uint8_t> pixels(3 * 40);
    const auto storage = ExternalMemoryBackedFrame::Create(8, 3, pixels.data(), 40);
    EXPECT_EQ(storage->GetPixelFormat(), PixelFormat::k32BitRGBA);
    EXPECT_EQ(storage->GetSize(), (Size{8, 3}));
    ASSERT_NE(storage->GetARGB8(), nullptr);
    EXPECT_EQ(storage->GetARGB8()->Data(), pixels.data());
    EXPECT_EQ(storage->GetARGB8()->Stride(), 40);
    EXPECT_EQ(storage->GetI420(), nullptr);
    EXPECT_EQ(storage->GetAB30(), nullptr);

    // A 4x4 picture has 16 luma bytes and two 2x2 chroma planes of 4, so V starts at byte 20.
    std::vector<uint8_t> planes(16 + 4 + 4);
    ExternalMemoryBackedFrame described(
        {4, 4}, PixelFormat::kI420, I420Access({{planes.data(), planes.data() + 16, planes.data() + 20}, {4, 2, 2}}));
    ASSERT_NE(described.GetI420(), nullptr);
    EXPECT_EQ(described.GetI420()->DataV(), planes.data() + 20);
    EXPECT_EQ(described.GetI444(), nullptr);
}

}  // namespace
}  // namespace vopa
