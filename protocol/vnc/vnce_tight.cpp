/*
 * Decodes one Tight rectangle into the framebuffer from input that arrives in pieces. vnce_tight
 * is a state machine: tight.resume names the part expected next, and a part that is not whole ends
 * the call with kVnceMore. A control byte leads to a single fill colour, a JPEG or basic data.
 * Basic data may be preceded by a filter id and a palette, and then goes, inflated through one of
 * four zlib streams unless it is tiny, to the raw or the gradient decoder.
 */
#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"
#include "protocol/vnc/vnce_tight_jpeg.h"

namespace vopa {
namespace {

// Filter ids as they stand in the input. kGradientFilter must stay the largest, because vnce_tight
// refuses unknown ids by comparing with it.
enum TightFilter : uint8_t { kCopyFilter = 0, kPaletteFilter = 1, kGradientFilter = 2 };
constexpr uint8_t kFillCompression = 8;
constexpr uint8_t kJpegCompression = 9;
// Data of fewer bytes than this, measured before compression, comes as it is, with neither a
// length nor zlib.
constexpr uint64_t kSmallestCompressed = 12;

// A Tight pixel: red, green, blue bytes for the 32-bit formats, else a
// whole pixel.
int32_t TightPixelFormat(int32_t inputFormat) {
    return inputFormat == kVnc32BitRGBA || inputFormat == kVnc32BitBGRA ? kVnc24BitBGR : inputFormat;
}

// Reads a compact length of 1 to 3 bytes as they arrive: true once whole.
bool ReadCompactLength(TightDecoderState& tight, const uint8_t* bytes, size_t count, size_t* consumed) {
    // Each byte gives its low seven bits, lowest group first, and its top bit announces another; a
    // third byte gives all eight. So 0x90 0x4E is 16 + 78 * 128 = 10000, and the largest length is
    // 4194303. The byte count and partial sum live in tight, so a split length goes on in the next
    // call; both must be zero before the first byte.
    while (*consumed < count) {
        const uint8_t byte = bytes[(*consumed)++];
        const uint32_t index = tight.lengthBytes++;
        tight.dataLength |= uint32_t{index < 2 ? static_cast<uint8_t>(byte & 0x7F) : byte} << (7 * index);
        if (index == 2 || !(byte & 0x80)) return true;
    }
    return false;
}

// The data that follows the filter: its pixel format and size, and the
// decoders prepared for it.
void PrepareData(VncContext* context, int32_t tightFormat) {
    TightDecoderState& tight = context->decoders.tight;
    const VncUpdateState& update = context->update;
    const bool palette = tight.filter == kPaletteFilter;
    // Palette data holds indexes: one bit each for exactly two colours, else a byte, even for a
    // palette of one.
    tight.dataFormat = !palette ? tightFormat : tight.paletteSize == 2 ? kVnc1BitIndexed : kVnc8BitIndexed;
    // In 24-bit pixels a 3 x 1 rectangle has 9 bytes and is read as it is, while 4 x 1 has 12 and
    // starts with a compact length.
    const uint64_t size = vnce_rect_data_size(update.width, update.height, vnce_bits_per_pixel(tight.dataFormat));
    const VnceRect rect{update.x, update.y, update.width, update.height, update.encoding};
    vnce_raw_init(&context->decoders.raw, rect);
    // Points into tight.palette, which therefore has to stay unchanged until the rectangle is
    // done.
    if (palette) context->decoders.raw.paletteOverride = tight.palette.data();
    TightGradientState& gradient = tight.gradient;
    gradient.resume = TightGradientState::kStart;
    gradient.x = update.x;
    gradient.y = update.y;
    gradient.width = update.width;
    gradient.rowsLeft = update.height;
    tight.lengthBytes = 0;
    tight.dataLength = 0;
    if (size < kSmallestCompressed) {
        tight.dataLength = static_cast<uint32_t>(size);
        tight.resume = TightDecoderState::kUncompressed;
    } else {
        tight.resume = TightDecoderState::kLength;
    }
}

int32_t DecodeData(int32_t framebufferFormat, VncContext* context, const uint8_t* bytes, size_t count,
                   size_t* consumed) {
    TightDecoderState& tight = context->decoders.tight;
    if (tight.filter == kGradientFilter) {
        return vnce_tight_gradient(&tight.gradient, framebufferFormat, tight.dataFormat, context, bytes, count,
                                   consumed);
    }
    return vnce_raw(framebufferFormat, tight.dataFormat, context, bytes, count, consumed, true);
}

}  // namespace

// Prepares for another rectangle. The zlib streams are left as they are, since their history runs
// on between rectangles until a control byte resets it.
void vnce_tight_init(TightDecoderState* tight) {
    tight->resume = TightDecoderState::kStart;
    tight->jpeg.reset();
}

// Defaulted here, where vnce_tight_jpeg.h is included, because destroying the owned VnceTightJpeg
// needs its complete type.
TightDecoderState::TightDecoderState() = default;
TightDecoderState::~TightDecoderState() = default;

// *consumed tells how much input was used; after kVnceMore the caller has to present the rest
// again, followed by new bytes. A break in the switch goes round the loop into the next state,
// with input and available worked out afresh.
int32_t vnce_tight(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                   size_t count, size_t* consumed) {
    *consumed = 0;
    TightDecoderState& tight = context->decoders.tight;
    VnceScratchBuffer& scratch = context->decoders.scratch;
    const VncUpdateState& update = context->update;
    const int32_t tightFormat = TightPixelFormat(inputFormat);
    const uint32_t pixelBytes = vnce_bytes_per_pixel(tightFormat);
    if (pixelBytes == kVnceUnknownPixelSize) return kVnceFailed;
    for (;;) {
        const uint8_t* input = bytes + *consumed;
        const size_t available = count - *consumed;
        switch (tight.resume) {
        case TightDecoderState::kStart: {
            if (available < 1) return kVnceMore;
            const uint8_t control = input[0];
            *consumed += 1;
            tight.control = control;
            // The low four bits reset one stream each, whatever compression follows. Control 0x51
            // resets stream 0, then selects stream 1 by bits 4 and 5 and announces a filter id by
            // bit 6.
            for (int stream = 0; stream < 4; ++stream) {
                if ((control & (1 << stream)) && !vnce_zlib_attach_reset(&tight.streams[stream], &scratch)) {
                    return kVnceFailed;
                }
            }
            if (control & 0x80) {
                const uint8_t type = control >> 4;
                if (type == kFillCompression) {
                    tight.resume = TightDecoderState::kFillPixel;
                } else if (type == kJpegCompression) {
                    tight.lengthBytes = 0;
                    tight.dataLength = 0;
                    tight.resume = TightDecoderState::kJpegLength;
                } else {
                    VOPA_LOG_TRACE(VnceTightLog(), "Bad compression type for Tight");
                    return kVnceFailed;
                }
                break;
            }
            VOPA_LOG_TRACE(VnceTightLog(), "Tight: Basic Comp");
            tight.stream = (control >> 4) & 3;
            tight.filter = kCopyFilter;
            if (control & 0x40) {
                VOPA_LOG_TRACE(VnceTightLog(), "Tight: Read filter");
                tight.resume = TightDecoderState::kFilterId;
            } else {
                PrepareData(context, tightFormat);
            }
            break;
        }
        case TightDecoderState::kFillPixel:
            // Nothing is consumed until the pixel is whole, so a split one is read again from its
            // first byte.
            if (available < pixelBytes) return kVnceMore;
            VOPA_LOG_TRACE(VnceTightLog(), "Tight: Fill Compression: ({}, {}, {}, {})", update.x, update.y,
                           update.width, update.height);
            draw_rect(context, framebufferFormat, tightFormat, update.x, update.y, update.width, update.height,
                      vnce_read_pixel(input, tightFormat));
            *consumed += pixelBytes;
            vnce_rect_updated(context, update.x, update.y, update.width, update.height);
            tight.resume = TightDecoderState::kFinished;
            return kVnceFinished;
        case TightDecoderState::kFilterId:
            if (available < 1) return kVnceMore;
            *consumed += 1;
            tight.filter = input[0];
            if (tight.filter > kGradientFilter) {
                VOPA_LOG_ERROR(VnceTightLog(), "tightvnc: bad basic filter type");
                return kVnceFailed;
            }
            VOPA_LOG_TRACE(VnceTightLog(), "Tight: Basic filter: {}", tight.filter);
            if (tight.filter == kPaletteFilter) {
                VOPA_LOG_TRACE(VnceTightLog(), "Tight: Reading Palette");
                tight.resume = TightDecoderState::kPaletteSize;
            } else if (tight.filter == kGradientFilter && tightFormat != kVnc16BitRGB565 && pixelBytes != 3) {
                // The 32-bit formats do not end here, because tightFormat has already made them
                // three-byte pixels.
                VOPA_LOG_ERROR(VnceTightLog(), "Gradient filter invoked when pixel format is not 24,32 or 16bits");
                return kVnceFailed;
            } else {
                PrepareData(context, tightFormat);
            }
            break;
        case TightDecoderState::kPaletteSize:
            if (available < 1) return kVnceMore;
            *consumed += 1;
            // The byte holds the size less one: 0 means one colour and 255 means 256, so a palette
            // is never empty.
            tight.paletteSize = input[0] + 1u;
            VOPA_LOG_TRACE(VnceTightLog(), "Tight: Palette length - {}", tight.paletteSize);
            tight.resume = TightDecoderState::kPalette;
            break;
        case TightDecoderState::kPalette:
            // The palette is taken in one piece, 256 * 3 = 768 bytes at most for three-byte
            // pixels, so the caller must be able to hold that much unread input.
            if (available < tight.paletteSize * pixelBytes) return kVnceMore;
            for (uint32_t i = 0; i < tight.paletteSize; ++i) {
                tight.palette[i] = vnce_convert_pixel(vnce_read_pixel(input + i * pixelBytes, tightFormat),
                                                      tightFormat, framebufferFormat, context->colourMap);
            }
            *consumed += tight.paletteSize * pixelBytes;
            // Has to wait for the palette size, which decides between one-bit and eight-bit
            // indexes.
            PrepareData(context, tightFormat);
            break;
        case TightDecoderState::kUncompressed: {
            // At most 11 bytes, so they are awaited whole and decoded in one call; a decoder that
            // still wants more has met an error.
            if (available < tight.dataLength) return kVnceMore;
            size_t used = 0;
            if (DecodeData(framebufferFormat, context, input, tight.dataLength, &used) != kVnceFinished) {
                VOPA_LOG_ERROR(VnceTightLog(), "vnce_raw failed");
                return kVnceFailed;
            }
            VOPA_LOG_TRACE(VnceTightLog(), "Tight Raw consumed (uncompressed): {}", used);
            *consumed += tight.dataLength;
            tight.resume = TightDecoderState::kFinished;
            return kVnceFinished;
        }
        case TightDecoderState::kLength: {
            size_t used = 0;
            // Length bytes are consumed even when the length is not whole, because their bits are
            // already in dataLength.
            const bool whole = ReadCompactLength(tight, input, available, &used);
            *consumed += used;
            if (!whole) return kVnceMore;
            VOPA_LOG_TRACE(VnceTightLog(), "Tight: Basic length: {}", tight.dataLength);
            ZlibStreamState& stream = tight.streams[tight.stream];
            if (!vnce_zlib_attach(&stream, &scratch)) return kVnceFailed;
            stream.remaining = tight.dataLength;
            tight.resume = TightDecoderState::kCompressed;
            break;
        }
        case TightDecoderState::kCompressed: {
            size_t used = 0;
            const VnceInflateResult result =
                vnce_inflate_and_decode(&tight.streams[tight.stream], 0, input, available, &used, [&] {
                    // Runs on the inflated bytes. What the decoder leaves, such as part of a
                    // gradient row, stays unread in scratch until more has been inflated.
                    size_t decoded = 0;
                    const int32_t data =
                        DecodeData(framebufferFormat, context, scratch.unread(), scratch.unreadSize(), &decoded);
                    scratch.Consume(decoded);
                    VOPA_LOG_TRACE(VnceTightLog(), "Tight Raw consumed: {}", decoded);
                    return data;
                });
            *consumed += used;
            // Otherwise the state stays kCompressed, so that after kVnceMore the next call carries
            // on in the same stream.
            if (result == VnceInflateResult::kFinished) tight.resume = TightDecoderState::kFinished;
            return vnce_inflate_decoder_result(result, "tight");
        }
        case TightDecoderState::kJpegLength: {
            size_t used = 0;
            const bool whole = ReadCompactLength(tight, input, available, &used);
            *consumed += used;
            if (!whole) return kVnceMore;
            VOPA_LOG_TRACE(VnceTightLog(), "Tight Jpeg length: {}", tight.dataLength);
            tight.jpeg = std::make_unique<VnceTightJpeg>(tight.dataLength);
            tight.resume = TightDecoderState::kJpeg;
            break;
        }
        case TightDecoderState::kJpeg: {
            size_t used = 0;
            const int32_t result = tight.jpeg->Decode(context, framebufferFormat, input, available, &used);
            *consumed += used;
            // The JPEG decoder has to outlive a call just while it waits for more input.
            if (result != kVnceMore) {
                tight.jpeg.reset();
                tight.resume = result == kVnceFinished ? TightDecoderState::kFinished : TightDecoderState::kStart;
            }
            return result;
        }
        case TightDecoderState::kFinished: return kVnceFinished;
        default: return kVnceFailed;
        }
    }
}

}  // namespace vopa
