/*
 * Checks which requests produce a storage and how its planes are laid out. Tables of numeric
 * format codes drive the tests, so the codes themselves are pinned along with the behaviour. The
 * layout is read back through the planes of the storage's own format, from the strides and the
 * distances between plane pointers; the remaining tests cover refused requests and an empty
 * picture.
 */
#include "media/allocated_memory_backed_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "media/bitmap_views.h"

namespace vopa {
namespace {

// Counts the formats in which the storage offers its pixels. The layout test expects exactly one,
// the format it was created with.
int AccessorCount(BitmapStorageInterface& storage) {
    const void* accessors[] = {storage.GetI420(),  storage.GetI42010bit(), storage.GetI42012bit(),
                               storage.GetI444(),  storage.GetI44410bit(), storage.GetI44412bit(),
                               storage.GetARGB8(), storage.GetNV12(),      storage.GetAB30()};
    int count = 0;
    for (const void* accessor : accessors) count += accessor != nullptr;
    return count;
}

struct AllocationCase {
    int32_t format;
    Size size;
    BitmapAlign align;
    int planes;
    // Bytes per row after the width has been rounded up, not pixels: three 4-byte pixels give 12.
    std::array<int64_t, 3> strides;
    // Rows after rounding. They are checked through the distance from one plane to the next.
    std::array<int64_t, 3> rows;
};

TEST(AllocatedMemoryBackedFrameTest, LaysOutThePlanesOfEachFormatOneAfterTheOther) {
    // In the first case chroma rounds up to 51 bytes by 26 rows. Plane 1 therefore starts 101 * 51
    // = 5151 bytes into the block, and plane 2 another 51 * 26 = 1326 bytes on.
    const AllocationCase cases[] = {
        {14, {101, 51}, {0, 0}, 3, {101, 51, 51}, {51, 26, 26}},
        {14, {100, 50}, {64, 0}, 3, {128, 64, 64}, {50, 25, 25}},
        {14, {3, 3}, {2, 2}, 3, {4, 2, 2}, {4, 2, 2}},
        {10, {3, 2}, {0, 0}, 1, {12}, {2}},
        {11, {3, 2}, {1, 1}, 1, {12}, {2}},
        {22, {5, 3}, {8, 4}, 1, {32}, {4}},
        {15, {5, 3}, {0, 0}, 2, {5, 6}, {3, 2}},
        {16, {7, 3}, {4, 2}, 3, {8, 8, 8}, {4, 4, 4}},
        {17, {7, 3}, {0, 0}, 3, {14, 14, 14}, {3, 3, 3}},
        {20, {7, 3}, {0, 0}, 3, {14, 14, 14}, {3, 3, 3}},
        {18, {5, 3}, {0, 0}, 3, {10, 6, 6}, {3, 2, 2}},
        {18, {5, 3}, {16, 0}, 3, {32, 16, 16}, {3, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.size);
        const auto format = static_cast<PixelFormat>(c.format);
        const auto storage = AllocatedMemoryBackedFrame::Create(format, c.size, c.align);
        // Stops the test on null, since the lines after it dereference the storage.
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetSize(), c.size);
        EXPECT_EQ(storage->GetPixelFormat(), format);
        EXPECT_EQ(storage->GetUnderlying(), storage.get());
        EXPECT_EQ(AccessorCount(*storage), 1);
        const auto planes = OwnFormatPlanes(*storage);
        ASSERT_TRUE(planes);
        // Requests of 0 and 1 put no demand on the address, and a modulus of 0 would be undefined.
        const auto blockAlignment = static_cast<uintptr_t>(c.align.stride < 2 ? 1 : c.align.stride);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(planes->data[0]) % blockAlignment, 0u);
        for (int plane = 0; plane < 3; ++plane) {
            // Planes the format does not have must keep null pointers.
            if (plane >= c.planes) {
                EXPECT_EQ(planes->data[plane], nullptr);
                continue;
            }
            EXPECT_EQ(planes->stride[plane], c.strides[plane]) << "plane " << plane;
            if (plane > 0) {
                EXPECT_EQ(planes->data[plane] - planes->data[plane - 1], c.rows[plane - 1] * c.strides[plane - 1])
                    << "plane " << plane;
            }
        }
    }
}

TEST(AllocatedMemoryBackedFrameTest, TheCodesNoStorageHoldsAndImpossibleRequestsGiveNone) {
    // The first six cases are refused for their format code and the next two for a negative side.
    // The last two use alignments 3 and 6, which are not powers of two.
    const struct {
        int32_t format;
        Size size;
        BitmapAlign align;
    } cases[] = {
        {19, {16, 16}, {0, 0}}, {12, {16, 16}, {0, 0}}, {0, {16, 16}, {0, 0}},  {13, {16, 16}, {0, 0}},
        {21, {16, 16}, {0, 0}}, {23, {16, 16}, {0, 0}}, {14, {-1, 16}, {0, 0}}, {14, {16, -1}, {0, 0}},
        {14, {16, 16}, {3, 0}}, {14, {16, 16}, {0, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllocatedMemoryBackedFrame::Create(static_cast<PixelFormat>(c.format), c.size, c.align), nullptr)
            << c.format << " " << c.size << " align " << c.align.stride << "/" << c.align.height;
    }
}

// A 0x0 picture needs zero bytes, which must not be taken for a failed allocation.
TEST(AllocatedMemoryBackedFrameTest, AnEmptyPictureStillHasItsAccessor) {
    const auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, {0, 0}, {0, 0});
    ASSERT_NE(storage, nullptr);
    EXPECT_NE(storage->GetI420(), nullptr);
    EXPECT_EQ(storage->GetSize(), (Size{0, 0}));
}

}  // namespace
}  // namespace vopa
