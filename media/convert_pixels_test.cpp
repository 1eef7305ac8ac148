/*
 * Checks ConvertPixels and CanConvertPixels by filling a source with one repeated set of samples,
 * converting it, and comparing areas of the destination with the samples they should hold.
 * Destinations are mostly filled with the Untouched samples first, so the same comparison shows
 * what was written and what was left alone. PairCases is the table of supported pairs: one test
 * converts its rows, another expects a warning for the remaining pairs of nine formats. The other
 * tests cover colour spaces, offsets, region growth, missing storage and trace lines. Buffers are
 * made anew in each test, so no order between tests matters.
 */
#include "media/convert_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/system/cpu_info.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/testing/allocated_buffer.h"
#include "media/testing/pixel_conversion_trace.h"
#include "media/testing/plane_samples.h"

namespace vopa {
namespace {

using testing::FillRect;
using testing::FirstMismatch;
using testing::PlaneSamples;
using testing::Word;

// Whole vector blocks wide, so that no scalar head is taken.
constexpr Size kPicture{64, 6};
constexpr PixelFormat kRGBA = PixelFormat::k32BitRGBA;
constexpr PixelFormat kBGRA = PixelFormat::k32BitBGRA;

// Tests that depend on a missing colour space use the buffer as it comes from here; the others set
// `colorspace` themselves before converting.
BitmapBuffer MakeBuffer(PixelFormat format, Size size = kPicture) { return testing::AllocatedBuffer(format, size); }

ColorSpaceInfo ColorSpace(int32_t matrix, int32_t range) {
    ColorSpaceInfo colorspace;
    colorspace.Matrix = matrix;
    colorspace.Range = range;
    return colorspace;
}

// In limited range 8-bit luma runs from 16 for black to 235 for white, in full range from 0 to
// 255. The expected samples below rest on that difference.
const ColorSpaceInfo kLimited601 = ColorSpace(color_matrix::kBT601, color_range::kLimited);
const ColorSpaceInfo kFull601 = ColorSpace(color_matrix::kBT601, color_range::kFull);

// Samples that no conversion of these tests writes, one set per format.
PlaneSamples Untouched(PixelFormat format) {
    // The shape follows the format: one packed plane of four samples, luma plus an interleaved
    // chroma pair for NV12, or three planes. The default branch serves the planar formats with
    // samples wider than a byte. The value 7 is expected by no row of PairCases, so an unwritten
    // destination can't pass for a converted one.
    switch (format) {
        case PixelFormat::k32BitRGBA:
        case PixelFormat::k32BitBGRA:
        case PixelFormat::kAB30: return {{7, 7, 7, 7}};
        case PixelFormat::kNV12: return {{7}, {7, 7}};
        case PixelFormat::kI420:
        case PixelFormat::kI444: return {{7}, {7}, {7}};
        default: return {Word(7), Word(7), Word(7)};
    }
}

// Taking a vector lets the tests write rectangles as a braced list. The span made from it stays
// valid because the vector lives until the call returns.
void Convert(BitmapBuffer& destination, const BitmapBuffer& source, std::vector<Rect> rects, Point offset = {}) {
    ConvertPixels(destination, source, rects, offset);
}

// Starts at 0, 0 whatever origin the buffer's own rectangle has, because the fill and compare
// helpers work on the storage.
Rect Whole(const BitmapBuffer& buffer) { return {0, 0, buffer.rect.width, buffer.rect.height}; }

// What the block kernels of BGRA to 4:4:4 give for white with BT.601.
PlaneSamples BGRAWhiteTo444() {
    // The expected white depends on the CPU the test runs on. Rows that use it have tolerance 0,
    // so each path needs its exact samples: 255, 130, 130 with the block kernels and 254, 128, 128
    // without.
    const bool blocks = CPUInfo::HasFeature(CPUInfo::kAVX2 | CPUInfo::kSSSE3);
    return blocks ? PlaneSamples{{255}, {130}, {130}} : PlaneSamples{{254}, {128}, {128}};
}

// One row of the table: a source filled with `source` must give `expected` over the whole
// destination. An empty colour space leaves that buffer without one, which is itself a case under
// test.
struct PairCase {
    PixelFormat from;
    PixelFormat to;
    PlaneSamples source;
    std::optional<ColorSpaceInfo> sourceColors;
    std::optional<ColorSpaceInfo> destinationColors;
    PlaneSamples expected;
    int tolerance;
};

// Two tests read this table. A newly supported pair needs a row here, or
// AnyOtherPairConvertsNothingAndSaysSo takes it for an unsupported one and fails.
std::vector<PairCase> PairCases() {
    const PlaneSamples white32{{255, 255, 255, 255}};
    const PlaneSamples black32{{0, 0, 0, 255}};
    // Black in limited range is luma 16 with neutral chroma 128. The 10-bit set is the same colour
    // times four: 64 and 512.
    const PlaneSamples limitedBlack8{{16}, {128}, {128}};
    const PlaneSamples limitedBlack10{Word(64), Word(512), Word(512)};
    // Read as a little-endian word this is 0x3FFFFFFF: three 10-bit components of 1023 and both
    // alpha bits clear. In full range it gives luma 1023 at 10 bits and 1023 * 4 = 4092 at 12
    // bits, with neutral chroma 512 and 2048.
    const PlaneSamples ab30White{{0xFF, 0xFF, 0xFF, 0x3F}};
    std::vector<PairCase> cases = {
        {PixelFormat::kNV12, PixelFormat::kI420, {{50}, {60, 70}}, {}, {}, {{50}, {60}, {70}}, 0},
        {PixelFormat::kI420, PixelFormat::kI420, {{1}, {2}, {3}}, {}, {}, {{1}, {2}, {3}}, 0},
        {PixelFormat::kI420, PixelFormat::kNV12, {{1}, {2}, {3}}, {}, {}, {{1}, {2, 3}}, 0},
        {kRGBA, kRGBA, {{1, 2, 3, 4}}, {}, {}, {{1, 2, 3, 4}}, 0},
        {kBGRA, kBGRA, {{1, 2, 3, 4}}, {}, {}, {{1, 2, 3, 4}}, 0},
        {PixelFormat::kAB30, PixelFormat::kI44410bit, ab30White, {}, kFull601, {Word(1023), Word(512), Word(512)}, 0},
        {PixelFormat::kAB30, PixelFormat::kI44412bit, ab30White, {}, kFull601, {Word(4092), Word(2048), Word(2048)}, 0},
        {PixelFormat::kAB30, PixelFormat::kI42010bit, ab30White, {}, kFull601, {Word(1023), Word(512), Word(512)}, 0},
    };
    // White, black and grey look the same in either channel order, so most of these rows can't
    // tell RGBA from BGRA; they check range, chroma and alpha.
    for (const PixelFormat rgb : {kRGBA, kBGRA}) {
        // Without a destination colour space RGB becomes limited-range 4:2:0, so white has luma
        // 235. The next row asks for full range and gets 255.
        cases.push_back({rgb, PixelFormat::kI420, white32, {}, {}, {{235}, {128}, {128}}, 0});
        cases.push_back({rgb, PixelFormat::kI420, white32, {}, kFull601, {{255}, {128}, {128}}, 0});
        cases.push_back({rgb, PixelFormat::kI444, white32, {}, kFull601, BGRAWhiteTo444(), 0});
        // Limited-range luma 16 is stretched to 0, and the alpha that YUV lacks comes out as 255.
        cases.push_back({PixelFormat::kI420, rgb, limitedBlack8, kLimited601, {}, black32, 0});
        cases.push_back({PixelFormat::kNV12, rgb, {{16}, {128, 128}}, kLimited601, {}, black32, 0});
        // The top byte is 0xFF here, not 0x3F as in ab30White, so the two alpha bits are set as
        // well.
        cases.push_back({PixelFormat::kAB30, rgb, {{0xFF, 0xFF, 0xFF, 0xFF}}, {}, {}, white32, 0});
        // Four different samples are expected back in the same order, so an exchange of the first
        // and third would show as 3, 2, 1, 4.
        cases.push_back({rgb == kRGBA ? kBGRA : kRGBA, rgb, {{1, 2, 3, 4}}, {}, {}, {{1, 2, 3, 4}}, 0});
        cases.push_back({PixelFormat::kI444, rgb, limitedBlack8, kLimited601, {}, black32, 0});
        cases.push_back({PixelFormat::kI42010bit, rgb, limitedBlack10, kLimited601, {}, black32, 0});
        cases.push_back({PixelFormat::kI44410bit, rgb, limitedBlack10, kLimited601, {}, black32, 0});
        // Without a colour space the source converts with full-range BT.601.
        cases.push_back({PixelFormat::kI420, rgb, limitedBlack8, {}, {}, {{16, 16, 16, 255}}, 1});
        cases.push_back({PixelFormat::kNV12, rgb, {{16}, {128, 128}}, {}, {}, {{16, 16, 16, 255}}, 1});
        cases.push_back({PixelFormat::kI444, rgb, limitedBlack8, {}, {}, {{16, 16, 16, 255}}, 1});
        // The 10-bit luma 64 is 16 on the 8-bit scale, which gives the same grey as the 8-bit
        // rows.
        cases.push_back({PixelFormat::kI42010bit, rgb, limitedBlack10, {}, {}, {{16, 16, 16, 255}}, 1});
        cases.push_back({PixelFormat::kI44410bit, rgb, limitedBlack10, {}, {}, {{16, 16, 16, 255}}, 1});
    }
    return cases;
}

TEST(ConvertPixelsTest, ConvertsEachSupportedPair) {
    for (const PairCase& c : PairCases()) {
        // Adds the numbers of both formats to a failure in this pass of the loop, which otherwise
        // would not tell which row it came from.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.from) << " to " << static_cast<int>(c.to));
        BitmapBuffer source = MakeBuffer(c.from);
        BitmapBuffer destination = MakeBuffer(c.to);
        source.colorspace = c.sourceColors;
        destination.colorspace = c.destinationColors;
        FillRect(*source.storage(), Whole(source), c.source);
        FillRect(*destination.storage(), Whole(destination), Untouched(c.to));
        EXPECT_TRUE(CanConvertPixels(c.from, c.to));
        Convert(destination, source, {Whole(source)});
        // FirstMismatch gives an empty string when the samples agree, so a failure prints its
        // description of the difference.
        EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), c.expected, c.tolerance), "");
    }
}

TEST(ConvertPixelsTest, AnyOtherPairConvertsNothingAndSaysSo) {
    std::set<std::pair<PixelFormat, PixelFormat>> supported;
    // Some pairs have several rows with different colour spaces; the set keeps each pair once.
    for (const PairCase& c : PairCases()) supported.insert({c.from, c.to});
    // Nine formats make 81 ordered pairs. The table holds 26 different ones, which leaves 55 for
    // this test, among them copies such as NV12 to NV12.
    const PixelFormat formats[] = {kRGBA,
                                   kBGRA,
                                   PixelFormat::kI420,
                                   PixelFormat::kNV12,
                                   PixelFormat::kI444,
                                   PixelFormat::kI44410bit,
                                   PixelFormat::kI42010bit,
                                   PixelFormat::kI44412bit,
                                   PixelFormat::kAB30};
    for (const PixelFormat from : formats) {
        for (const PixelFormat to : formats) {
            if (supported.contains({from, to})) continue;
            EXPECT_FALSE(CanConvertPixels(from, to));
            BitmapBuffer source = MakeBuffer(from);
            BitmapBuffer destination = MakeBuffer(to);
            // With a colour space set, a missing one can't be the reason why nothing is converted.
            destination.colorspace = kFull601;
            FillRect(*destination.storage(), Whole(destination), Untouched(to));
            // Made anew for each pair right before the conversion, so that the entries counted
            // below belong to this call.
            const testing::InstanceCapture capture;
            Convert(destination, source, {Whole(source)});
            const std::string pair =
                std::to_string(static_cast<int>(from)) + " to " + std::to_string(static_cast<int>(to));
            EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), Untouched(to)), "") << pair;
            const auto entries = capture.entries();
            // ASSERT leaves the test on any other count, which keeps entries[0] below within
            // bounds.
            ASSERT_EQ(entries.size(), 1u) << pair;
            EXPECT_EQ(entries[0].component, "pixelc");
            EXPECT_EQ(entries[0].level, LogLevel::Warn);
            EXPECT_EQ(entries[0].text, "No conversion from pixel format " + pair);
        }
    }
}

// Needs no expected colours: the NV12 picture is made from the I420 one, so both hold the same
// luma and chroma and must give the same RGB bytes. The pattern varies the samples, unlike the
// flat fills elsewhere.
TEST(ConvertPixelsTest, NV12ConvertsToRgbAsTheSameI420PictureDoes) {
    BitmapBuffer planar = MakeBuffer(PixelFormat::kI420);
    testing::FillPattern(*planar.storage());
    BitmapBuffer interleaved = MakeBuffer(PixelFormat::kNV12);
    interleaved.CopyFrom(planar);
    BitmapBuffer fromPlanar = MakeBuffer(kRGBA);
    BitmapBuffer fromInterleaved = MakeBuffer(kRGBA);
    fromPlanar.CopyFrom(planar);
    fromInterleaved.CopyFrom(interleaved);
    const ARGB8Buffer& a = *fromPlanar.storage()->GetARGB8();
    const ARGB8Buffer& b = *fromInterleaved.storage()->GetARGB8();
    // Rows are compared one by one, each over its 64 * 4 = 256 visible bytes. The strides may
    // differ, and padding after a row has no defined content.
    for (int y = 0; y < fromPlanar.rect.height; ++y) {
        ASSERT_EQ(std::memcmp(a.Data() + y * a.Stride(), b.Data() + y * b.Stride(), fromPlanar.rect.width * 4), 0)
            << "row " << y;
    }
}

TEST(ConvertPixelsTest, LimitedBlackBecomesY16AndBackToRgbZero) {
    BitmapBuffer rgb = MakeBuffer(kBGRA);
    FillRect(*rgb.storage(), Whole(rgb), {{0, 0, 0, 255}});
    BitmapBuffer yuv = MakeBuffer(PixelFormat::kI420);
    Convert(yuv, rgb, {Whole(rgb)});
    EXPECT_EQ(FirstMismatch(*yuv.storage(), Whole(yuv), {{16}, {128}, {128}}), "");

    // The first conversion wrote limited-range samples without labelling them. Without this label
    // the way back would read them as full range and give 16, 16, 16 instead of 0.
    yuv.colorspace = kLimited601;
    BitmapBuffer back = MakeBuffer(kBGRA);
    Convert(back, yuv, {Whole(yuv)});
    EXPECT_EQ(FirstMismatch(*back.storage(), Whole(back), {{0, 0, 0, 255}}), "");
}

// Neutral chroma cancels the colour terms of a matrix, so all three must show the same greys: luma
// 16 gives 0 and 235 gives (235 - 16) * 255 / 219 = 255. The tolerance of 1 leaves room for
// rounding.
TEST(ConvertPixelsTest, LimitedRangeVideoOfEachMatrixShowsBlackAndWhite) {
    for (const int32_t matrix : {color_matrix::kBT601, color_matrix::kBT709, color_matrix::kBT2020NCL}) {
        BitmapBuffer video = MakeBuffer(PixelFormat::kI420);
        video.colorspace = ColorSpace(matrix, color_range::kLimited);
        FillRect(*video.storage(), {0, 0, 32, 6}, {{16}, {128}, {128}});
        FillRect(*video.storage(), {32, 0, 32, 6}, {{235}, {128}, {128}});
        BitmapBuffer shown = MakeBuffer(kRGBA);
        Convert(shown, video, {Whole(video)});
        EXPECT_EQ(FirstMismatch(*shown.storage(), {0, 0, 32, 6}, {{0, 0, 0, 255}}, 1), "") << matrix;
        EXPECT_EQ(FirstMismatch(*shown.storage(), {32, 0, 32, 6}, {{255, 255, 255, 255}}, 1), "") << matrix;
    }
}

// These pairs are supported, as PairCases shows, but depend on the destination's colour space.
// Without it the call leaves the destination alone and, unlike for an unsupported pair, logs
// nothing.
TEST(ConvertPixelsTest, ConversionsThatNeedADestinationColourSpaceDoNothingWithout) {
    for (const auto& [from, to] : {std::pair{kBGRA, PixelFormat::kI444},
                                   {kRGBA, PixelFormat::kI444},
                                   {PixelFormat::kAB30, PixelFormat::kI44410bit},
                                   {PixelFormat::kAB30, PixelFormat::kI44412bit},
                                   {PixelFormat::kAB30, PixelFormat::kI42010bit}}) {
        BitmapBuffer source = MakeBuffer(from);
        BitmapBuffer destination = MakeBuffer(to);
        FillRect(*destination.storage(), Whole(destination), Untouched(to));
        const testing::InstanceCapture capture;
        Convert(destination, source, {Whole(source)});
        EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), Untouched(to)), "") << static_cast<int>(to);
        EXPECT_TRUE(capture.entries().empty());
    }
}

TEST(ConvertPixelsTest, AnEmptyListOrAMissingStorageConvertsNothing) {
    BitmapBuffer source = MakeBuffer(kRGBA);
    FillRect(*source.storage(), Whole(source), {{1, 2, 3, 4}});
    BitmapBuffer destination = MakeBuffer(kRGBA);
    FillRect(*destination.storage(), Whole(destination), Untouched(kRGBA));
    Convert(destination, source, {});
    EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), Untouched(kRGBA)), "");
    // Has no storage and is used once on each side, so ConvertPixels must test both storages
    // before it touches either.
    BitmapBuffer empty;
    Convert(empty, source, {Whole(source)});
    Convert(destination, empty, {Whole(source)});
    EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), Untouched(kRGBA)), "");
}

TEST(ConvertPixelsTest, TheOffsetMovesTheRectangleInTheDestination) {
    const Size picture{4, 3};
    BitmapBuffer source = MakeBuffer(kBGRA, picture);
    FillRect(*source.storage(), Whole(source), {{1, 2, 3, 4}});

    // The 4x3 picture moved by 1, 1 leaves a border one pixel wide in this 6x5 buffer. The four
    // strips checked below are that border, so a write outside the moved rectangle shows.
    BitmapBuffer roomy = MakeBuffer(kBGRA, {picture.width + 2, picture.height + 2});
    FillRect(*roomy.storage(), Whole(roomy), Untouched(kBGRA));
    Convert(roomy, source, {Whole(source)}, {1, 1});
    EXPECT_EQ(FirstMismatch(*roomy.storage(), {1, 1, 4, 3}, {{1, 2, 3, 4}}), "");
    EXPECT_EQ(FirstMismatch(*roomy.storage(), {0, 0, 6, 1}, Untouched(kBGRA)), "");
    EXPECT_EQ(FirstMismatch(*roomy.storage(), {0, 4, 6, 1}, Untouched(kBGRA)), "");
    EXPECT_EQ(FirstMismatch(*roomy.storage(), {0, 0, 1, 5}, Untouched(kBGRA)), "");
    EXPECT_EQ(FirstMismatch(*roomy.storage(), {5, 0, 1, 5}, Untouched(kBGRA)), "");

    // Here the height fits, 1 + 3 = 4, but the moved region ends at column 5 of a buffer 4 wide.
    // It is dropped whole, not clipped to the three columns that would fit.
    BitmapBuffer tight = MakeBuffer(kBGRA, {picture.width, picture.height + 1});
    FillRect(*tight.storage(), Whole(tight), Untouched(kBGRA));
    Convert(tight, source, {Whole(source)}, {1, 1});
    EXPECT_EQ(FirstMismatch(*tight.storage(), Whole(tight), Untouched(kBGRA)), "");
}

TEST(ConvertPixelsTest, EachRectangleIsConvertedOnItsOwn) {
    BitmapBuffer source = MakeBuffer(kRGBA);
    FillRect(*source.storage(), Whole(source), {{1, 2, 3, 4}});
    BitmapBuffer destination = MakeBuffer(kRGBA, {10, 6});
    FillRect(*destination.storage(), Whole(destination), Untouched(kRGBA));
    // The second rectangle lies outside the destination and is skipped.
    Convert(destination, source, {{0, 0, 2, 2}, {8, 0, 4, 4}, {5, 3, 2, 2}});
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 2, 2}, {{1, 2, 3, 4}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {5, 3, 2, 2}, {{1, 2, 3, 4}}), "");
    // The skipped rectangle runs from column 8 to 12 in a destination 10 wide. Columns 8 and 9
    // would have fitted and still stay untouched, while the rectangle listed after it is
    // converted.
    EXPECT_EQ(FirstMismatch(*destination.storage(), {8, 0, 2, 6}, Untouched(kRGBA)), "");
    // Columns 2 to 4 lie between the converted rectangles. They show that a copy between equal RGB
    // formats is not widened to vector blocks.
    EXPECT_EQ(FirstMismatch(*destination.storage(), {2, 0, 3, 6}, Untouched(kRGBA)), "");
}

TEST(ConvertPixelsTest, RgbRegionsWidenToWholeBlocksAndSlideLeftAtTheEdge) {
    // Must match the block width the conversion picks on this CPU, since the expected region is
    // computed from it.
    const int32_t block = CPUInfo::HasFeature(CPUInfo::kAVX2) ? 32 : 16;
    BitmapBuffer source = MakeBuffer(kBGRA, {110, 10});
    FillRect(*source.storage(), Whole(source), {{255, 255, 255, 255}});
    BitmapBuffer destination = MakeBuffer(PixelFormat::kI444, {110, 10});
    destination.colorspace = kFull601;
    FillRect(*destination.storage(), Whole(destination), Untouched(PixelFormat::kI444));
    // Ten pixels from column 100 are less than a block, and a whole block from there would pass
    // the right edge at 110. The region moves left instead: columns 78 to 110 for a block of 32,
    // or 94 to 110 for 16.
    Convert(destination, source, {{100, 0, 10, 10}});
    EXPECT_EQ(FirstMismatch(*destination.storage(), {110 - block, 0, block, 10}, BGRAWhiteTo444()), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 110 - block, 10}, Untouched(PixelFormat::kI444)), "");
}

TEST(ConvertPixelsTest, FourTwoZeroRegionsGrowToEvenOriginAndSize) {
    BitmapBuffer source = MakeBuffer(PixelFormat::kI420, {12, 12});
    FillRect(*source.storage(), Whole(source), {{1}, {2}, {3}});
    BitmapBuffer destination = MakeBuffer(PixelFormat::kI420, {12, 12});
    FillRect(*destination.storage(), Whole(destination), Untouched(PixelFormat::kI420));
    // The rectangle covers columns 3 to 7 and rows 5 to 9. One chroma sample serves 2x2 pixels, so
    // the origin drops to 2, 4 and the ends rise to 8 and 10, which makes a region of 6x6.
    Convert(destination, source, {{3, 5, 4, 4}});
    EXPECT_EQ(FirstMismatch(*destination.storage(), {2, 4, 6, 6}, {{1}, {2}, {3}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 2, 12}, Untouched(PixelFormat::kI420)), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {8, 0, 4, 12}, Untouched(PixelFormat::kI420)), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 10, 12, 2}, Untouched(PixelFormat::kI420)), "");
}

TEST(ConvertPixelsTest, RegionsStayInsideTheSourceRectangle) {
    // The storage is 16x16, but the buffer shows only its top left 8x8.
    BitmapBuffer source(AllocatedMemoryBackedFrame::Create(PixelFormat::kI420, {16, 16}, {}), Rect{0, 0, 8, 8});
    // Fills the storage beyond the buffer's rectangle too, so that samples read from there would
    // appear in the destination and fail the checks below.
    FillRect(*source.storage(), {0, 0, 16, 16}, {{1}, {2}, {3}});
    BitmapBuffer destination = MakeBuffer(PixelFormat::kI420, {16, 16});
    FillRect(*destination.storage(), Whole(destination), Untouched(PixelFormat::kI420));
    // The request is cut to the source's 8x8 and still converted, whereas a region that leaves the
    // destination is skipped.
    Convert(destination, source, {{0, 0, 16, 16}});
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 0, 8, 8}, {{1}, {2}, {3}}), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {8, 0, 8, 16}, Untouched(PixelFormat::kI420)), "");
    EXPECT_EQ(FirstMismatch(*destination.storage(), {0, 8, 16, 8}, Untouched(PixelFormat::kI420)), "");
}

TEST(ConvertPixelsTest, AnOffsetBeyondTheCoordinateRangeSkipsTheRegion) {
    // The offset comes from display positions a peer reports; adding it must
    // not overflow, and a region moved that far is outside any storage.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    BitmapBuffer source = MakeBuffer(kBGRA);
    FillRect(*source.storage(), Whole(source), {{1, 2, 3, 4}});
    BitmapBuffer destination = MakeBuffer(kBGRA);
    FillRect(*destination.storage(), Whole(destination), Untouched(kBGRA));
    // The rectangle starts at 8, 2, so adding kMax to either coordinate passes the 32-bit range.
    // Adding kMin does not overflow, but lands far to the negative side.
    for (const Point offset : {Point{kMax, 0}, Point{0, kMax}, Point{kMin, kMin}}) {
        Convert(destination, source, {{8, 2, 8, 2}}, offset);
    }
    EXPECT_EQ(FirstMismatch(*destination.storage(), Whole(destination), Untouched(kBGRA)), "");
}

TEST(ConvertPixelsTest, TheAB30RowsNameTheirKernelOnTheTraceLevel) {
    const struct {
        PixelFormat to;
        std::string text;
    } cases[] = {
        {PixelFormat::kI44410bit, "AB30To44410bit Float"},
        {PixelFormat::kI44412bit, "AB30To44412bit C"},
        {PixelFormat::kI42010bit, "AB30To42010bit Float"},
    };
    // Each pass expects two lines from three rectangles, so a line stands for a region that was
    // really converted, not for a call or a request.
    for (const auto& c : cases) {
        BitmapBuffer source = MakeBuffer(PixelFormat::kAB30);
        BitmapBuffer destination = MakeBuffer(c.to);
        destination.colorspace = kFull601;
        const testing::PixelConversionTrace trace;
        // The second rectangle's region leaves the destination: no line for it.
        BitmapBuffer small = MakeBuffer(c.to, {8, 6});
        small.colorspace = kFull601;
        // The whole picture and the 4x4 corner both fit, and each logs the kernel's name once.
        Convert(destination, source, {Whole(source), {0, 0, 4, 4}});
        // Columns 20 to 24 exist in the source but not in this destination, which is 8 wide.
        Convert(small, source, {{20, 0, 4, 4}});
        EXPECT_EQ(trace.texts(), (std::vector<std::string>{c.text, c.text}));
    }
}

}  // namespace
}  // namespace vopa
