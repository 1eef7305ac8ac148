/*
 * Decodes ZRLE rectangles. vnce_zrle inflates the input into the context's scratch buffer, and
 * vnce_zrle_real runs a state machine over the inflated bytes, one tile after another. The tile,
 * palette, current run and count of written pixels live in the context, so decoding can stop
 * wherever input runs out and go on in a later call. Bytes that were not consumed must be offered
 * again, followed by new ones. The rectangle has to be set and the state be kStart before the
 * first call.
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

constexpr uint32_t kTileSide = 64;
constexpr uint8_t kRawTile = 0;
constexpr uint8_t kSolidTile = 1;
// Subencodings 2 to 16 are packed palettes and give the palette size directly; 17 to 127 and 129
// are refused.
constexpr uint8_t kLargestPackedPalette = 16;
constexpr uint8_t kPlainRle = 128;
// The palette size is the subencoding less 128, so 130 means 2 colours and 255 means 127.
constexpr uint8_t kSmallestPaletteRle = 130;

// A compact pixel: three bytes for the 32-bit formats, else a whole pixel.
int32_t CompactPixelFormat(int32_t inputFormat) {
    return inputFormat == kVnc32BitRGBA || inputFormat == kVnc32BitBGRA ? kVnc24BitRGB : inputFormat;
}

void FinishTile(VncContext* context, ZrleDecoderState& zrle) {
    const VnceRect& tile = zrle.tile;
    // The update is reported before moving on because vnce_next_tile writes the next tile into
    // zrle.tile, which `tile` refers to.
    vnce_rect_updated(context, tile.x, tile.y, tile.width, tile.height);
    zrle.resume = vnce_next_tile(zrle.rect, kTileSide, &zrle.tile) ? ZrleDecoderState::kTileHeader
                                                                    : ZrleDecoderState::kFinished;
}

// Bits per palette index: 1 for 2 colours, 2 for 3 or 4, and 4 for 5 to 16. Sizes 0 and 1 do not
// get here, as those subencodings mean raw and solid tiles.
uint32_t PackedBitsPerPixel(uint32_t paletteSize) { return paletteSize == 2 ? 1 : paletteSize <= 4 ? 2 : 4; }

// The tile's framebuffer rows, asked for once per call.
class TileWriter {
public:
    explicit TileWriter(VncContext* context) : context_(context) {}

    // Has to follow every change of zrle.tile; otherwise the cached rows of the previous tile
    // would be written to.
    void Reset(const VnceRect& tile) {
        tile_ = tile;
        fetched_ = false;
    }

    // A failed lookup is remembered too, so later calls for the same tile return false without
    // asking again.
    bool Rows(VnceRows* rows) {
        if (!fetched_) {
            valid_ = vnce_get_rect_buffer(context_, tile_.x, tile_.y, tile_.width, tile_.height, &rows_);
            fetched_ = true;
        }
        *rows = rows_;
        return valid_;
    }

    // Writes `run` pixels of one framebuffer-format colour from pixel
    // `written` of the tile on, across row ends.
    bool WriteRun(uint32_t written, uint32_t run, uint32_t colour) {
        // The run is not checked against the end of the tile here; callers make sure that
        // `written` plus `run` stays within its pixel count.
        VnceRows rows;
        if (!Rows(&rows)) return false;
        while (run > 0) {
            const uint32_t column = written % tile_.width;
            // Each pass fills at most the rest of one row. In a tile 64 wide, a run of 10 from
            // pixel 60 puts 4 pixels at the end of row 0 and 6 at the start of row 1.
            const uint32_t span = std::min(run, tile_.width - column);
            uint8_t* pixel = rows.row(written / tile_.width) + column * 4;
            for (uint32_t i = 0; i < span; ++i, pixel += 4) {
                // Stored byte by byte, lowest first, so the layout in memory does not depend on
                // the host's byte order.
                pixel[0] = static_cast<uint8_t>(colour);
                pixel[1] = static_cast<uint8_t>(colour >> 8);
                pixel[2] = static_cast<uint8_t>(colour >> 16);
                pixel[3] = static_cast<uint8_t>(colour >> 24);
            }
            written += span;
            run -= span;
        }
        return true;
    }

private:
    VncContext* context_;
    VnceRect tile_;
    VnceRows rows_;
    bool fetched_ = false;
    bool valid_ = false;
};

}  // namespace

int32_t vnce_zrle(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                  size_t count, size_t* consumed) {
    VncDecoderState& decoders = context->decoders;
    if (decoders.zrleStream.resume == ZlibStreamState::kDone) {
        *consumed = 0;
        return kVnceFinished;
    }
    const VnceInflateResult result = vnce_inflate_and_decode(&decoders.zrleStream, 4, bytes, count, consumed, [&] {
        size_t decoded = 0;
        const int32_t tiles = vnce_zrle_real(framebufferFormat, inputFormat, context, decoders.scratch.unread(),
                                             decoders.scratch.unreadSize(), &decoded);
        // Taken off even when the tiles need more input: the decoder state has already moved past
        // these bytes, and seeing them again would decode them twice.
        decoders.scratch.Consume(decoded);
        if (tiles == kVnceFailed) VOPA_LOG_ERROR(VnceZrleLog(), "vnce_zrle_real failed");
        VOPA_LOG_TRACE(VnceZrleLog(), "vnce_zrle_real consumed={}", decoded);
        return tiles;
    });
    return vnce_inflate_decoder_result(result, "zrle");
}

int32_t vnce_zrle_real(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                       size_t count, size_t* consumed) {
    *consumed = 0;
    ZrleDecoderState& zrle = context->decoders.zrle;
    const int32_t compactFormat = CompactPixelFormat(inputFormat);
    const uint32_t compactBytes = vnce_bytes_per_pixel(compactFormat);
    // An unknown pixel format fails before any decoder state is touched.
    if (compactBytes == kVnceUnknownPixelSize) return kVnceFailed;
    if (zrle.resume == ZrleDecoderState::kStart) {
        const VnceRect& rect = zrle.rect;
        VOPA_LOG_TRACE(VnceZrleLog(), "Start: ({},{},{},{})", rect.x, rect.y, rect.width, rect.height);
        zrle.tile = vnce_tile_at(rect, kTileSide, rect.x, rect.y);
        // A rectangle without pixels has no tiles, so it finishes without reading a single byte.
        const bool empty = rect.width == 0 || rect.height == 0;
        zrle.resume = empty ? ZrleDecoderState::kFinished : ZrleDecoderState::kTileHeader;
    }
    // Palette entries and run colours are converted once, when they are read, and are kept in
    // framebuffer format; WriteRun then only has to store them.
    const auto convert = [&](const uint8_t* pixel) {
        return vnce_convert_pixel(vnce_read_pixel(pixel, compactFormat), compactFormat, framebufferFormat,
                                  context->colourMap);
    };
    TileWriter writer(context);
    // A call may resume in the middle of a tile, past its header, so the writer and the pixel
    // count are set up from the saved tile here as well as at each tile header.
    writer.Reset(zrle.tile);
    uint32_t tilePixels = uint32_t{zrle.tile.width} * zrle.tile.height;
    while (zrle.resume != ZrleDecoderState::kFinished) {
        const uint8_t* input = bytes + *consumed;
        const size_t available = count - *consumed;
        switch (zrle.resume) {
        case ZrleDecoderState::kTileHeader: {
            if (available < 1) return kVnceMore;
            const uint8_t subencoding = input[0];
            *consumed += 1;
            zrle.subencoding = subencoding;
            writer.Reset(zrle.tile);
            tilePixels = uint32_t{zrle.tile.width} * zrle.tile.height;
            zrle.written = 0;
            VOPA_LOG_TRACE(VnceZrleLog(), "Tile Start: ({},{},{},{})", zrle.tile.x, zrle.tile.y, zrle.tile.width,
                           zrle.tile.height);
            if (subencoding == kRawTile) {
                VOPA_LOG_TRACE(VnceZrleLog(), "Raw Tile");
                // The raw decoder keeps its own progress, started once per tile, so kRaw can be
                // entered again with more input.
                vnce_raw_init(&context->decoders.raw, zrle.tile);
                zrle.resume = ZrleDecoderState::kRaw;
            } else if (subencoding == kSolidTile) {
                VOPA_LOG_TRACE(VnceZrleLog(), "Solid Tile");
                zrle.resume = ZrleDecoderState::kSolid;
            } else if (subencoding <= kLargestPackedPalette) {
                VOPA_LOG_TRACE(VnceZrleLog(), "Packed Pallete Rle of size: {}", subencoding);
                zrle.paletteSize = subencoding;
                // Rows are sized one at a time because each packed row starts on a new byte. A
                // 64x64 tile with 5 colours of 3 bytes has 4-bit indexes and 32 bytes per row: 15
                // + 64 * 32 = 2063 bytes.
                const uint64_t rowBytes = vnce_rect_data_size(zrle.tile.width, 1, PackedBitsPerPixel(subencoding));
                zrle.packedBytes = static_cast<uint32_t>(subencoding * compactBytes + zrle.tile.height * rowBytes);
                zrle.resume = ZrleDecoderState::kPackedPalette;
            } else if (subencoding == kPlainRle) {
                VOPA_LOG_TRACE(VnceZrleLog(), "Plain RLE");
                zrle.resume = ZrleDecoderState::kPlainRlePixel;
            } else if (subencoding >= kSmallestPaletteRle) {
                zrle.paletteSize = subencoding - 128u;
                VOPA_LOG_TRACE(VnceZrleLog(), "Paletted Rle with palette size = {}", zrle.paletteSize);
                zrle.resume = ZrleDecoderState::kPaletteRlePalette;
            } else {
                VOPA_LOG_ERROR(VnceZrleLog(), "Undefined ZRLE tile subencoding: {}", subencoding);
                return kVnceFailed;
            }
            break;
        }
        case ZrleDecoderState::kRaw: {
            size_t used = 0;
            const int32_t raw = vnce_raw(framebufferFormat, compactFormat, context, input, available, &used, false);
            *consumed += used;
            VOPA_LOG_TRACE(VnceZrleLog(), "Raw consumed: {}", used);
            if (raw == kVnceFailed) VOPA_LOG_ERROR(VnceZrleLog(), "vnce_raw failed");
            // Both "more" and failure go back to the caller with the used bytes already counted.
            // The state stays kRaw, so a later call carries on with the same tile.
            if (raw != kVnceFinished) return raw;
            FinishTile(context, zrle);
            break;
        }
        case ZrleDecoderState::kSolid:
            if (available < compactBytes) return kVnceMore;
            // The colour goes to draw_rect as it was read, along with its compact format, and not
            // through `convert`.
            draw_rect(context, framebufferFormat, compactFormat, zrle.tile.x, zrle.tile.y, zrle.tile.width,
                      zrle.tile.height, vnce_read_pixel(input, compactFormat));
            *consumed += compactBytes;
            FinishTile(context, zrle);
            break;
        case ZrleDecoderState::kPackedPalette: {
            // A packed tile is decoded in one go: until its palette and all its rows are there,
            // nothing is consumed and the next call starts this state afresh.
            if (available < zrle.packedBytes) return kVnceMore;
            VnceRows rows;
            if (!writer.Rows(&rows)) {
                VOPA_LOG_ERROR(VnceZrleLog(), "bad rect to zrle (ppal)");
                return kVnceFailed;
            }
            for (uint32_t i = 0; i < zrle.paletteSize; ++i) zrle.palette[i] = convert(input + i * compactBytes);
            const uint32_t bits = PackedBitsPerPixel(zrle.paletteSize);
            VOPA_LOG_TRACE(VnceZrleLog(), "Packed Pallete Rle: {}bit", bits);
            const int32_t packedFormat = bits == 1 ? kVnc1BitIndexed : bits == 2 ? kVnc2BitIndexed : kVnc4BitIndexed;
            // The tile's palette stands in for the colour map, and the packed rows begin right
            // after its entries.
            vnce_convert_rows(rows.pixels, framebufferFormat, rows.stride, input + zrle.paletteSize * compactBytes,
                              packedFormat, static_cast<size_t>(vnce_rect_data_size(zrle.tile.width, 1, bits)),
                              zrle.palette.data(), zrle.tile.width, zrle.tile.height);
            *consumed += zrle.packedBytes;
            FinishTile(context, zrle);
            break;
        }
        case ZrleDecoderState::kPaletteRlePalette:
            // The palette is also taken whole, at most 127 * 3 = 381 bytes for the 32-bit formats.
            if (available < zrle.paletteSize * compactBytes) return kVnceMore;
            for (uint32_t i = 0; i < zrle.paletteSize; ++i) zrle.palette[i] = convert(input + i * compactBytes);
            *consumed += zrle.paletteSize * compactBytes;
            zrle.resume = ZrleDecoderState::kPaletteRleIndex;
            break;
        case ZrleDecoderState::kPlainRlePixel:
        case ZrleDecoderState::kPaletteRleIndex: {
            // Tested before any input is read, so a full tile ends without waiting for a byte that
            // belongs to the next one. It also means that at least one pixel is free below.
            if (zrle.written == tilePixels) {
                FinishTile(context, zrle);
                break;
            }
            const bool plain = zrle.resume == ZrleDecoderState::kPlainRlePixel;
            if (plain) {
                if (available < compactBytes) return kVnceMore;
                zrle.runColour = convert(input);
                *consumed += compactBytes;
            } else {
                if (available < 1) return kVnceMore;
                *consumed += 1;
                zrle.runColour = zrle.palette[input[0] & 127];
                // Without the top bit the byte stands for a single pixel and the state stays as it
                // is; with it, a run length follows.
                if (input[0] < 128) {
                    if (!writer.WriteRun(zrle.written, 1, zrle.runColour)) {
                        VOPA_LOG_ERROR(VnceZrleLog(), "bad subrect zrle (paletted rle)");
                        return kVnceFailed;
                    }
                    ++zrle.written;
                    break;
                }
            }
            // Lengths are sent as one less than the run, so the count starts at 1. The bytes 255
            // and 10 give 1 + 255 + 10 = 266 pixels.
            zrle.runLength = 1;
            zrle.resume = plain ? ZrleDecoderState::kPlainRleLength : ZrleDecoderState::kPaletteRleLength;
            break;
        }
        case ZrleDecoderState::kPlainRleLength:
        case ZrleDecoderState::kPaletteRleLength: {
            const bool plain = zrle.resume == ZrleDecoderState::kPlainRleLength;
            size_t at = 0;
            bool more = true;
            // A byte of 255 says that another length byte follows; any other value ends the
            // length. The sum is kept in the context, so a length split between calls goes on
            // where it stopped.
            while (more && at < available) {
                zrle.runLength += input[at];
                more = input[at] == 255;
                ++at;
                // Checked after each byte and not just at the end, so a long row of 255s is
                // stopped early and the sum cannot overflow. With 100 pixels left, a single byte
                // of 99 is accepted and 100 is refused. The subtraction cannot wrap, as `written`
                // never passes tilePixels.
                if (zrle.runLength > tilePixels - zrle.written) {
                    VOPA_LOG_ERROR(VnceZrleLog(), "ZRLE run of {} pixels goes past its tile", zrle.runLength);
                    return kVnceFailed;
                }
            }
            *consumed += at;
            if (more) return kVnceMore;
            VOPA_LOG_TRACE(VnceZrleLog(), "RLE Length={} (pixels left={})", zrle.runLength,
                           tilePixels - zrle.written);
            if (!writer.WriteRun(zrle.written, zrle.runLength, zrle.runColour)) {
                VOPA_LOG_ERROR(VnceZrleLog(), plain ? "bad subrect zrle (plain rle)" : "bad subrect zrle (paletted rle)");
                return kVnceFailed;
            }
            zrle.written += zrle.runLength;
            // Back to the pixel state even when the tile is now full; the test there finishes it.
            zrle.resume = plain ? ZrleDecoderState::kPlainRlePixel : ZrleDecoderState::kPaletteRleIndex;
            break;
        }
        default: return kVnceFailed;
        }
    }
    return kVnceFinished;
}

}  // namespace vopa
