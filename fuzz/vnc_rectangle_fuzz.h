#pragma once

// The shared body of the RFB decoder targets: a connected context with a
// small framebuffer is fed an update, in chunks, and must neither crash, nor
// touch memory outside its framebuffer (AddressSanitizer), nor hang.
//
// Input: byte 0 picks the server's pixel format (low bits) and the
// framebuffer format (bit 7); byte 1 the chunk size; with a rectangle header
// (`encodings` not empty) bytes 2 to 9 give x, y, width and height (each
// reduced to a little past the framebuffer) and, when there are several
// encodings, byte 10 picks one. The rest is the rectangle's payload and
// whatever the server sends after it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/log_delivery.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa::fuzz {

struct VncInputFormat {
    int32_t code;
    int bitsPerPixel;
};

inline constexpr VncInputFormat kVncInputFormats[] = {
    {kVnc8BitIndexed, 8},  {kVnc16BitRGB555, 16}, {kVnc16BitRGB565, 16},
    {kVnc16BitIndexed, 16}, {kVnc32BitBGRA, 32},  {kVnc32BitRGBA, 32},
};

inline constexpr uint16_t kVncFuzzWidth = 48;
inline constexpr uint16_t kVncFuzzHeight = 40;

inline void FuzzVncUpdate(const uint8_t* data, size_t size, std::span<const int32_t> encodings) {
    const DeliverLogsAtEnd logs;
    const size_t header = encodings.empty() ? 2 : encodings.size() == 1 ? 10 : 11;
    if (size < header) return;
    const VncInputFormat format = kVncInputFormats[data[0] % std::size(kVncInputFormats)];
    const size_t chunk = 1 + data[1] % 64;
    testing::VncTestConnection connection;
    if (!testing::ConnectForUpdates(connection, kVncFuzzWidth, kVncFuzzHeight, format.code, format.bitsPerPixel)) {
        return;
    }
    if (data[0] & 0x80) connection.context.framebufferFormat = kVnc32BitBGRA;
    for (int i = 0; i < 256; ++i) connection.context.colourMap[i] = 0x01010101u * static_cast<uint32_t>(i);

    std::string stream;
    if (!encodings.empty()) {
        const auto side = [&](int at, uint16_t limit) {
            return static_cast<uint16_t>((data[at] << 8 | data[at + 1]) % (limit + 8));
        };
        const int32_t encoding = encodings.size() == 1 ? encodings[0] : encodings[data[10] % encodings.size()];
        stream = testing::UpdateHeader(1) + testing::RectHeader(side(2, kVncFuzzWidth), side(4, kVncFuzzHeight),
                                                                side(6, kVncFuzzWidth), side(8, kVncFuzzHeight),
                                                                encoding);
    }
    stream.append(reinterpret_cast<const char*>(data + header), size - header);
    for (size_t at = 0; at < stream.size(); at += chunk) {
        if (connection.Feed(std::string_view(stream).substr(at, chunk)) < 0) return;
    }
}

}  // namespace vopa::fuzz
