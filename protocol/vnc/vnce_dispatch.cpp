/*
 * Steps through the rectangles of a framebuffer update. The sub-state in the context tells whether
 * the next bytes are a rectangle header or its payload. The header step checks the rectangle and
 * resets its decoder; the payload step runs that decoder, possibly over several calls, then counts
 * the rectangle off and returns to headers or closes the update. A separate table lists the known
 * combinations of formats and encoding; the stepping itself picks decoders by a switch and does
 * not consult it.
 */
#include "protocol/vnc/vnce_dispatch.h"

#include <array>
#include <cmath>
#include <mutex>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_framebuffer_update.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_wire.h"
#include "protocol/vnc/vnce_apple_palettes.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"

namespace vopa {
namespace {

// The order of values in these three columns fixes the slot numbers, so reordering any of them
// renumbers the table.
constexpr std::array<int32_t, 2> kFramebufferFormats = {kVnc32BitRGBA, kVnc32BitBGRA};
constexpr std::array<int32_t, 6> kInputFormats = {kVnc8BitIndexed,  kVnc16BitRGB555, kVnc16BitRGB565,
                                                  kVnc16BitIndexed, kVnc32BitBGRA,   kVnc32BitRGBA};
// kVncEncodingLastRect has no place here because the header step deals with it completely.
constexpr std::array<int32_t, 15> kEncodings = {
    kVncEncodingZrle,         kVncEncodingZlibHex,          kVncEncodingHextile,   kVncEncodingRre,
    kVncEncodingCopyRect,     kVncEncodingRaw,              kVncEncodingZlib,      kVncEncodingTight,
    kVncEncodingCursor,       kVncEncodingDesktopSize,      kVncEncodingAppleBlackWhite,
    kVncEncodingAppleGrey,    kVncEncodingApple1011,        kVncEncodingAppleEmpty,
    kVncEncodingAppleDisplayInfo,
};

// A linear search, giving the first match; the columns are short.
template <size_t N>
std::optional<size_t> Position(const std::array<int32_t, N>& column, int32_t value) {
    for (size_t i = 0; i < N; ++i) {
        if (column[i] == value) return i;
    }
    return std::nullopt;
}

// The table is created on first use, with every slot empty until vnce_init_dispatch_table fills
// it.
std::array<std::optional<vnce_dispatch_entry>, kVnceDispatchSlots>& Table() {
    static std::array<std::optional<vnce_dispatch_entry>, kVnceDispatchSlots> table;
    return table;
}

// Encodings whose rectangle is a part of the framebuffer.
bool IsPictureEncoding(int32_t encoding) {
    switch (encoding) {
    case kVncEncodingRaw:
    case kVncEncodingCopyRect:
    case kVncEncodingRre:
    case kVncEncodingHextile:
    case kVncEncodingZlib:
    case kVncEncodingTight:
    case kVncEncodingZlibHex:
    case kVncEncodingZrle:
    case kVncEncodingAppleBlackWhite:
    case kVncEncodingAppleGrey: return true;
    // The others use the fields differently. A desktop size carries new dimensions and a cursor
    // its own image size, so neither has to fit the current framebuffer.
    default: return false;
    }
}

// What a server may not make this client draw or keep, checked before any
// payload is read.
bool RectangleAllowed(const VncContext* context, const VncUpdateState& rect) {
    if (IsPictureEncoding(rect.encoding) &&
        !vnce_rect_inside_framebuffer(context, rect.x, rect.y, rect.width, rect.height)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Rectangle ({},{},{},{}) enc={} lies outside the {}x{} framebuffer", rect.x,
                       rect.y, rect.width, rect.height, rect.encoding, context->lastFramebufferWidth,
                       context->lastFramebufferHeight);
        return false;
    }
    if (rect.encoding == kVncEncodingDesktopSize) {
        // The bounds apply to the scaled size, rounded up: a width of 1001 at scale 1.5 counts as
        // 1502.
        const double width = std::ceil(rect.width * context->scale);
        const double height = std::ceil(rect.height * context->scale);
        // This must happen here, since the payload step records the new size without checking it
        // again.
        if (!vnc_framebuffer_size_allowed(static_cast<int64_t>(width), static_cast<int64_t>(height))) {
            VOPA_LOG_ERROR(VncCoreLog(), "Desktop size {}x{} is outside the bounds", rect.width, rect.height);
            return false;
        }
    }
    return true;
}

// Runs once per rectangle, before its payload. Decoders resume from their stored state on every
// call, so without this reset a new rectangle would continue where the last one of its kind
// stopped. Returns 1 when ready and -1 on failure.
int32_t PrepareRectangle(VncContext* context) {
    const VncUpdateState& update = context->update;
    const VnceRect rect{update.x, update.y, update.width, update.height, update.encoding};
    VncDecoderState& decoders = context->decoders;
    switch (rect.encoding) {
    case kVncEncodingRaw: vnce_raw_init(&decoders.raw, rect); break;
    case kVncEncodingRre:
        decoders.rre.rect = rect;
        decoders.rre.resume = RreDecoderState::kStart;
        break;
    case kVncEncodingHextile:
    // Both encodings run through the hextile decoder and share its state.
    case kVncEncodingZlibHex:
        decoders.hextile.rect = rect;
        decoders.hextile.resume = HextileDecoderState::kStart;
        break;
    case kVncEncodingZlib:
        // The compressed encodings each have a stream of their own but share one scratch buffer.
        // Zlib and the Apple pictures also set up the raw decoder, which draws their inflated
        // rows.
        if (!vnce_zlib_attach(&decoders.zlib, &decoders.scratch)) return -1;
        vnce_raw_init(&decoders.raw, rect);
        break;
    case kVncEncodingTight: vnce_tight_init(&decoders.tight); break;
    case kVncEncodingZrle:
        if (!vnce_zlib_attach(&decoders.zrleStream, &decoders.scratch)) return -1;
        decoders.zrle.rect = rect;
        decoders.zrle.resume = ZrleDecoderState::kStart;
        break;
    case kVncEncodingAppleBlackWhite:
    case kVncEncodingAppleGrey: {
        const bool blackWhite = rect.encoding == kVncEncodingAppleBlackWhite;
        if (!vnce_zlib_attach(blackWhite ? &decoders.apple1000 : &decoders.apple1001, &decoders.scratch)) return -1;
        vnce_raw_init(&decoders.raw, rect);
        // Set after vnce_raw_init, so that nothing the init writes to the same state can undo it.
        // The palettes are constants with static storage, so the pointer stays valid.
        decoders.raw.paletteOverride = blackWhite ? kVnceAppleBlackWhitePalette.data() : kVnceAppleGreyPalette.data();
        break;
    }
    case kVncEncodingCursor: decoders.cursor.resume = CursorDecoderState::kStart; break;
    case kVncEncodingLastRect:
        VOPA_LOG_TRACE(VncCoreLog(), "Got last rect");
        // This marker ends the update whatever count was announced. It has no payload, so the
        // update is closed here and not in RectangleBody.
        context->update.rectanglesLeft = 0;
        return vnc_framebuffer_update_done(context) < 0 ? -1 : 1;
    // Nothing to reset: CopyRect and the display list, for example, take their payload in one
    // piece and keep no resume point.
    default: break;
    }
    return 1;
}

// Reads the twelve header bytes: four 16-bit fields, then the encoding. A shorter input returns 0
// with nothing consumed, so the caller can retry with more bytes.
int32_t RectangleHeader(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    VOPA_LOG_TRACE(VncCoreLog(), "FB Update: Next rect");
    if (count < 12) {
        VOPA_LOG_TRACE(VncCoreLog(), "Waiting for {} bytes", 12);
        return 0;
    }
    *consumed = 12;
    VncUpdateState& update = context->update;
    update.x = vnc_wire::ReadU16(bytes);
    update.y = vnc_wire::ReadU16(bytes + 2);
    update.width = vnc_wire::ReadU16(bytes + 4);
    update.height = vnc_wire::ReadU16(bytes + 6);
    // Signed, because the pseudo-encodings are negative: 0xFFFFFF11 reads as -239, the cursor.
    update.encoding = vnc_wire::ReadS32(bytes + 8);
    VOPA_LOG_TRACE(VncCoreLog(), "Rect: ({},{},{},{}) enc={}", update.x, update.y, update.width, update.height,
                   update.encoding);
    // The next call goes to the payload step. That call is needed even for a rectangle without
    // payload, as only RectangleBody counts it off.
    update.subState = 2;
    if (!RectangleAllowed(context, update)) return -1;
    return PrepareRectangle(context);
}

// The decoder of the current rectangle's encoding: 0 finished, 1 more, 2
// failed (its text logged), -1 for an encoding without one.
int32_t DecodeRectangle(int32_t framebufferFormat, int32_t inputFormat, int32_t encoding, VncContext* context,
                        const uint8_t* bytes, size_t count, size_t* consumed) {
    // Stays null for the encodings whose cases cannot yield kVnceFailed: the display list only
    // finishes or waits, and a desktop size or an empty rectangle always finishes. A new case that
    // can fail must set a text, since the log call below uses it as the format string.
    const char* failure = nullptr;
    int32_t result = kVnceFinished;
    switch (encoding) {
    case kVncEncodingRaw:
        result = vnce_raw(framebufferFormat, inputFormat, context, bytes, count, consumed, true);
        failure = "vnce_raw failed";
        break;
    case kVncEncodingCopyRect:
        result = vnce_copyrect(context, framebufferFormat, bytes, count, consumed);
        failure = "vnce_copyrect failed";
        break;
    case kVncEncodingRre:
        result = vnce_rre(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_rre failed";
        break;
    case kVncEncodingHextile:
    case kVncEncodingZlibHex:
        result = vnce_hextile(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_hextile failed";
        break;
    case kVncEncodingZlib:
        result = vnce_zlibraw(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_zlibraw failed";
        break;
    case kVncEncodingTight:
        result = vnce_tight(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_tight failed";
        break;
    case kVncEncodingZrle:
        result = vnce_zrle(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_zrle failed";
        break;
    case kVncEncodingAppleBlackWhite:
        result = vnce_apple_bw(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_apple_bw failed";
        break;
    case kVncEncodingAppleGrey:
        result = vnce_apple_grey(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_apple_grey failed";
        break;
    case kVncEncodingAppleDisplayInfo: result = vnce_apple_display_info(context, bytes, count, consumed); break;
    case kVncEncodingCursor:
        result = vnce_cursor(framebufferFormat, inputFormat, context, bytes, count, consumed);
        failure = "vnce_cusroer failed";
        break;
    case kVncEncodingDesktopSize: {
        const VncUpdateState& update = context->update;
        VOPA_LOG_DEBUG(VncCoreLog(), "Desktop resized: {},{}", update.width, update.height);
        // The resize is only noted, together with the scale in force now; nothing is resized while
        // the update is being decoded.
        context->pendingResize = {true, update.width, update.height, context->scale};
        break;
    }
    // No payload, so the result stays finished with nothing consumed.
    case kVncEncodingAppleEmpty: break;
    default: VOPA_LOG_DEBUG(VncCoreLog(), "Unknown encoding type: {}", encoding); return -1;
    }
    if (result == kVnceFailed) VOPA_LOG_ERROR(VncCoreLog(), fmt::runtime(failure));
    return result;
}

// Maps the decoder's result to the step's own: failures and unknown encodings give -1, while
// waiting and finishing both give 1. The caller therefore cannot tell those two apart by the
// result; the sub-state and the bytes consumed show the progress.
int32_t RectangleBody(int32_t framebufferFormat, int32_t inputFormat, int32_t encoding, VncContext* context,
                      const uint8_t* bytes, size_t count, size_t* consumed) {
    VOPA_LOG_TRACE(VncCoreLog(), "FB Update: Encoder: {}", encoding);
    const int32_t result = DecodeRectangle(framebufferFormat, inputFormat, encoding, context, bytes, count, consumed);
    if (result < 0 || result == kVnceFailed) return -1;
    // The sub-state stays at 2, so the next call resumes the same decoder.
    if (result == kVnceMore) return 1;
    VOPA_LOG_TRACE(VncCoreLog(), "Done processing rectangle with enc={}", encoding);
    VncUpdateState& update = context->update;
    if (update.rectanglesLeft > 0) --update.rectanglesLeft;
    // With two rectangles the first takes the count to 1 and goes back to headers below; the
    // second takes it to 0 and closes the update here.
    if (update.rectanglesLeft == 0) return vnc_framebuffer_update_done(context) < 0 ? -1 : 1;
    update.subState = 1;
    return 1;
}

}  // namespace

std::optional<size_t> vnce_update_rect_dispatch_table_index(int32_t framebufferFormat, int32_t inputFormat,
                                                            int32_t encoding) {
    const auto f = Position(kFramebufferFormats, framebufferFormat);
    const auto i = Position(kInputFormats, inputFormat);
    const auto e = Position(kEncodings, encoding);
    if (!f || !i || !e) return std::nullopt;
    // 15 is the number of encodings and 90 that times the six input formats. BGRA, RGB565 and
    // Tight sit at 1, 2 and 7, giving 90 + 30 + 7 = 127; the last slot is 90 + 75 + 14 = 179. A
    // longer column needs new factors here and a new kVnceDispatchSlots.
    return *f * 90 + *i * 15 + *e;
}

void vnce_init_dispatch_table() {
    static std::once_flag filled;
    // call_once also makes concurrent first callers wait until the table is full.
    std::call_once(filled, [] {
        for (int32_t framebufferFormat : kFramebufferFormats) {
            for (int32_t inputFormat : kInputFormats) {
                for (int32_t encoding : kEncodings) {
                    // The index always exists here, because all three values come from the columns
                    // it searches.
                    const size_t slot = *vnce_update_rect_dispatch_table_index(framebufferFormat, inputFormat, encoding);
                    Table()[slot] = vnce_dispatch_entry{framebufferFormat, inputFormat, encoding};
                }
            }
        }
    });
}

const vnce_dispatch_entry* vnce_dispatch_table_entry(size_t slot) {
    // Filling first means callers need not call the init themselves. The pointer returned refers
    // to the static table and stays valid after the call.
    vnce_init_dispatch_table();
    if (slot >= kVnceDispatchSlots || !Table()[slot]) return nullptr;
    return &*Table()[slot];
}

// The formats and encoding given matter only to the payload step. The header step reads the
// encoding from the wire into the context, so the caller has to pass that value on in the next
// call.
int32_t vnce_update_rect_dispatch(int32_t framebufferFormat, int32_t inputFormat, int32_t encoding,
                                  VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    if (context->update.subState == 1) return RectangleHeader(context, bytes, count, consumed);
    return RectangleBody(framebufferFormat, inputFormat, encoding, context, bytes, count, consumed);
}

}  // namespace vopa
