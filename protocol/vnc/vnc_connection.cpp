/*
 * Parses the server's side of an RFB session apart from the security negotiation, and applies size
 * and colour-mode changes. The parsers take the bytes buffered so far, return 0 with nothing
 * consumed while a unit is short, and otherwise report the count the caller must drop. The version
 * exchange selects the security state; ServerInit stores size and format, sends the client's
 * settings and moves the context to connected, after which messages are dispatched on their first
 * byte. Shared state lives in VncContext, where colour and scale changes may wait for a later
 * server message.
 */
#include "protocol/vnc/vnc_connection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_framebuffer_update.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_wire.h"
#include "protocol/vnc/vnc_zlib.h"

namespace vopa {

using vnc_wire::ReadU16;
using vnc_wire::ReadU32;

namespace {

constexpr size_t kVersionLength = 12;
constexpr size_t kServerInitLength = 24;

// The number at the front of `text`, read as atoi reads it.
int32_t ReadDecimal(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int32_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// ServerInit's fixed part: size and pixel format checked, kept.
int32_t ReadServerInitHeader(VncContext* context, const uint8_t* bytes) {
    const uint16_t width = ReadU16(bytes);
    const uint16_t height = ReadU16(bytes + 2);
    VncPixelFormat pf;
    pf.bitsPerPixel = bytes[4];
    pf.depth = bytes[5];
    pf.bigEndian = bytes[6];
    pf.trueColour = bytes[7];
    pf.redMax = ReadU16(bytes + 8);
    pf.greenMax = ReadU16(bytes + 10);
    pf.blueMax = ReadU16(bytes + 12);
    pf.redShift = bytes[14];
    pf.greenShift = bytes[15];
    pf.blueShift = bytes[16];
    const auto& log = VncCoreLog();
    VOPA_LOG_INFO(log, "Server Init:");
    VOPA_LOG_INFO(log, " Width: {}", width);
    VOPA_LOG_INFO(log, " Height: {}", height);
    VOPA_LOG_INFO(log, "PF.bpp={}", pf.bitsPerPixel);
    VOPA_LOG_INFO(log, "PF.depth={}", pf.depth);
    VOPA_LOG_INFO(log, "PF.big_endian={}", pf.bigEndian);
    VOPA_LOG_INFO(log, "PF.true_color={}", pf.trueColour);
    VOPA_LOG_INFO(log, "PF.red_max={}", pf.redMax);
    VOPA_LOG_INFO(log, "PF.green_max={}", pf.greenMax);
    VOPA_LOG_INFO(log, "PF.blue_max={}", pf.blueMax);
    VOPA_LOG_INFO(log, "PF.red_shift={}", pf.redShift);
    VOPA_LOG_INFO(log, "PF.green_shift={}", pf.greenShift);
    VOPA_LOG_INFO(log, "PF.blue_shift={}", pf.blueShift);
    // The checks run on locals and the context is written only after they pass, so a refused
    // header leaves the stored size and format as they were.
    if (pf.bitsPerPixel != 8 && pf.bitsPerPixel != 16 && pf.bitsPerPixel != 32) {
        VOPA_LOG_ERROR(log, "Server init bpp is not 8, 16 or 32");
        return -1;
    }
    if (pf.bitsPerPixel < pf.depth) {
        VOPA_LOG_ERROR(log, "Server init bpp is not >= depth");
        return -1;
    }
    if (!vnc_framebuffer_size_allowed(width, height)) {
        VOPA_LOG_ERROR(log, "Server init framebuffer size {}x{} is out of bounds", width, height);
        return -1;
    }
    context->width = width;
    context->height = height;
    context->pixelFormat = pf;
    context->desktopNameLength = ReadU32(bytes + 20);
    std::memset(context->desktopName, 0, sizeof context->desktopName);
    // Total and remaining start equal; ReadDesktopName works out its position from their
    // difference, and the reading flag makes later calls skip the header.
    context->desktopNameRead = {true, context->desktopNameLength, context->desktopNameLength};
    return 1;
}

// The desktop name as it arrives: the first 255 bytes kept, the rest skipped.
void ReadDesktopName(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    VncBoundedText& read = context->desktopNameRead;
    const size_t take = std::min<size_t>(length, read.remaining);
    // The write position is what has already arrived: for a 100000-byte name read in 4096-byte
    // pieces the second piece is at 4096, past the kept part, so it is only counted off. The
    // buffer zeroed by ReadServerInitHeader supplies the terminator.
    const size_t at = read.total - read.remaining;
    if (at < kVncMaxDesktopName) {
        std::memcpy(context->desktopName + at, bytes, std::min(take, kVncMaxDesktopName - at));
    }
    read.remaining -= static_cast<uint32_t>(take);
    *consumed += take;
}

// Runs once the whole name is in. A non-Apple server gets encodings, pixel format, framebuffer
// set-up and then the first full update request. For an Apple server it stops after the callback,
// because vnc_apply_display_info sets up the framebuffer and requests the update when the display
// information arrives.
int32_t FinishServerInit(VncContext* context) {
    const auto& log = VncCoreLog();
    VOPA_LOG_INFO(log, " Name: {}", context->desktopName);
    if (vnc_is_apple(context)) {
        vnc_send_encodings_for_color_mode(context, context->colourMode);
    } else if (vnc_send_encodings(context, kVncDefaultEncodings, std::size(kVncDefaultEncodings), nullptr, 0) < 0) {
        VOPA_LOG_ERROR(log, "vnc_send_encodings failed");
        return -1;
    }
    if (vnc_send_set_pixel_format(context, context->colourMode) < 0) {
        VOPA_LOG_ERROR(log, "vnc_send_set_pixel_format failed");
        return -1;
    }
    // The state changes before the callback, so a colour mode set from inside it takes the
    // connected path of vnc_set_color_mode instead of only being stored.
    context->state = kVncConnected;
    context->callbacks->OnServerInitDone();
    if (vnc_is_apple(context)) return 1;
    if (vnc_request_drv_framebuffer_init(context, context->width, context->height, context->framebufferFormat,
                                         false) < 0) {
        VOPA_LOG_ERROR(log, "vnc_request_drv_framebuffer_init failed");
        return -1;
    }
    if (vnc_send_fbupdate_request(context, false) < 0) {
        VOPA_LOG_ERROR(log, "vnc_send_fbupdate_request failed");
        return -1;
    }
    return 1;
}

}  // namespace

// The sides are bounded before they are multiplied, and 64-bit arguments keep the product of two
// 16-bit sides, up to 65535 x 65535, from overflowing. Zero and negative sides are refused.
bool vnc_framebuffer_size_allowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kVncMaxFramebufferSide && height <= kVncMaxFramebufferSide &&
           static_cast<uint64_t>(width * height) <= kVncMaxFramebufferPixels;
}

int32_t vnc_handshake(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    if (VncWaitingFor(kVersionLength, length)) return 0;
    *consumed = kVersionLength;
    const auto& log = VncCoreLog();
    VOPA_LOG_INFO(log, "Starting handshake");
    const std::string_view version(reinterpret_cast<const char*>(bytes), kVersionLength);
    if (!version.starts_with("RFB ") || version[11] != '\n') {
        VOPA_LOG_ERROR(log, "Did not get expected version string");
        return -1;
    }
    context->serverMajorVersion = ReadDecimal(version.substr(4, 3));
    context->serverMinorVersion = ReadDecimal(version.substr(8, 3));
    VOPA_LOG_INFO(log, "Server Version={}.{}", context->serverMajorVersion, context->serverMinorVersion);
    context->clientMajorVersion = 3;
    // The answer is the highest of 3.3, 3.7 and 3.8 that the server's minor number reaches: 889
    // gives 8, 7 gives 7, and 5 falls back to 3. The server's own number stays in the context
    // beside it.
    context->clientMinorVersion = context->serverMinorVersion >= 8 ? 8 : context->serverMinorVersion == 7 ? 7 : 3;
    const std::string answer = fmt::format("RFB {:03d}.{:03d}\n", context->clientMajorVersion,
                                           context->clientMinorVersion);
    VOPA_LOG_INFO(log, "Sending Version: {}", answer);
    if (vnc_send(context, answer.data(), answer.size()) < 0) {
        VOPA_LOG_ERROR(log, "vnc_handshake_client failed");
        return -1;
    }
    // In RFB 3.3 the server decides the security type by itself, while 3.7 and 3.8 send a list to
    // choose from, so the next bytes have a different layout.
    context->state = context->clientMinorVersion == 3 ? kVncWaitSecurityType33 : kVncWaitSecurityTypes;
    return 1;
}

int32_t vnc_server_init(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    if (!context->desktopNameRead.reading) {
        if (VncWaitingFor(kServerInitLength, length)) return 0;
        if (ReadServerInitHeader(context, bytes) < 0) return -1;
        *consumed = kServerInitLength;
        bytes += kServerInitLength;
        length -= kServerInitLength;
    }
    ReadDesktopName(context, bytes, length, consumed);
    if (context->desktopNameRead.remaining > 0) {
        VOPA_LOG_TRACE(VncCoreLog(), "Waiting for {} bytes", context->desktopNameRead.remaining);
        return 1;
    }
    context->desktopNameRead = {};
    return FinishServerInit(context);
}

int32_t vnc_process_server_message(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    if (VncWaitingFor(1, length)) return 0;
    const auto& log = VncCoreLog();
    int32_t result = 0;
    switch (bytes[0]) {
    case 0:
        result = vnc_process_framebuffer_update(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_process_framebuffer_update_start failed");
        return result;
    case 1:
        result = vnc_process_set_color_map(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_process_set_color_map failed");
        return result;
    case 2:
        VOPA_LOG_INFO(log, "VNC: Server Bell");
        *consumed = 1;
        return 1;
    case 3:
        result = vnc_process_server_cut_text(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_process_server_cut_text failed");
        return result;
    case 31:
        result = vnc_process_server_pasteboard_osx(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_process_server_pasteboard_osx failed");
        return result;
    default:
        // An unknown type has no known length, so the start of the next message cannot be found
        // and the session has to fail.
        VOPA_LOG_ERROR(log, "Protocol problem: unknown server message type {}", bytes[0]);
        return -1;
    }
}

int32_t vnc_process_set_color_map(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    if (VncWaitingFor(6, length)) return 0;
    const uint32_t first = ReadU16(bytes + 2);
    const uint32_t count = ReadU16(bytes + 4);
    const size_t total = 6 + 6 * size_t{count};
    if (VncWaitingFor(total, length)) return 0;
    *consumed = total;
    VOPA_LOG_INFO(VncCoreLog(), "Vnc got set color map : first_color={}, num_colors={}", first, count);
    uint32_t kept = count;
    // The map has 256 entries, but the whole message is consumed whatever is kept, so the stream
    // stays aligned. With first 250 and count 10, entries 250 to 255 are stored and four colours
    // are dropped; with first 256 or above nothing is stored.
    if (first + count > 256) {
        VOPA_LOG_INFO(VncCoreLog(), "Warning - set_color_map number of colors > 256!");
        kept = first >= 256 ? 0 : 256 - first;
    }
    for (uint32_t k = 0; k < kept; ++k) {
        const uint8_t* entry = bytes + 6 + 6 * k;
        const uint32_t index = first + k;
        const uint32_t red = entry[0];
        const uint32_t green = entry[2];
        const uint32_t blue = entry[4];
        uint32_t value = 0;
        // The entry's own index fills the top byte: index 4 with red 0xAB, green 0xCD and blue
        // 0xEF is 0x04ABCDEF for RGBA and 0x04EFCDAB for BGRA. With a different framebuffer format
        // the entry is set to 0.
        if (context->framebufferFormat == kVnc32BitRGBA) {
            value = (index << 24) | (red << 16) | (green << 8) | blue;
        } else if (context->framebufferFormat == kVnc32BitBGRA) {
            value = (index << 24) | (blue << 16) | (green << 8) | red;
        }
        context->colourMap[index] = value;
    }
    return 1;
}

int32_t vnc_process_server_cut_text(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    if (VncWaitingFor(8, length)) return 0;
    const uint32_t textLength = ReadU32(bytes + 4);
    VOPA_LOG_INFO(VncCoreLog(), "Vnc server cut text: {}", textLength);
    // The length is judged from the 8-byte header alone, before waiting for the text, so the
    // buffer never has to hold an oversized one. The text is left to skipRemaining, and its bytes
    // must be dropped before the next message is parsed.
    if (textLength > kVncMaxCutText) {
        VOPA_LOG_WARN(VncCoreLog(), "Server cut text of {} bytes is over the limit; skipped", textLength);
        *consumed = 8;
        context->skipRemaining = textLength;
        return 1;
    }
    if (VncWaitingFor(8 + size_t{textLength}, length)) return 0;
    *consumed = 8 + size_t{textLength};
    context->callbacks->OnServerCutText(reinterpret_cast<const char*>(bytes + 8), textLength);
    return 1;
}

int32_t vnc_process_server_pasteboard_osx(VncContext* context, const uint8_t* bytes, size_t length,
                                          size_t* consumed) {
    *consumed = 0;
    if (VncWaitingFor(16, length)) return 0;
    const uint32_t inflatedLength = ReadU32(bytes + 8);
    const uint32_t compressedLength = ReadU32(bytes + 12);
    // Both sizes come from the server and are bounded before the wait and the allocation. Only the
    // compressed bytes are on the wire, so they alone are what has to be skipped.
    if (compressedLength > kVncMaxPasteboardCompressed || inflatedLength > kVncMaxPasteboardInflated) {
        VOPA_LOG_WARN(VncCoreLog(), "Pasteboard of {} bytes ({} compressed) is over the limit; skipped",
                      inflatedLength, compressedLength);
        *consumed = 16;
        context->skipRemaining = compressedLength;
        return 1;
    }
    if (VncWaitingFor(16 + size_t{compressedLength}, length)) return 0;
    *consumed = 16 + size_t{compressedLength};
    std::vector<uint8_t> inflated;
    try {
        inflated.resize(inflatedLength);
    } catch (const std::bad_alloc&) {
        VOPA_LOG_ERROR(VncCoreLog(), "Could not allocate pb buffer");
        return -1;
    }
    if (inflatedLength > 0 && !vnc_zlib_inflate(bytes + 16, compressedLength, &inflated)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Inflate failed");
        return -1;
    }
    context->callbacks->OnPasteboard(inflated.data(), inflated.size());
    return 1;
}

int32_t vnc_set_color_mode(VncContext* context, int32_t mode) {
    // Depends on the order of the state values: those before kVncConnected mean ServerInit is not
    // finished, and FinishServerInit will send the stored mode.
    if (context->state < kVncConnected) {
        context->colourMode = mode;
        return 1;
    }
    if (vnc_is_apple(context)) {
        if (vnc_send_encodings_for_color_mode(context, mode) < 0) {
            VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_apple_encodings failed");
            return -1;
        }
        context->requestQueue.push_back({VncQueuedChange::kColourMode, 1.0, mode});
        return 1;
    }
    // A second call before the switch replaces the first, so the last mode wins. The one-pixel
    // request makes the server send an update, whose end is where vnc_apply_queued_pixel_format
    // sends the new format.
    context->queuedPixelFormat = mode;
    if (vnc_send_fbupdate_request_internal(context, false, 1, 1) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_fbupdate_request_internal failed");
        return -1;
    }
    return 1;
}

int32_t vnc_apply_queued_pixel_format(VncContext* context) {
    const VncUpdateState& rect = context->update;
    // Zero stands for nothing queued. The rectangle must start at the origin and have an area: one
    // at 0,16 leaves the mode queued for a later call.
    if (context->queuedPixelFormat == 0 || rect.x != 0 || rect.y != 0 || rect.width < 1 || rect.height < 1) {
        return 1;
    }
    VOPA_LOG_DEBUG(VncCoreLog(), "Sending queued pixel format change request...");
    if (vnc_send_set_pixel_format(context, context->queuedPixelFormat) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_set_pixel_format failed");
        return -1;
    }
    context->queuedPixelFormat = 0;
    context->colourMode = 0;
    if (vnc_send_fbupdate_request(context, false) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_full_fbupdate_request failed");
        return -1;
    }
    return 1;
}

int32_t vnc_apply_display_info(VncContext* context) {
    const VncAppleDisplayInfo& info = context->displayInfo;
    // Bad sizes are not treated as a failure: size, scale and queued changes stay as they are and
    // the session goes on.
    if (info.totalWidth == 0 || info.totalHeight == 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "Ignoring bad info header");
        return 1;
    }
    context->width = info.totalWidth;
    context->height = info.totalHeight;
    bool onlyIfChanged = true;
    // An empty queue means that no change of this client's is waiting, so the owner is told that
    // the displays changed and the framebuffer is rebuilt even at the same size. A queued scale
    // also forces this, while queued colour modes alone rebuild only if the scaled size differs.
    // Later entries override earlier ones.
    if (context->requestQueue.empty()) {
        context->callbacks->OnDisplaysChanged();
        onlyIfChanged = false;
    }
    for (const VncQueuedChange& change : context->requestQueue) {
        if (change.kind == VncQueuedChange::kScale) {
            context->scale = change.scale;
            onlyIfChanged = false;
        } else {
            context->colourMode = change.colourMode;
        }
    }
    context->requestQueue.clear();
    if (vnc_request_drv_framebuffer_init(context, vnc_scaled(context->width, context->scale),
                                         vnc_scaled(context->height, context->scale), context->framebufferFormat,
                                         onlyIfChanged) < 0) {
        return -1;
    }
    if (vnc_send_fbupdate_request(context, false) < 0) return -1;
    return vnc_send_apple_stream_updates(context, !context->streamingOff);
}

int32_t vnc_request_drv_framebuffer_init(VncContext* context, int32_t width, int32_t height, int32_t formatCode,
                                         bool onlyIfChanged) {
    // The comparison covers size only, so a caller that needs a rebuild for another reason passes
    // false.
    if (onlyIfChanged && width == context->lastFramebufferWidth && height == context->lastFramebufferHeight) {
        return 1;
    }
    if (!vnc_framebuffer_size_allowed(width, height)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Framebuffer size {}x{} is out of bounds", width, height);
        return -1;
    }
    VOPA_LOG_INFO(VncCoreLog(), "Initializing framebuffer: {}, {}", width, height);
    if (context->callbacks->InitFramebuffer(width, height, formatCode) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "Could not resize framebuffer");
        return -1;
    }
    // Recorded only after success, so a failed attempt does not make a later onlyIfChanged call
    // return early.
    context->lastFramebufferWidth = width;
    context->lastFramebufferHeight = height;
    return 1;
}

}  // namespace vopa
