#pragma once

// The shared body of the RFB decoder targets: a connected context with a
// small framebuffer is fed an update, in chunks and whole, and must neither
// crash, nor touch memory outside its framebuffer (AddressSanitizer), nor
// hang, and must come to the same end with the same picture either way.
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
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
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

struct VncUpdateOutcome {
    bool failed = false;
    int32_t state = 0;
    std::vector<uint32_t> framebuffer;
};

inline VncUpdateOutcome RunVncUpdate(const uint8_t* data, std::string_view stream, size_t chunk) {
    const VncInputFormat format = kVncInputFormats[data[0] % std::size(kVncInputFormats)];
    testing::VncTestConnection connection;
    VncUpdateOutcome outcome;
    if (!testing::ConnectForUpdates(connection, kVncFuzzWidth, kVncFuzzHeight, format.code, format.bitsPerPixel)) {
        outcome.failed = true;
        return outcome;
    }
    if (data[0] & 0x80) connection.context.framebufferFormat = kVnc32BitBGRA;
    for (int i = 0; i < 256; ++i) connection.context.colourMap[i] = 0x01010101u * static_cast<uint32_t>(i);
    for (size_t at = 0; at < stream.size() && !outcome.failed; at += chunk) {
        outcome.failed = connection.Feed(stream.substr(at, chunk)) < 0;
        connection.callbacks.TakeSent();
    }
    outcome.state = connection.context.state;
    outcome.framebuffer = std::move(connection.callbacks.framebuffer);
    return outcome;
}

// Fed in chunks or whole, the update ends the same way and, when it did
// not fail, leaves the same picture.
inline void FuzzVncUpdate(const uint8_t* data, size_t size, std::span<const int32_t> encodings) {
    const DeliverLogsAtEnd logs;
    const size_t header = encodings.empty() ? 2 : encodings.size() == 1 ? 10 : 11;
    if (size < header) return;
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
    const VncUpdateOutcome chunks = RunVncUpdate(data, stream, 1 + data[1] % 64);
    const VncUpdateOutcome whole = RunVncUpdate(data, stream, stream.size() + 1);
    Require(chunks.failed == whole.failed, "in chunks or whole, the update ends the same way");
    Require(chunks.failed || chunks.state == whole.state, "in chunks or whole, the connection reaches the same state");
    Require(chunks.failed || chunks.framebuffer == whole.framebuffer, "in chunks or whole, the picture is the same");
}

}  // namespace vopa::fuzz
