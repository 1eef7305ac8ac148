/*
 * Builds the messages a VNC client sends and passes them to vnc_send, mostly through SendLogged,
 * which turns any non-negative result into 1. Each function lays out its bytes in a zero-filled or
 * fully written buffer, with numbers in big-endian order. The shared VncContext decides what goes
 * out: its state, whether the server is Apple's, the scale, and whether updates are streamed,
 * suppressed or held back by a queued change. Several functions return 1 without sending when the
 * message does not apply, so 1 does not prove that bytes left. The two Apple event messages also
 * need the cipher in the context.
 */
#include "protocol/vnc/vnc_client_messages.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_colour_modes.h"
#include "protocol/vnc/vnc_keysyms.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_wire.h"
#include "protocol/vnc/vnc_zlib.h"

namespace vopa {

using vnc_wire::PutU16;
using vnc_wire::PutU32;

// Negative entries go out in two's complement, so -239 is sent as 0xFFFFFF11.
const int32_t kVncDefaultEncodings[12] = {1, 16, -26, 7, 8, 6, 5, 2, 0, -239, -223, 1101};

namespace {

// X11 keysym of the left Control key, pressed around a left click to make Apple's right click.
constexpr uint32_t kControlL = 0xFFE3;
constexpr size_t kMaxEncodings = 256;
// 32 MiB, counting the 16 header bytes as well as the compressed data.
constexpr size_t kMaxPasteboardMessage = 32u << 20;

int32_t SendLogged(VncContext* context, const void* bytes, size_t length,
                   const std::shared_ptr<LogComponent>& log = VncCoreLog()) {
    const int32_t result = vnc_send(context, bytes, length);
    if (result < 0) {
        VOPA_LOG_ERROR(log, "vnc_send failed");
        return result;
    }
    return 1;
}

bool IsDisabled(const VncContext* context, int32_t encoding) {
    // Every slot of the array is compared, with no count of slots in use, so whatever value a slot
    // holds switches off that encoding.
    return std::find(std::begin(context->disabledEncodings), std::end(context->disabledEncodings), encoding) !=
           std::end(context->disabledEncodings);
}

// Encrypts an Apple event block with the key of Apple authentication and
// sends it behind its two header bytes.
int32_t SendEncryptedEvent(VncContext* context, uint8_t (&message)[18]) {
    // The 16 bytes after the header are encrypted in place, which EVP allows when input and output
    // are the same buffer. They make exactly one AES block, so anything but 16 bytes written is an
    // error. Without a cipher in the context the event fails rather than going out in clear.
    // Taking the array by reference keeps `sizeof message` at 18.
    int written = 0;
    if (!context->cipher ||
        EVP_EncryptUpdate(context->cipher.get(), message + 2, &written, message + 2, 16) != 1 || written != 16) {
        VOPA_LOG_ERROR(VncCoreLog(), "Could not encrypt the Apple event");
        return -1;
    }
    return SendLogged(context, message, sizeof message);
}

}  // namespace

// Rounds up, so a partly covered pixel still counts: 33 at scale 0.5 gives 17. Requests and stream
// messages share this rounding and so agree on the size.
int32_t vnc_scaled(int32_t side, double scale) { return static_cast<int32_t>(std::ceil(side * scale)); }

int32_t vnc_send_client_init(VncContext* context) {
    VOPA_LOG_INFO(VncCoreLog(), "Sending Client init");
    const uint8_t shared = static_cast<uint8_t>(context->shared);
    const int32_t result = SendLogged(context, &shared, 1);
    if (result < 0) return result;
    // The state moves on only once the byte is sent; after a failure the context stays where it
    // was.
    context->state = kVncWaitServerInit;
    return 1;
}

int32_t vnc_send_encodings(VncContext* context, const int32_t* listA, size_t countA, const int32_t* listB,
                           size_t countB) {
    // The limit applies to the entries passed in, before disabled ones are dropped. It also keeps
    // the count well inside its 16-bit field.
    if (countA + countB > kMaxEncodings) return -1;
    // Four header bytes are reserved first and completed after the lists, because the count is
    // known only when the disabled entries are gone.
    std::vector<uint8_t> message(4);
    const auto add = [&](const int32_t* list, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (IsDisabled(context, list[i])) continue;
            uint8_t value[4];
            PutU32(value, static_cast<uint32_t>(list[i]));
            message.insert(message.end(), value, value + 4);
        }
    };
    add(listA, countA);
    add(listB, countB);
    message[0] = 2;
    PutU16(&message[2], static_cast<uint16_t>((message.size() - 4) / 4));
    const int32_t header = SendLogged(context, message.data(), 4);
    // If every encoding was disabled, the header alone, with a count of 0, is the whole message.
    if (header < 0 || message.size() == 4) return header;
    return SendLogged(context, message.data() + 4, message.size() - 4);
}

int32_t vnc_send_encodings_for_color_mode(VncContext* context, int32_t mode) {
    const int32_t* defaults = kVncDefaultEncodings;
    const size_t count = std::size(kVncDefaultEncodings);
    // The grey modes offer 1000 or 1001 ahead of the defaults, 13 entries before disabled ones are
    // left out. The order matters because it expresses preference.
    if (mode == kVncColourGrey8 || mode == kVncColourGrey64) {
        const int32_t apple[1] = {mode == kVncColourGrey8 ? 1000 : 1001};
        return vnc_send_encodings(context, apple, 1, defaults, count);
    }
    return vnc_send_encodings(context, defaults, count, nullptr, 0);
}

int32_t vnc_send_set_pixel_format(VncContext* context, int32_t mode) {
    VOPA_LOG_INFO(VncCoreLog(), "Sending color depth: {}", mode);
    if (vnc_is_apple(context)) {
        VOPA_LOG_INFO(VncCoreLog(),
                      "Forcing pixel format for 16bit - remote server detected as apple remote desktop");
        // The requested mode is replaced before the lookup, so the message sent and the formats
        // stored in the context all follow the 16-bit mode.
        mode = kVncColour16;
    }
    const VncColourModeFormat format = vnc_colour_mode_format(mode);
    context->inputFormat = format.inputFormat;
    // Only formats with a grey map replace the colour map; the others leave its contents alone.
    // The copy takes the full size of the context's map, so a grey map has to be at least that
    // long.
    if (format.greyMap) std::memcpy(context->colourMap, format.greyMap, sizeof context->colourMap);
    const VncPixelFormat& pf = format.pixelFormat;
    // Byte 0 is the message type 0, bytes 1 to 3 and 17 to 19 are padding, and the format fills
    // bytes 4 to 16.
    uint8_t message[20] = {0};
    message[4] = pf.bitsPerPixel;
    message[5] = pf.depth;
    message[6] = pf.bigEndian;
    message[7] = pf.trueColour;
    PutU16(message + 8, pf.redMax);
    PutU16(message + 10, pf.greenMax);
    PutU16(message + 12, pf.blueMax);
    message[14] = pf.redShift;
    message[15] = pf.greenShift;
    message[16] = pf.blueShift;
    const int32_t result = SendLogged(context, message, sizeof message);
    if (result < 0) return result;
    context->pixelFormat = pf;
    return 1;
}

int32_t vnc_send_fbupdate_request_internal(VncContext* context, bool incremental, int32_t width, int32_t height) {
    VOPA_LOG_TRACE(VncCoreLog(), "Sending framebuffer update request: {}, {}, incremental: {}", width, height,
                   incremental ? "YES" : "NO");
    // Bytes 2 to 5 are the x and y of the area and stay zero, so a request starts at the top left
    // corner.
    uint8_t message[10] = {3, static_cast<uint8_t>(incremental ? 1 : 0)};
    PutU16(message + 6, static_cast<uint16_t>(width));
    PutU16(message + 8, static_cast<uint16_t>(height));
    return SendLogged(context, message, sizeof message);
}

int32_t vnc_send_fbupdate_request(VncContext* context, bool incremental) {
    if (context->state < kVncConnected) {
        VOPA_LOG_WARN(VncCoreLog(), "Not sending the fbupdate request because we're not connected");
        return -1;
    }
    if (context->updatesSuppressed) {
        // Only a full request is remembered while updates are suppressed; a dropped incremental
        // one leaves no trace. The caller gets 1 in both cases.
        if (!incremental) context->fullRequestPending = 1;
        VOPA_LOG_DEBUG(VncCoreLog(), "Ignoring update requests as updates have been supressed");
        return 1;
    }
    const auto request = [context](bool incrementalRequest, int32_t width, int32_t height, double scale) {
        const int32_t result = vnc_send_fbupdate_request_internal(context, incrementalRequest,
                                                                  vnc_scaled(width, scale), vnc_scaled(height, scale));
        if (result < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_fbupdate_request_internal failed");
        return result;
    };
    if (vnc_is_apple(context)) {
        // A streaming Apple server sends changes unasked, so incremental requests are needed only
        // when streaming is off. A full request is followed by the stream message, which starts
        // the stream at the same scaled size.
        const bool streaming = !context->streamingOff;
        if (incremental) {
            if (streaming) {
                VOPA_LOG_DEBUG(VncCoreLog(), "Ignoring incremental requests for apple because we're streaming updates");
                return 1;
            }
            const int32_t result = request(true, context->width, context->height, context->scale);
            return result < 0 ? result : 1;
        }
        const int32_t result = request(false, context->width, context->height, context->scale);
        if (result < 0) return result;
        if (streaming) {
            const int32_t streamResult = vnc_send_apple_stream_updates(context, true);
            if (streamResult < 0) {
                VOPA_LOG_ERROR(VncCoreLog(), "vnc_send_apple_stream_updates failed");
                return streamResult;
            }
        }
        return 1;
    }
    // While a pixel format change is queued, no further update is requested, and the caller still
    // gets 1. Apple servers have returned above and never reach this check.
    if (context->queuedPixelFormat != 0) {
        VOPA_LOG_DEBUG(VncCoreLog(), "Ignoring update requests because we have queue color update requests");
        return 1;
    }
    // With a resize pending, the request uses the coming size and scale instead of those still in
    // the context.
    const VncPendingResize& resize = context->pendingResize;
    const int32_t result = resize.pending ? request(incremental, resize.width, resize.height, resize.scale)
                                          : request(incremental, context->width, context->height, context->scale);
    return result < 0 ? result : 1;
}

int32_t vnc_send_apple_stream_updates(VncContext* context, bool stream) {
    uint8_t message[16] = {9, 0};
    PutU16(message + 2, 1);
    // Zero turns the stream on and all ones turn it off. Bytes 8 to 11 stay zero, and the scaled
    // width and height follow.
    PutU32(message + 4, stream ? 0u : 0xFFFFFFFFu);
    PutU16(message + 12, static_cast<uint16_t>(vnc_scaled(context->width, context->scale)));
    PutU16(message + 14, static_cast<uint16_t>(vnc_scaled(context->height, context->scale)));
    return SendLogged(context, message, sizeof message);
}

int32_t vnc_send_scale_factor(VncContext* context, double scale) {
    if (context->streamingOff && scale != 1.0) {
        VOPA_LOG_WARN(VncCoreLog(), "Ignoring sf req because update streaming is disabled");
        return 1;
    }
    uint8_t message[10] = {8, 0};
    // The scale travels as the eight bytes of an IEEE double, high half first: 0.5 is
    // 0x3FE0000000000000, sent as 3F E0 and six zero bytes.
    const uint64_t bits = std::bit_cast<uint64_t>(scale);
    PutU32(message + 2, static_cast<uint32_t>(bits >> 32));
    PutU32(message + 6, static_cast<uint32_t>(bits));
    const int32_t result = SendLogged(context, message, sizeof message);
    if (result < 0) return result;
    // The change is queued only after a successful send, so each entry stands for a request that
    // went out. The context's own scale is not touched here.
    context->requestQueue.push_back({VncQueuedChange::kScale, scale, 0});
    return 1;
}

int32_t vnc_send_key(VncContext* context, bool down, uint32_t keysym) {
    // Values in these three ranges pass unchanged; the rest are treated as code points, so 0x0104
    // becomes 0x1A1. A code point from 0xFF00 to 0xFFFF therefore counts as a keysym, not as a
    // character.
    const bool isKeysym = (keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF) ||
                          (keysym >= 0xFF00 && keysym <= 0xFFFF);
    if (!isKeysym) keysym = vnc_keysym_for_code_point(keysym);
    uint8_t message[8] = {4, static_cast<uint8_t>(down ? 1 : 0)};
    PutU32(message + 4, keysym);
    return SendLogged(context, message, sizeof message, VncKeyLog());
}

int32_t vnc_send_pointer(VncContext* context, uint32_t mask, int32_t x, int32_t y) {
    VOPA_LOG_TRACE(VncMouseLog(), "Sending pointer event: (x={},y={},mask={})", x, y, mask);
    // Apple servers take Control and the left button as the right click.
    const bool alternateClick = mask == 0x4 && context->alternateClick && vnc_is_apple(context);
    if (alternateClick) {
        if (vnc_send_key(context, true, kControlL) < 0) {
            VOPA_LOG_ERROR(VncMouseLog(), "vnc_send_key failed for alternate click pointer");
            return -1;
        }
        mask = 0x1;
    }
    uint8_t message[6] = {5, static_cast<uint8_t>(mask)};
    PutU16(message + 2, static_cast<uint16_t>(x));
    PutU16(message + 4, static_cast<uint16_t>(y));
    const int32_t result = SendLogged(context, message, sizeof message, VncMouseLog());
    if (result < 0) return result;
    // Control is released after the click, so one call sends three messages: Control down, left
    // button, Control up.
    if (alternateClick) return vnc_send_key(context, false, kControlL);
    return 1;
}

int32_t vnc_send_osx_mouse(VncContext* context, uint32_t mask, int32_t x, int32_t y) {
    // Exchanges bits 1 and 2 and keeps the rest: 0x2 becomes 0x4, 0x4 becomes 0x2, and 0x5 becomes
    // 0x3.
    const uint32_t exchanged = (mask & ~0x6u) | ((mask & 0x2u) << 1) | ((mask & 0x4u) >> 1);
    VOPA_LOG_TRACE(VncMouseLog(), "Sending osx mouse, mask:{}, x:{}, y:{}", exchanged, x, y);
    uint8_t message[18] = {0x10, 0};
    uint8_t* block = message + 2;
    block[10] = 0xFF;
    block[11] = static_cast<uint8_t>(exchanged);
    PutU16(block + 12, static_cast<uint16_t>(x));
    PutU16(block + 14, static_cast<uint16_t>(y));
    return SendEncryptedEvent(context, message);
}

int32_t vnc_send_ard_key(VncContext* context, uint32_t keysym, uint16_t keyNumber, bool down) {
    uint8_t message[18];
    // The whole message is filled with random bytes before the fixed fields are written over it.
    // Bytes 6 to 9 of the block stay random, so repeating a key does not repeat the same plaintext
    // block.
    if (RAND_bytes(message, sizeof message) != 1) return -1;
    message[0] = 0x10;
    message[1] = 1;
    uint8_t* block = message + 2;
    block[0] = 0xFF;
    block[1] = down ? 1 : 0;
    block[2] = block[3] = 0;
    // Keeps the low 16 bits of the keysym; 0x2000061 is sent as 0x0061.
    PutU16(block + 4, static_cast<uint16_t>(keysym));
    block[10] = block[11] = 0;
    PutU16(block + 12, 43);
    PutU16(block + 14, keyNumber);
    return SendEncryptedEvent(context, message);
}

int32_t vnc_send_client_cut_text(VncContext* context, const char* text, size_t length) {
    if (context->state < kVncConnected) {
        VOPA_LOG_ERROR(VncCoreLog(), "Not sending cut text because protocol is not ready yet");
        return -1;
    }
    if (vnc_is_apple(context)) {
        VOPA_LOG_INFO(VncCoreLog(), "Not sending cut text because remote server is apple remote desktop");
        return 1;
    }
    // The length field has 32 bits, so a longer text is refused before anything is sent.
    if (length > UINT32_MAX) return -1;
    VOPA_LOG_INFO(VncCoreLog(), "Sending client cut text");
    uint8_t header[8] = {6};
    PutU32(header + 4, static_cast<uint32_t>(length));
    const int32_t result = SendLogged(context, header, sizeof header);
    // An empty text is complete with its header, which carries length 0.
    if (result < 0 || length == 0) return result;
    return SendLogged(context, text, length);
}

int32_t vnc_send_pasteboard_osx(VncContext* context, const uint8_t* bytes, size_t length) {
    std::vector<uint8_t> compressed;
    if (length > UINT32_MAX || !vnc_zlib_deflate(bytes, length, &compressed)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Could not deflate pb stream");
        return -1;
    }
    // Checked after compression, because only the compressed size counts towards the limit. It
    // also makes the later cast to 32 bits lossless.
    if (16 + compressed.size() > kMaxPasteboardMessage) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc: could not write compressed stream");
        return -1;
    }
    uint8_t header[16] = {0x1F};
    // The inflated length comes first and the compressed length second, so the receiver can judge
    // both before it reads the data.
    PutU32(header + 8, static_cast<uint32_t>(length));
    PutU32(header + 12, static_cast<uint32_t>(compressed.size()));
    const int32_t result = SendLogged(context, header, sizeof header);
    if (result < 0) return result;
    return SendLogged(context, compressed.data(), compressed.size());
}

int32_t vnc_send_lock_screen(VncContext* context, bool lock, const char* text, size_t length) {
    // Unlike cut text, an early call counts as success here: the message is skipped and 1 is
    // returned.
    if (!vnc_is_apple(context) || context->state < kVncConnected) return 1;
    // Text goes only with a lock and is cut to 65535 bytes, the most the 16-bit length field can
    // state. Null text counts as empty.
    const size_t textLength = lock && text ? std::min<size_t>(length, UINT16_MAX) : 0;
    uint8_t header[6] = {0x0C, 0};
    // The field is inverted: 0 locks and 1 unlocks.
    PutU16(header + 2, lock ? 0 : 1);
    PutU16(header + 4, static_cast<uint16_t>(textLength));
    const int32_t result = SendLogged(context, header, sizeof header);
    if (result < 0 || textLength == 0) return result;
    const int32_t textResult = vnc_send(context, text, textLength);
    if (textResult < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send2 failed");
        return textResult;
    }
    return 1;
}

}  // namespace vopa
