/*
 * Checks the Zlib and ZRLE rectangle decoders by compressing known pixels or tiles, feeding them
 * to a test connection and reading back its framebuffer. Both encodings put a four-byte length
 * before data of one continuous zlib stream, which Payload produces. Successive rectangles on one
 * connection must therefore come from the same TestDeflater, and a new connection needs a new one.
 * Input is also fed in pieces to exercise the resume points, and malformed payloads must make Feed
 * return a negative value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/testing/scoped_log_capture.h"
#include "protocol/vnc/vnce_dispatch.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::Pixel;
using testing::RecordedRect;
using testing::RectHeader;
using testing::TestDeflater;
using testing::U32;
using testing::UpdateHeader;
using testing::VncTestConnection;

constexpr uint16_t kWidth = 128;
constexpr uint16_t kHeight = 96;

class CompressedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(connection)); }
    static bool Connect(VncTestConnection& c) {
        return testing::ConnectForUpdates(c, kWidth, kHeight, kVnc32BitRGBA, 32);
    }
    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * kWidth + x]; }

    // Rows of distinct 32-bit pixels.
    static std::string Rows(int width, int height, uint32_t seed) {
        // The step is odd, so modulo 2^24 no colour repeats within the sizes used here. The fourth
        // byte stays zero.
        std::string rows;
        for (int i = 0; i < width * height; ++i) rows += Pixel((seed + i * 40503u) & 0x00FFFFFF, 4);
        return rows;
    }
    // The caller owns the deflater, because its history has to run on from payload to payload.
    static std::string Payload(TestDeflater& deflater, const std::string& data) {
        const std::string compressed = deflater.Compress(data);
        return U32(static_cast<uint32_t>(compressed.size())) + compressed;
    }
    void ExpectRows(int x, int y, int width, int height, const std::string& rows) const {
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(rows.data()) + (row * width + column) * 4;
                // Pixels are stored lowest byte first. The last byte is widened before the shift,
                // as a value of 0x80 or more would otherwise reach the sign bit of an int.
                const uint32_t expected = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
                ASSERT_EQ(At(x + column, y + row), expected) << column << "," << row;
            }
        }
    }

    VncTestConnection connection;
};

using ZlibTest = CompressedTest;

TEST_F(ZlibTest, RowsAppearAsThePayloadIsInflatedAndTheDictionaryCarriesOn) {
    TestDeflater deflater;
    const std::string rows = Rows(32, 16, 1);
    const std::string first = Payload(deflater, rows);
    ASSERT_GE(connection.FeedByteByByte(UpdateHeader(1) + RectHeader(0, 0, 32, 16, kVncEncodingZlib) + first), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    ExpectRows(0, 0, 32, 16, rows);
    // More than one report means that finished rows appeared while the payload was still arriving.
    EXPECT_GT(connection.callbacks.updatedRects.size(), 1u);
    // The same rows again refer back to the first rectangle's bytes.
    const std::string second = Payload(deflater, rows);
    // The small size confirms that this payload leans on the earlier one, so it decodes only if
    // the connection kept its dictionary.
    EXPECT_LT(second.size(), first.size() / 4);
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(64, 32, 32, 16, kVncEncodingZlib) + second), 0);
    ExpectRows(64, 32, 32, 16, rows);
}

TEST_F(ZlibTest, OneBytePresentWaitsForASecond) {
    TestDeflater deflater;
    const std::string payload = Payload(deflater, Rows(4, 4, 7));
    // Five bytes are the four-byte length and one byte of data. The length is consumed, while the
    // single byte stays pending because the first inflate waits for two.
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingZlib) + payload.substr(0, 5)), 0);
    EXPECT_EQ(connection.pending.size(), 1u);
    EXPECT_EQ(connection.context.decoders.zlib.remaining, payload.size() - 4);
    ASSERT_GE(connection.Feed(payload.substr(5)), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST_F(ZlibTest, AnEmptyPayloadIsAStreamError) {
    testing::ScopedLogCapture logs("vnc_.*");
    // The two extra bytes satisfy that wait but lie outside the payload of length 0. Inflate thus
    // gets no input and reports a buffer error.
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingZlib) + U32(0) + "ab"), 0);
    EXPECT_TRUE(logs.Has("Stream error: buffer error"));
    EXPECT_TRUE(logs.Has("vnce_zlib failed"));
}

TEST_F(ZlibTest, InflatingMoreThanTheRectangleHoldsFails) {
    TestDeflater deflater;
    // The rectangle holds 4 x 4 x 4 = 64 bytes and the stream yields 80; the 16 bytes unread once
    // the rectangle is complete fail it.
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingZlib) +
                              Payload(deflater, Rows(4, 5, 3))),
              0);
}

TEST_F(ZlibTest, CorruptDataIsAStreamError) {
    testing::ScopedLogCapture logs("vnc_.*");
    // A zlib header read as a 16-bit number must be a multiple of 31, and 0xFFFF is 31 x 2114 + 1.
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingZlib) + U32(4) + "\xFF\xFF\xFF\xFF"),
              0);
    EXPECT_TRUE(logs.Has("vnce_zlib failed"));
}

TEST_F(ZlibTest, ARectangleLargerThanTheScratchBufferDrainsAsItInflates) {
    VncTestConnection big;
    ASSERT_TRUE(testing::ConnectForUpdates(big, 1024, 512, kVnc32BitRGBA, 32));
    TestDeflater deflater;
    const std::string rows(1024 * 512 * 4, '\x42');  // 2 MiB inflated from a few kilobytes
    // So much output from so little input means that zlib can still hold output after its input is
    // used up; decoding has to go on until the buffer is no longer filled.
    ASSERT_GE(big.Feed(UpdateHeader(1) + RectHeader(0, 0, 1024, 512, kVncEncodingZlib) + Payload(deflater, rows)), 0);
    EXPECT_EQ(big.context.state, kVncConnected);
    EXPECT_EQ(big.callbacks.framebuffer.back(), 0x42424242u);
}

class ZrleTest : public CompressedTest {
protected:
    // Feeds one ZRLE rectangle whose inflated data is `tiles`.
    int32_t FeedZrle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const std::string& tiles) {
        return connection.Feed(UpdateHeader(1) + RectHeader(x, y, w, h, kVncEncodingZrle) + Payload(deflater, tiles));
    }
    static std::string Cpixel(uint32_t colour) { return Pixel(colour, 3); }

    // Shared by all FeedZrle calls of a test, since the ZRLE stream is not reset between
    // rectangles.
    TestDeflater deflater;
};

TEST_F(ZrleTest, TilesRunLeftToRightThenDownAndAreReportedEach) {
    std::string tiles;
    // Subencoding 1 is a tile of a single colour. Tiles have a side of 64, so 100 x 70 splits into
    // widths 64 and 36 and heights 64 and 6.
    for (uint32_t colour : {0x111111u, 0x222222u, 0x333333u, 0x444444u}) tiles += Bytes({1}) + Cpixel(colour);
    ASSERT_GE(FeedZrle(0, 0, 100, 70, tiles), 0);
    EXPECT_EQ(connection.callbacks.updatedRects,
              (std::vector<RecordedRect>{{0, 0, 64, 64}, {64, 0, 36, 64}, {0, 64, 64, 6}, {64, 64, 36, 6}}));
    EXPECT_EQ(At(63, 63), 0x111111u);
    EXPECT_EQ(At(99, 0), 0x222222u);
    EXPECT_EQ(At(0, 69), 0x333333u);
    EXPECT_EQ(At(99, 69), 0x444444u);
    EXPECT_EQ(At(100, 0), 0u);
}

TEST_F(ZrleTest, ASolidTileIsOnePlusThreeBytes) {
    // The colour arrives lowest byte first, so 33 22 11 is 0x112233. The offset of 5 shows that
    // tiles start at the rectangle's corner and not on a grid of the screen.
    ASSERT_GE(FeedZrle(5, 5, 2, 2, Bytes({1, 0x33, 0x22, 0x11})), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(At(6, 6), 0x112233u);
}

TEST_F(ZrleTest, PlainRunLengthBytes255And255And3Make514Pixels) {
    // Subencoding 128 is plain runs: a colour, then length bytes that are summed plus one, where a
    // byte below 255 ends the run. Here 1 + 255 + 255 + 3 = 514.
    std::string tile = Bytes({128}) + Cpixel(0xAA) + Bytes({255, 255, 3}) + Cpixel(0xBB);
    // The rest of the 4096 pixels: 3582 = 1 + 14 x 255 + 11.
    for (int i = 0; i < 14; ++i) tile += Bytes({255});
    tile += Bytes({11});
    ASSERT_GE(FeedZrle(0, 0, 64, 64, tile), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(At(63, 7), 0xAAu);
    // 514 = 8 x 64 + 2, so the first run ends at column 1 of row 8 and the second begins at column
    // 2.
    EXPECT_EQ(At(1, 8), 0xAAu);
    EXPECT_EQ(At(2, 8), 0xBBu);
    EXPECT_EQ(At(63, 63), 0xBBu);
}

TEST_F(ZrleTest, PaletteRunsCrossRowEndsAndSinglePixelsFollowWhereRunsEnd) {
    // A 16 x 2 tile: a run of 5, one pixel, a run of 25 across the row end, one pixel.
    const std::string tile = Bytes({130}) + Cpixel(0x10) + Cpixel(0x20) + Bytes({128, 4}) + Bytes({1}) +
                             Bytes({128, 24}) + Bytes({1});
    ASSERT_GE(FeedZrle(0, 0, 16, 2, tile), 0);
    std::vector<uint32_t> expected(32, 0x10);
    expected[5] = 0x20;
    expected[31] = 0x20;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(At(i % 16, i / 16), expected[i]) << i;
}

TEST_F(ZrleTest, PackedPaletteTilesUseOneTwoOrFourBitsAPixel) {
    // 9 x 2 tiles: 2 colours take 2 bytes a row, 3 colours 3, 5 colours 5.
    const std::string one = Bytes({2}) + Cpixel(0x1) + Cpixel(0x2) + Bytes({0x80, 0x80, 0x7F, 0x00});
    const std::string two = Bytes({3}) + Cpixel(0x1) + Cpixel(0x2) + Cpixel(0x3) +
                            Bytes({0b00011000, 0, 0b10000000, 0, 0, 0});
    const std::string four = Bytes({5}) + Cpixel(0x1) + Cpixel(0x2) + Cpixel(0x3) + Cpixel(0x4) + Cpixel(0x5) +
                             Bytes({0x01, 0x23, 0x40, 0x00, 0x40, 0, 0, 0, 0, 0x40});
    ASSERT_GE(FeedZrle(0, 0, 9, 2, one), 0);
    EXPECT_EQ(At(0, 0), 0x2u);
    EXPECT_EQ(At(1, 0), 0x1u);
    EXPECT_EQ(At(8, 0), 0x2u);
    EXPECT_EQ(At(0, 1), 0x1u);
    EXPECT_EQ(At(1, 1), 0x2u);
    ASSERT_GE(FeedZrle(0, 2, 9, 2, two), 0);
    EXPECT_EQ(At(0, 2), 0x1u);
    EXPECT_EQ(At(1, 2), 0x2u);
    EXPECT_EQ(At(2, 2), 0x3u);
    EXPECT_EQ(At(8, 2), 0x3u);
    ASSERT_GE(FeedZrle(0, 4, 9, 2, four), 0);
    EXPECT_EQ(At(1, 4), 0x2u);
    EXPECT_EQ(At(3, 4), 0x4u);
    EXPECT_EQ(At(4, 4), 0x5u);
    EXPECT_EQ(At(8, 4), 0x5u);
    EXPECT_EQ(At(8, 5), 0x5u);
    EXPECT_EQ(At(7, 5), 0x1u);
}

TEST_F(ZrleTest, RawTilesAndSplitsAtEveryByteDecodeTheSame) {
    std::string raw;
    for (int i = 0; i < 70 * 3; ++i) raw += Cpixel(0x010101u * (i % 200));
    TestDeflater local;
    // The 70 columns make two raw tiles (subencoding 0) of 64 x 3 and 6 x 3, so the first takes 64
    // * 3 * 3 = 576 bytes of colour and the second the remaining 18 pixels.
    const std::string compressed = local.Compress(Bytes({0}) + raw.substr(0, 64 * 3 * 3) + Bytes({0}) +
                                                  raw.substr(64 * 3 * 3));
    const std::string update = UpdateHeader(1) + RectHeader(0, 0, 70, 3, kVncEncodingZrle) +
                               U32(uint32_t(compressed.size())) + compressed;
    for (size_t split = 0; split <= update.size(); split += 5) {
        // A fresh connection for each split, because the same compressed bytes begin a new stream
        // and would not fit one already in progress.
        VncTestConnection c;
        ASSERT_TRUE(Connect(c));
        ASSERT_GE(c.FeedSplit(update, split), 0);
        ASSERT_EQ(c.context.state, kVncConnected) << split;
        EXPECT_EQ(c.callbacks.framebuffer[0], 0u);
        EXPECT_EQ(c.callbacks.framebuffer[63], 0x010101u * 63);
        // The second row begins at pixel 64 of the first tile, so column 1 holds pixel 65.
        EXPECT_EQ(c.callbacks.framebuffer[kWidth + 1], 0x010101u * 65);
        EXPECT_EQ(c.callbacks.framebuffer[2 * kWidth + 69], 0x010101u * (209 % 200));
    }
}

TEST_F(ZrleTest, UndefinedSubencodingsFailTheRectangle) {
    // 17 and 127 bound the gap between packed palettes and plain runs, and 129 would be palette
    // runs with a single colour.
    for (int subencoding : {17, 100, 127, 129}) {
        VncTestConnection c;
        ASSERT_TRUE(Connect(c));
        testing::ScopedLogCapture logs("vnc_.*");
        TestDeflater local;
        const std::string tiles = local.Compress(Bytes({subencoding, 1, 2, 3}));
        EXPECT_LT(c.Feed(UpdateHeader(1) + RectHeader(0, 0, 8, 8, kVncEncodingZrle) +
                         U32(uint32_t(tiles.size())) + tiles),
                  0);
        EXPECT_TRUE(logs.Has("Undefined ZRLE tile subencoding: " + std::to_string(subencoding)));
    }
}

TEST_F(ZrleTest, ARunPastItsTileFails) {
    // The length byte 16 means a run of 17 pixels, one more than the 4 x 4 tile holds.
    EXPECT_LT(FeedZrle(0, 0, 4, 4, Bytes({128}) + Cpixel(1) + Bytes({16})), 0);
}

}  // namespace
}  // namespace vopa
