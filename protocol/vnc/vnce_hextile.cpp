/*
 * Decodes a hextile rectangle tile by tile from input that may arrive in pieces. vnce_hextile runs
 * a state machine kept in the context: a header byte selects raw or rects content, plain or
 * compressed, the matching decoder runs until the tile is done, and NextTile moves on. Bytes a
 * call can't use yet stay unconsumed and must be offered again with more data behind them. The
 * caller provides the rectangle and the start state; background and foreground colours carry over
 * from one tile to the next.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"
#include "protocol/vnc/vnce_tiles.h"

namespace vopa {
namespace {

// Bits of a tile's header byte. Several can be set at once, so they are tested with & and the
// order of the tests decides which one wins.
enum HextileSubencoding : uint8_t {
    kRaw = 1,
    kBackgroundSpecified = 2,
    kForegroundSpecified = 4,
    kAnySubrects = 8,
    kSubrectsColoured = 16,
    kZlibRaw = 32,
    kZlib = 64,
};

// Subrectangle positions are packed into four bits, 0 to 15, which covers exactly one tile side.
constexpr uint32_t kTileSide = 16;

// Moves to the next tile, reporting each finished row of tiles.
void NextTile(VncContext* context, HextileDecoderState& hextile) {
    const VnceRect& rect = hextile.rect;
    // The report must come before the move, because vnce_next_tile overwrites the tile whose y and
    // height describe the finished row.
    if (vnce_tile_ends_row(rect, kTileSide, hextile.tile)) {
        vnce_rect_updated(context, rect.x, hextile.tile.y, rect.width, hextile.tile.height);
    }
    hextile.resume = vnce_next_tile(rect, kTileSide, &hextile.tile) ? HextileDecoderState::kTileHeader
                                                                     : HextileDecoderState::kFinished;
}

// Reads the compressed content of one tile through `stream`.
template <typename Decode>
int32_t InflateTile(ZlibStreamState* stream, const uint8_t* bytes, size_t count, size_t* consumed, Decode decode) {
    const VnceInflateResult result = vnce_inflate_and_decode(stream, 2, bytes, count, consumed, decode);
    return vnce_inflate_decoder_result(result, "hextile");
}

}  // namespace

int32_t vnce_hextile(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                     size_t count, size_t* consumed) {
    *consumed = 0;
    // All progress lives here and not in locals, so a call that returns kVnceMore can be followed
    // by another that picks up at the same point.
    HextileDecoderState& hextile = context->decoders.hextile;
    VncDecoderState& decoders = context->decoders;
    if (hextile.resume == HextileDecoderState::kStart) {
        const VnceRect& rect = hextile.rect;
        hextile.tile = vnce_tile_at(rect, kTileSide, rect.x, rect.y);
        // An empty rectangle has no tile header to read, so it finishes without consuming a byte.
        const bool empty = rect.width == 0 || rect.height == 0;
        hextile.resume = empty ? HextileDecoderState::kFinished : HextileDecoderState::kTileHeader;
    }
    while (hextile.resume != HextileDecoderState::kFinished) {
        // Recomputed on each turn, since one call can work through many tiles and `used` counts
        // from the start of this slice only.
        const uint8_t* input = bytes + *consumed;
        const size_t available = count - *consumed;
        size_t used = 0;
        int32_t result = kVnceFinished;
        switch (hextile.resume) {
        case HextileDecoderState::kTileHeader: {
            if (available < 1) return kVnceMore;
            const uint8_t subencoding = input[0];
            *consumed += 1;
            hextile.subencoding = subencoding;
            hextile.contentResume = HextileDecoderState::kContentStart;
            // The first matching bit wins: 0x60 is handled as ZlibRaw and 0x41 as Raw. With none
            // of the three set, the remaining bits are left for vnce_hextile_rects to interpret.
            if (subencoding & kZlibRaw) {
                VOPA_LOG_TRACE(VnceHextileLog(), "ZlibRaw");
                // The two compressed kinds of tile each keep a stream of their own but inflate
                // into the same scratch buffer. Attaching happens here, once per tile, and not
                // when a half-read tile is resumed.
                if (!vnce_zlib_attach(&hextile.rawTileStream, &decoders.scratch)) return kVnceFailed;
                // The raw decoder is set up for this one tile before the state changes; later
                // calls continue it without another init.
                vnce_raw_init(&decoders.raw, hextile.tile);
                hextile.resume = HextileDecoderState::kZlibRawTile;
            } else if (subencoding & kRaw) {
                VOPA_LOG_TRACE(VnceHextileLog(), "Raw");
                vnce_raw_init(&decoders.raw, hextile.tile);
                hextile.resume = HextileDecoderState::kRawTile;
            } else if (subencoding & kZlib) {
                VOPA_LOG_TRACE(VnceHextileLog(), "Zlib");
                if (!vnce_zlib_attach(&hextile.rectsTileStream, &decoders.scratch)) return kVnceFailed;
                hextile.resume = HextileDecoderState::kZlibRectsTile;
            } else {
                VOPA_LOG_TRACE(VnceHextileLog(), "Rects");
                hextile.resume = HextileDecoderState::kRectsTile;
            }
            // The header yields no pixels, so the loop goes straight to the new state, skipping
            // the bookkeeping that follows the switch.
            continue;
        }
        case HextileDecoderState::kZlibRawTile:
            result = InflateTile(&hextile.rawTileStream, input, available, &used, [&] {
                size_t decoded = 0;
                const int32_t raw = vnce_raw(framebufferFormat, inputFormat, context, decoders.scratch.unread(),
                                             decoders.scratch.unreadSize(), &decoded, false);
                // Only what was decoded is dropped from the scratch buffer. An incomplete pixel or
                // subrectangle stays there as unread data for the next round.
                decoders.scratch.Consume(decoded);
                return raw;
            });
            break;
        case HextileDecoderState::kRawTile:
            result = vnce_raw(framebufferFormat, inputFormat, context, input, available, &used, false);
            if (result == kVnceFailed) VOPA_LOG_ERROR(VnceHextileLog(), "vnce_raw failed");
            break;
        case HextileDecoderState::kZlibRectsTile:
            result = InflateTile(&hextile.rectsTileStream, input, available, &used, [&] {
                size_t decoded = 0;
                const int32_t rects = vnce_hextile_rects(framebufferFormat, inputFormat, context,
                                                         decoders.scratch.unread(), decoders.scratch.unreadSize(),
                                                         &decoded);
                decoders.scratch.Consume(decoded);
                return rects;
            });
            break;
        case HextileDecoderState::kRectsTile:
            result = vnce_hextile_rects(framebufferFormat, inputFormat, context, input, available, &used);
            if (result == kVnceFailed) VOPA_LOG_ERROR(VnceHextileLog(), "vnce_hextile_rects failed");
            break;
        // kStart was replaced before the loop and kFinished ends it, so any other value means the
        // state is not one this decoder can resume.
        default: return kVnceFailed;
        }
        *consumed += used;
        // The bytes used are counted even when the tile is incomplete, since the decoder has
        // already taken them into its state.
        if (result != kVnceFinished) return result;
        NextTile(context, hextile);
    }
    return kVnceFinished;
}

int32_t vnce_hextile_rects(int32_t framebufferFormat, int32_t inputFormat, VncContext* context,
                           const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    HextileDecoderState& hextile = context->decoders.hextile;
    const uint8_t subencoding = hextile.subencoding;
    const uint32_t pixelBytes = vnce_bytes_per_pixel(inputFormat);
    // Formats without a whole number of bytes per pixel can't be read here, as colours are taken
    // from the stream byte by byte.
    if (pixelBytes == kVnceUnknownPixelSize) return kVnceFailed;
    const VnceRect& tile = hextile.tile;
    // A repeated call after the last subrectangle consumes nothing and does not paint the
    // background again.
    if (hextile.contentResume == HextileDecoderState::kContentDone) return kVnceFinished;
    if (hextile.contentResume == HextileDecoderState::kContentStart) {
        const bool background = subencoding & kBackgroundSpecified;
        const bool foreground = subencoding & kForegroundSpecified;
        const bool subrects = subencoding & kAnySubrects;
        // Size of the optional fields before the subrectangles. With 4-byte pixels and subencoding
        // 14 (2 + 4 + 8) it is 4 + 4 + 1 = 9 bytes.
        hextile.headerBytes = (background ? pixelBytes : 0) + (foreground ? pixelBytes : 0) + (subrects ? 1 : 0);
        VOPA_LOG_TRACE(VnceHextileLog(), "Hexlite Rects: {}{}{}", background ? "background " : "",
                       foreground ? "foreground " : "", subrects ? "subrects " : "");
        // The fields are taken all together or not at all, so a short header leaves the colours
        // and the resume state as they were.
        if (count < hextile.headerBytes) return kVnceMore;
        const uint8_t* field = bytes;
        if (background) {
            hextile.background = vnce_read_pixel(field, inputFormat);
            field += pixelBytes;
        }
        if (foreground) {
            hextile.foreground = vnce_read_pixel(field, inputFormat);
            field += pixelBytes;
        }
        VnceRows rows;
        if (!vnce_get_rect_buffer(context, tile.x, tile.y, tile.width, tile.height, &rows)) return kVnceFailed;
        // The whole tile is filled even when no new background was sent; the colour is then the
        // one kept from an earlier tile. Subrectangles are painted on top.
        vnce_fill_rows(rows.pixels, framebufferFormat, rows.stride, hextile.background, inputFormat,
                       context->colourMap, tile.width, tile.height);
        *consumed = hextile.headerBytes;
        // `field` has moved past whichever colours were present, so it now points at the count
        // byte. Without subrectangles the count is 0 and the tile completes below.
        hextile.subrectsLeft = subrects ? *field : 0;
        if (subrects) VOPA_LOG_TRACE(VnceHextileLog(), "Hextile Subrects: {}", hextile.subrectsLeft);
        // Set only after the fill. Otherwise a resumed call would paint the background over
        // subrectangles already drawn.
        hextile.contentResume = HextileDecoderState::kSubrects;
    }
    const bool coloured = subencoding & kSubrectsColoured;
    // Two geometry bytes, preceded by a pixel if coloured: 6 bytes for a coloured one with 4-byte
    // pixels, otherwise 2.
    const size_t subrectBytes = coloured ? pixelBytes + 2 : 2;
    if (hextile.subrectsLeft > 0 && count - *consumed >= subrectBytes) {
        // The tile's rows once per call; each subrectangle is cut to the
        // tile, so none paints over a neighbour.
        VnceRows rows;
        if (!vnce_get_rect_buffer(context, tile.x, tile.y, tile.width, tile.height, &rows)) return kVnceFailed;
        // With another framebuffer format nothing is painted, but the subrectangles are still
        // consumed so that the input stays in step.
        const bool paint = vnce_is_framebuffer_format(framebufferFormat);
        const uint32_t foreground = vnce_convert_pixel(hextile.foreground, inputFormat, framebufferFormat, context->colourMap);
        while (hextile.subrectsLeft > 0 && count - *consumed >= subrectBytes) {
            const uint8_t* subrect = bytes + *consumed;
            const uint32_t colour =
                coloured ? vnce_convert_pixel(vnce_read_pixel(subrect, inputFormat), inputFormat, framebufferFormat,
                                              context->colourMap)
                         : foreground;
            const uint8_t* geometry = subrect + (coloured ? pixelBytes : 0);
            // Both bytes hold two 4-bit numbers, and sizes are stored less one. Bytes 0x23 0x41
            // give x 2, y 3, width 5 and height 2, so right is 7 and bottom 5. In a tile 6 wide,
            // right is cut to 6; if x itself lies beyond the tile, the column loop does not run.
            const uint32_t x = geometry[0] >> 4;
            const uint32_t y = geometry[0] & 15;
            const uint32_t right = std::min<uint32_t>(x + (geometry[1] >> 4) + 1u, tile.width);
            const uint32_t bottom = std::min<uint32_t>(y + (geometry[1] & 15) + 1u, tile.height);
            for (uint32_t row = y; paint && row < bottom; ++row) {
                uint8_t* pixel = rows.row(row) + 4 * x;
                for (uint32_t column = x; column < right; ++column, pixel += 4) {
                    pixel[0] = static_cast<uint8_t>(colour);
                    pixel[1] = static_cast<uint8_t>(colour >> 8);
                    pixel[2] = static_cast<uint8_t>(colour >> 16);
                    pixel[3] = static_cast<uint8_t>(colour >> 24);
                }
            }
            *consumed += subrectBytes;
            --hextile.subrectsLeft;
        }
    }
    // Less than one whole subrectangle is left in the input; the remaining count is kept for the
    // next call.
    if (hextile.subrectsLeft > 0) return kVnceMore;
    hextile.contentResume = HextileDecoderState::kContentDone;
    return kVnceFinished;
}

}  // namespace vopa
