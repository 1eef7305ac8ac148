#pragma once

// Test support (header only, for the decoder tests, fuzz targets and
// benchmarks): FramebufferUpdate messages built from rectangles, a
// continuous deflate stream like a server's, and a connection brought to
// the connected state with a chosen input format.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa::testing {

inline std::string RectHeader(uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t encoding) {
    return U16(x) + U16(y) + U16(width) + U16(height) + U32(static_cast<uint32_t>(encoding));
}

// A FramebufferUpdate header announcing `count` rectangles.
inline std::string UpdateHeader(uint16_t count) { return Bytes({0, 0}) + U16(count); }

inline std::string FullRequest(uint16_t width, uint16_t height) {
    return Bytes({3, 0, 0, 0, 0, 0}) + U16(width) + U16(height);
}
inline std::string IncrementalRequest(uint16_t width, uint16_t height) {
    return Bytes({3, 1, 0, 0, 0, 0}) + U16(width) + U16(height);
}

// Little-endian pixel bytes of `bytes` bytes each.
inline std::string Pixel(uint32_t value, int bytes) {
    std::string pixel;
    for (int i = 0; i < bytes; ++i) pixel.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return pixel;
}

// One continuous zlib stream, flushed after every payload as servers do.
class TestDeflater {
public:
    TestDeflater() { deflateInit(&stream_, Z_DEFAULT_COMPRESSION); }
    ~TestDeflater() { deflateEnd(&stream_); }
    TestDeflater(const TestDeflater&) = delete;
    TestDeflater& operator=(const TestDeflater&) = delete;

    std::string Compress(std::string_view data) {
        std::string out(deflateBound(&stream_, data.size()) + 64, '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        deflate(&stream_, Z_SYNC_FLUSH);
        out.resize(out.size() - stream_.avail_out);
        return out;
    }

private:
    z_stream stream_{};
};

// Brings a test connection through RFB 3.8 without security and ServerInit
// to the connected state with a width x height framebuffer, then makes the
// server's pixels `inputFormat` of `bitsPerPixel` (as a SetPixelFormat would).
inline bool ConnectForUpdates(VncTestConnection& connection, uint16_t width, uint16_t height, int32_t inputFormat,
                              int bitsPerPixel) {
    if (connection.Feed("RFB 003.008\n" + Bytes({1, 1}) + U32(0)) < 0) return false;
    if (connection.Feed(ServerInit(width, height, "test")) < 0) return false;
    connection.context.inputFormat = inputFormat;
    connection.context.pixelFormat.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    connection.callbacks.TakeSent();
    connection.callbacks.updatedRects.clear();
    connection.totalConsumed = 0;
    return connection.context.state == kVncConnected;
}

}  // namespace vopa::testing
