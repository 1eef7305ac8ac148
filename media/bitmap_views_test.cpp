/*
 * Runs the view makers through one table, kViews, that pairs each with a storage format it can
 * open. The tests cover where the plane pointers land, which rectangles are refused and which
 * storages lack the accessor. Results are compared as Planes, with OwnFormatPlanes giving the
 * unmoved pointers of the same storage.
 */
#include "media/bitmap_views.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "media/allocated_memory_backed_frame.h"

namespace vopa {
namespace {

using ViewMaker = std::function<std::optional<Planes>(BitmapStorageInterface&, const Rect&)>;

// The makers return different view types; reducing them to Planes lets one ViewMaker signature
// hold them all, and an empty view stays empty.
template <typename View>
std::optional<Planes> AsPlanes(const std::optional<View>& view) {
    if (!view) return std::nullopt;
    return PlanesOf(*view);
}

struct ViewCase {
    std::string accessor;
    // Held as a number and cast to PixelFormat at each use, so the table also pins the
    // enumerators' numeric values.
    int32_t format;
    ViewMaker make;
    // Byte offsets of pixel (3, 5) from each plane start, in units of the
    // plane's stride and of bytes within the row.
    std::array<int64_t, 3> rows;
    // For x = 3, a 16-bit luma sample starts at byte 6 and a four-byte pixel at byte 12. NV12
    // chroma is at byte 2, since 3 / 2 = 1 and each U and V pair takes 2 bytes.
    std::array<int64_t, 3> bytes;
};

const ViewCase kViews[] = {
    {"I420", 14, [](auto& s, auto& r) { return AsPlanes(MakeI420Access(s, r)); }, {5, 2, 2}, {3, 1, 1}},
    {"I444", 16, [](auto& s, auto& r) { return AsPlanes(MakeI444Access(s, r)); }, {5, 5, 5}, {3, 3, 3}},
    {"I42010bit", 18, [](auto& s, auto& r) { return AsPlanes(MakeI42010bitAccess(s, r)); }, {5, 2, 2}, {6, 2, 2}},
    {"I44410bit", 17, [](auto& s, auto& r) { return AsPlanes(MakeI44410bitAccess(s, r)); }, {5, 5, 5}, {6, 6, 6}},
    {"I44412bit", 20, [](auto& s, auto& r) { return AsPlanes(MakeI44412bitAccess(s, r)); }, {5, 5, 5}, {6, 6, 6}},
    {"NV12", 15, [](auto& s, auto& r) { return AsPlanes(MakeNV12Access(s, r)); }, {5, 2, 0}, {3, 2, 0}},
    {"ARGB8", 10, [](auto& s, auto& r) { return AsPlanes(MakeARGB8Access(s, r)); }, {5, 0, 0}, {12, 0, 0}},
    {"ARGB8", 11, [](auto& s, auto& r) { return AsPlanes(MakeARGB8Access(s, r)); }, {5, 0, 0}, {12, 0, 0}},
    {"AB30", 22, [](auto& s, auto& r) { return AsPlanes(MakeAB30Access(s, r)); }, {5, 0, 0}, {12, 0, 0}},
};

constexpr Size kStorageSize{20, 10};

TEST(BitmapViewsTest, AViewStartsEachPlaneAtTheRectanglesTopLeftPixel) {
    for (const auto& c : kViews) {
        SCOPED_TRACE(testing::Message() << c.accessor << " of format " << c.format);
        const auto storage = AllocatedMemoryBackedFrame::Create(static_cast<PixelFormat>(c.format), kStorageSize, {});
        ASSERT_NE(storage, nullptr);
        const Planes whole = *OwnFormatPlanes(*storage);
        // Both coordinates are odd, so the halving for 4:2:0 chroma has to round down, to column 1
        // and row 2.
        const auto view = c.make(*storage, {3, 5, 4, 4});
        ASSERT_TRUE(view);
        EXPECT_EQ(view->stride, whole.stride);
        for (int plane = 0; plane < 3; ++plane) {
            // Formats with fewer than three planes leave the rest null, and a view must not move
            // those pointers.
            uint8_t* const expected =
                whole.data[plane] ? whole.data[plane] + c.rows[plane] * whole.stride[plane] + c.bytes[plane] : nullptr;
            EXPECT_EQ(view->data[plane], expected) << "plane " << plane;
        }
        // A rectangle over the whole storage has zero offsets, so the view must equal the
        // storage's own planes.
        EXPECT_EQ(c.make(*storage, {0, 0, kStorageSize.width, kStorageSize.height}), whole);
    }
}

TEST(BitmapViewsTest, ARectangleOutsideTheStorageGivesNoView) {
    // Covers each negative field, then overruns by a single pixel, such as 17 + 4 = 21 against a
    // width of 20. The last entry would wrap to a negative sum in 32 bits and seem to fit.
    const Rect outside[] = {
        {-1, 0, 4, 4}, {0, -1, 4, 4}, {0, 0, -1, 4},  {0, 0, 4, -1},  {17, 0, 4, 4},         {0, 7, 4, 4},
        {0, 0, 21, 4}, {0, 0, 4, 11}, {1, 0, 20, 10}, {0, 1, 20, 10}, {2147483647, 0, 1, 1},
    };
    for (const auto& c : kViews) {
        const auto storage = AllocatedMemoryBackedFrame::Create(static_cast<PixelFormat>(c.format), kStorageSize, {});
        for (const Rect& rect : outside) EXPECT_FALSE(c.make(*storage, rect)) << c.format << " " << rect;
        // The edges are inclusive: an empty rectangle may start right at the far corner.
        EXPECT_TRUE(c.make(*storage, {20, 10, 0, 0})) << c.format;
    }
}

TEST(BitmapViewsTest, AStorageWithoutTheAccessorGivesNoView) {
    for (const auto& storageCase : kViews) {
        const auto storage =
            AllocatedMemoryBackedFrame::Create(static_cast<PixelFormat>(storageCase.format), kStorageSize, {});
        for (const auto& view : kViews) {
            // The 1x1 rectangle fits each storage, so only a missing accessor can refuse. Names
            // are compared instead of formats because the two ARGB8 rows must open each other's
            // storages.
            EXPECT_EQ(view.make(*storage, {0, 0, 1, 1}).has_value(), view.accessor == storageCase.accessor)
                << "format " << storageCase.format << ", view " << view.accessor;
        }
    }
}

}  // namespace
}  // namespace vopa
