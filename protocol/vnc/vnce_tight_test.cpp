/*
 * Builds Tight rectangles byte by byte, feeds them to a test connection and compares the resulting
 * framebuffer, reported rectangles, logs and decoder state with expected values. A rectangle here
 * is an update header, a rectangle header, a control byte and, depending on that byte, a filter, a
 * compact length and the data. TightTest covers fills, palettes, gradients and stream resets with
 * data from TestDeflater; TightJpegTest adds pictures compressed by libjpeg itself. The deflater's
 * history must match that of the connection's stream, so a new TestDeflater goes with a stream not
 * used before or just reset. Decoding is lossless except for JPEG, which is judged by its
 * signal-to-noise ratio.
 */
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "protocol/vnc/vnce_decoders.h"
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
using testing::UpdateHeader;
using testing::VncTestConnection;

constexpr uint16_t kWidth = 96;
constexpr uint16_t kHeight = 64;

// A baseline JPEG of an RGB picture; `extra` bytes of an APP15 marker make
// the library skip data.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, size_t extra = 0) {
    // The compression calls must keep this order: the error manager is set before the struct is
    // created, the defaults follow the colour space they depend on, and quality comes after the
    // defaults, which would otherwise overwrite it.
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (extra > 0) {
        // An extra marker is accepted only between starting the compression and writing the first
        // row, which is why it is written here.
        const std::vector<uint8_t> marker(extra, 0x5A);
        jpeg_write_marker(&info, JPEG_APP0 + 15, marker.data(), static_cast<unsigned>(marker.size()));
    }
    for (int y = 0; y < height; ++y) {
        // Rows are packed at width * 3 bytes with no padding. JSAMPROW is not const, but the
        // compressor only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(y) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the buffer goes away. jpeg_mem_dest allocated that buffer
    // with malloc, and destroying the compressor does not release it, hence the free below.
    std::string jpeg(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&info);
    free(out);
    return jpeg;
}

// Red grows from left to right and green from top to bottom while blue stays at 128. Without sharp
// edges JPEG loses little, so the tests can ask for a high signal-to-noise ratio.
std::vector<uint8_t> SmoothPicture(int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<uint8_t>(x * 255 / width));
            rgb.push_back(static_cast<uint8_t>(y * 255 / height));
            rgb.push_back(static_cast<uint8_t>(128));
        }
    }
    return rgb;
}

// Writes a length seven bits at a time, lowest first, with the top bit of a byte saying that
// another follows. The third byte has no such flag and carries eight bits, so the largest length
// is 22 bits. For example 10000 gives 0x10 | 0x80 = 0x90, then 10000 >> 7 = 0x4E.
std::string CompactLength(size_t length) {
    std::string bytes;
    bytes.push_back(static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
    if (length > 0x7F) {
        bytes.push_back(static_cast<char>((length >> 7 & 0x7F) | (length > 0x3FFF ? 0x80 : 0)));
        if (length > 0x3FFF) bytes.push_back(static_cast<char>(length >> 14 & 0xFF));
    }
    return bytes;
}

class TightTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(connection, kVnc32BitRGBA, 32)); }
    static bool Connect(VncTestConnection& c, int32_t format, int bits) {
        return testing::ConnectForUpdates(c, kWidth, kHeight, format, bits);
    }
    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * kWidth + x]; }
    // An update of exactly one rectangle, up to its header; the caller appends the control byte
    // and what follows it.
    static std::string Tight(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
        return UpdateHeader(1) + RectHeader(x, y, w, h, kVncEncodingTight);
    }
    // A Tight pixel of the 32-bit formats: red, green, blue.
    static std::string Tpixel(uint32_t rgb) { return Bytes({int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)}); }

    VncTestConnection connection;
};

// The high half of a control byte selects the compression and the low half resets one stream per
// bit. 0x10 is basic compression on stream 1 without resets, and 0x8F is a fill that resets all
// four.
TEST_F(TightTest, FillResetsAllFourStreamsFirst) {
    TestDeflater before;
    const std::string data(4 * 4 * 3, '\x10');
    const std::string compressed = before.Compress(data);
    // Stream 1 is used, then reset by 0x8F, then used from a fresh start.
    ASSERT_GE(connection.Feed(Tight(0, 0, 4, 4) + Bytes({0x10}) + CompactLength(compressed.size()) + compressed), 0);
    ASSERT_GE(connection.Feed(Tight(0, 0, 4, 4) + Bytes({0x8F}) + Tpixel(0x123456)), 0);
    EXPECT_EQ(At(3, 3), 0x123456u);
    TestDeflater fresh;
    const std::string again = fresh.Compress(std::string(4 * 4 * 3, '\x20'));
    // This control byte resets nothing itself. The data begins with a new zlib header, which would
    // be misread in the middle of the old stream, so decoding works only if the fill has reset
    // stream 1.
    ASSERT_GE(connection.Feed(Tight(4, 0, 4, 4) + Bytes({0x10}) + CompactLength(again.size()) + again), 0);
    EXPECT_EQ(At(7, 3), 0x202020u);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// The high half is 10, beyond fill (8) and JPEG (9), while its top bit rules out basic
// compression.
TEST_F(TightTest, UnknownCompressionTypesFail) {
    testing::ScopedLogCapture logs("vnc_.*", "trace");
    EXPECT_LT(connection.Feed(Tight(0, 0, 4, 4) + Bytes({0xA0})), 0);
    EXPECT_TRUE(logs.Has("Bad compression type for Tight"));
}

TEST_F(TightTest, CompactLengthsTakeOneToThreeBytes) {
    struct Case {
        std::string bytes;
        uint32_t length;
    };
    // The expected values add up as 0x10 + (0x4E << 7) = 16 + 9984 = 10000 and 127 + (127 << 7) +
    // (255 << 14) = 4194303, the maximum.
    for (const Case& c : {Case{Bytes({0x05}), 5}, Case{Bytes({0x90, 0x4E}), 10000},
                          Case{Bytes({0xFF, 0xFF, 0xFF}), 4194303}}) {
        VncTestConnection t;
        ASSERT_TRUE(Connect(t, kVnc32BitRGBA, 32));
        // 16 x 16 pixels of three bytes make 768 bytes, well over the 12 from which Tight data is
        // compressed, so a length must follow the control byte.
        ASSERT_GE(t.Feed(Tight(0, 0, 16, 16) + Bytes({0x00})), 0);
        // Single bytes make the decoder keep a half-read length between calls.
        for (char byte : c.bytes) ASSERT_GE(t.Feed(std::string(1, byte)), 0);
        EXPECT_EQ(t.context.decoders.tight.dataLength, c.length);
        EXPECT_EQ(t.context.decoders.tight.resume, TightDecoderState::kCompressed);
    }
}

// Fewer than 12 bytes of filtered data are sent as they are, without a length. In 0x40 a filter
// byte is announced for stream 0; filter 1 is the palette, and the next byte is the number of
// colours minus one.
TEST_F(TightTest, SmallPaletteDataIsUncompressedAndLargerIsCompressed) {
    // 4 x 2 with 2 colours: one bit a pixel, 2 bytes.
    ASSERT_GE(connection.Feed(Tight(0, 0, 4, 2) + Bytes({0x40, 1, 1}) + Tpixel(0x0000FF) + Tpixel(0xFF0000) +
                              Bytes({0b10100000, 0b01010000})),
              0);
    // The rows are padded to whole bytes, highest bit first. Row 0 starts with bits 1, 0 and so
    // takes colours 1 and 0; row 1 starts with 0, 1.
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(1, 0), 0x0000FFu);
    EXPECT_EQ(At(1, 1), 0xFF0000u);
    // 4 x 2 with 3 colours: a byte a pixel, 8 bytes.
    ASSERT_GE(connection.Feed(Tight(0, 2, 4, 2) + Bytes({0x40, 1, 2}) + Tpixel(1) + Tpixel(2) + Tpixel(3) +
                              Bytes({0, 1, 2, 0, 2, 2, 1, 1})),
              0);
    EXPECT_EQ(At(2, 2), 3u);
    EXPECT_EQ(At(3, 3), 2u);
    // 4 x 3 with 3 colours: 12 bytes, compressed.
    TestDeflater stream2;
    const std::string compressed = stream2.Compress(Bytes({2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}));
    // 0x60 is again an explicit filter, now on stream 2. Twelve bytes reach the limit exactly, so
    // the length and the compressed form are required. Row 0 holds index 2, colour 9, and the last
    // row index 0, colour 7.
    ASSERT_GE(connection.Feed(Tight(0, 4, 4, 3) + Bytes({0x60, 1, 2}) + Tpixel(7) + Tpixel(8) + Tpixel(9) +
                              CompactLength(compressed.size()) + compressed),
              0);
    EXPECT_EQ(At(0, 4), 9u);
    EXPECT_EQ(At(3, 6), 7u);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// Filter ids end at 2 (copy, palette, gradient), so 3 is the first undefined one.
TEST_F(TightTest, BadFilterIdsFail) {
    EXPECT_LT(connection.Feed(Tight(0, 0, 4, 4) + Bytes({0x40, 3})), 0);
}

TEST_F(TightTest, GradientOf565WithAZeroFirstRowIsBlack) {
    VncTestConnection c;
    ASSERT_TRUE(Connect(c, kVnc16BitRGB565, 16));
    // Starting from white shows that the black pixels were really written and that the sixth
    // pixel, outside the rectangle, was left alone.
    for (uint32_t& pixel : c.callbacks.framebuffer) pixel = 0x00FFFFFF;
    // Five pixels of two bytes are 10 bytes, under the limit of 12, so the zeros follow the filter
    // id directly.
    ASSERT_GE(c.Feed(Tight(0, 0, 5, 1) + Bytes({0x40, 2}) + std::string(10, '\0')), 0);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.callbacks.framebuffer[x], 0u);
    EXPECT_EQ(c.callbacks.framebuffer[5], 0x00FFFFFFu);
}

TEST_F(TightTest, GradientOf32BitPixelsUsesThreeBytesAndThePrediction) {
    // Row 0: (10,20,30) then +1 per component; row 1 predicts from above and left.
    // 12 bytes of data, so they are compressed.
    const std::string rows = Tpixel(0x0A141E) + Tpixel(0x010101) + Tpixel(0x000000) + Tpixel(0x000000);
    VncTestConnection c;
    ASSERT_TRUE(Connect(c, kVnc32BitRGBA, 32));
    TestDeflater deflater;
    const std::string compressed = deflater.Compress(rows);
    ASSERT_GE(c.Feed(Tight(0, 0, 2, 2) + Bytes({0x40, 2}) + CompactLength(compressed.size()) + compressed), 0);
    const auto at = [&](int x, int y) { return c.callbacks.framebuffer[y * kWidth + x]; };
    EXPECT_EQ(at(0, 0), 0x0A141Eu);
    EXPECT_EQ(at(1, 0), 0x0B151Fu);  // left + above - above-left = left
    EXPECT_EQ(at(0, 1), 0x0A141Eu);  // the first pixel predicts from above
    // Left + above - above-left is 0x0A + 0x0B - 0x0A = 0x0B for red, and the transmitted
    // difference is zero.
    EXPECT_EQ(at(1, 1), 0x0B151Fu);
    VncTestConnection bgra;
    ASSERT_TRUE(Connect(bgra, kVnc32BitRGBA, 32));
    // Changed after connecting, so the same rectangle bytes are fed and just the stored order
    // turns round: red 0x0A moves from bits 16-23 to the lowest byte.
    bgra.context.framebufferFormat = kVnc32BitBGRA;
    TestDeflater other;
    const std::string again = other.Compress(rows);
    ASSERT_GE(bgra.Feed(Tight(0, 0, 2, 2) + Bytes({0x40, 2}) + CompactLength(again.size()) + again), 0);
    EXPECT_EQ(bgra.callbacks.framebuffer[0], 0x1E140Au);
}

class TightJpegTest : public TightTest {
protected:
    // The control byte 0x90 selects JPEG and resets no stream; the compact length is the one the
    // decoder must stay within.
    static std::string JpegRect(uint16_t w, uint16_t h, const std::string& jpeg) {
        return Tight(0, 0, w, h) + Bytes({0x90}) + CompactLength(jpeg.size()) + jpeg;
    }
    // Peak signal-to-noise ratio of the framebuffer's w x h corner against `rgb`.
    double Psnr(const VncTestConnection& c, int w, int h, const std::vector<uint8_t>& rgb) const {
        double squares = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t pixel = c.callbacks.framebuffer[y * kWidth + x];
                const int got[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
                for (int k = 0; k < 3; ++k) {
                    const double d = got[k] - rgb[(y * w + x) * 3 + k];
                    squares += d * d;
                }
            }
        }
        // The 30 dB asked for by the tests allow a mean squared error of 65025 / 1000, about 65,
        // or roughly 8 levels per component. Identical pictures divide by zero, which gives
        // infinity and still passes.
        return 10 * std::log10(255.0 * 255.0 / (squares / (w * h * 3)));
    }
};

TEST_F(TightJpegTest, SmallPiecesResumeWhereTheLibrarySuspendedAndReportRowsAtOnce) {
    const auto picture = SmoothPicture(64, 48);
    const std::string update = JpegRect(64, 48, EncodeJpeg(64, 48, picture));
    size_t reportsMidway = 0;
    for (size_t at = 0; at < update.size(); at += 13) {
        ASSERT_GE(connection.Feed(update.substr(at, 13)), 0);
        // The count after the last piece is left out, so a value above zero proves that rows were
        // reported before the whole JPEG had arrived.
        if (at + 13 < update.size()) reportsMidway = connection.callbacks.updatedRects.size();
    }
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_GT(reportsMidway, 0u);
    // One report for each row of the picture, the last being row 47.
    EXPECT_EQ(connection.callbacks.updatedRects.size(), 48u);
    EXPECT_EQ(connection.callbacks.updatedRects[47], (RecordedRect{0, 47, 64, 1}));
    EXPECT_GE(Psnr(connection, 64, 48, picture), 30.0);
    EXPECT_EQ(connection.callbacks.framebuffer[0] >> 24, 0xFFu);  // the library's fourth byte
}

TEST_F(TightJpegTest, APictureOfAnotherSizeFails) {
    testing::ScopedLogCapture logs("vnc_.*", "trace");
    // The JPEG is intact, but its header says 32 rows where the rectangle has 16.
    EXPECT_LT(connection.Feed(JpegRect(64, 16, EncodeJpeg(64, 32, SmoothPicture(64, 32)))), 0);
    EXPECT_TRUE(logs.Has("jpeg height and width dont match rectangle"));
}

TEST_F(TightJpegTest, CorruptDataFailsTheRectangleAndTheProcessLives) {
    std::string jpeg = EncodeJpeg(64, 16, SmoothPicture(64, 16));
    // A JPEG starts with 0xFF 0xD8. Without the second byte libjpeg raises a fatal error, whose
    // default handler would exit the process.
    jpeg[1] = '\x00';  // not a JPEG start
    EXPECT_LT(connection.Feed(JpegRect(64, 16, jpeg)), 0);
    // After the failure no half-used decompressor may remain in the connection's state.
    EXPECT_EQ(connection.context.decoders.tight.jpeg, nullptr);
}

// The compact length covers just the cut half, yet the following rectangle is fed in the same
// call. Its bytes are therefore present when the library asks for more, and must not be taken for
// picture data.
TEST_F(TightJpegTest, ATruncatedJpegNeverReadsTheNextRectangle) {
    const std::string jpeg = EncodeJpeg(64, 16, SmoothPicture(64, 16));
    const std::string cut = jpeg.substr(0, jpeg.size() / 2);
    const std::string next = RectHeader(0, 0, 1, 1, kVncEncodingRaw) + Pixel(0xABCDEF, 4);
    const std::string rect = Bytes({0x90}) + CompactLength(cut.size()) + cut;
    // The headers go in on their own, so that the next feed starts at the control byte and its
    // consumption can be compared with rect.size().
    ASSERT_GE(connection.Feed(UpdateHeader(2) + RectHeader(0, 0, 64, 16, kVncEncodingTight)), 0);
    const size_t before = connection.totalConsumed;
    EXPECT_LT(connection.Feed(rect + next), 0);
    EXPECT_LE(connection.lastConsumed, rect.size());
    EXPECT_EQ(connection.totalConsumed, before);
}

TEST_F(TightJpegTest, ASkipPastThePresentBytesGoesOnWithTheNextOnes) {
    const auto picture = SmoothPicture(32, 8);
    // The 3000 marker bytes span about thirty feeds of 100, so the library asks to skip far more
    // than is present and the rest of the skip has to be carried from call to call.
    const std::string update = JpegRect(32, 8, EncodeJpeg(32, 8, picture, 3000));
    for (size_t at = 0; at < update.size(); at += 100) ASSERT_GE(connection.Feed(update.substr(at, 100)), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    // Nothing left over, together with a matching picture, shows that the skip ended exactly where
    // the marker does.
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_GE(Psnr(connection, 32, 8, picture), 30.0);
}

}  // namespace
}  // namespace vopa
