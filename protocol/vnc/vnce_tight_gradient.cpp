/*
 * Undoes the Tight gradient filter, in which each pixel arrives as its difference from a
 * prediction made from its neighbours. Pixels are split into three packed components, predicted,
 * corrected and joined again, then converted and written to the framebuffer. The state keeps the
 * row above and the rows still to come, so decoding can stop after any whole row and go on in a
 * later call.
 */
#include <algorithm>
#include <cstring>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {
namespace {

// The component layout of a gradient pixel: three components of one byte
// each in a 32-bit word, with the largest value of each.
struct Components {
    uint32_t max[3];
};

constexpr Components kRgb565{{31, 63, 31}};
constexpr Components kBytes{{255, 255, 255}};

uint32_t Component(uint32_t packed, int index) { return packed >> (8 * index) & 0xFF; }

uint32_t Split(const uint8_t* pixel, bool rgb565) {
    // Component 0 is the first byte, or the top five bits of an RGB565 value: 0xF81F splits into
    // 31, 0, 31, packed as 0x1F001F.
    if (!rgb565) return pixel[0] | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16;
    const uint32_t value = pixel[0] | uint32_t{pixel[1]} << 8;
    return (value >> 11 & 31) | (value >> 5 & 63) << 8 | (value & 31) << 16;
}

uint32_t Join(uint32_t packed, bool rgb565) {
    if (!rgb565) return packed;
    return Component(packed, 0) << 11 | Component(packed, 1) << 5 | Component(packed, 2);
}

}  // namespace

// Predicts left + above - aboveLeft for each component, held within 0 and its largest value: 200 +
// 100 - 20 = 280 becomes 255, and 10 + 20 - 50 = -20 becomes 0. The sum is signed for that reason.
uint32_t vnce_gradient_predict(uint32_t left, uint32_t above, uint32_t aboveLeft, const uint32_t* max, bool first) {
    if (first) return above;
    uint32_t prediction = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t value = static_cast<int32_t>(Component(left, c)) + static_cast<int32_t>(Component(above, c)) -
                              static_cast<int32_t>(Component(aboveLeft, c));
        prediction |= static_cast<uint32_t>(std::clamp<int32_t>(value, 0, static_cast<int32_t>(max[c]))) << (8 * c);
    }
    return prediction;
}

// The sum wraps instead of being clamped: 250 + 10 gives 4 in a byte, and 60 + 5 gives 1 in six
// bits. The mask works because each max is a power of two less one.
uint32_t vnce_gradient_add(uint32_t prediction, uint32_t received, const uint32_t* max) {
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) pixel |= ((Component(prediction, c) + Component(received, c)) & max[c]) << (8 * c);
    return pixel;
}

int32_t vnce_tight_gradient(TightGradientState* gradient, int32_t framebufferFormat, int32_t pixelFormat,
                            VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    TightGradientState& g = *gradient;
    const bool rgb565 = pixelFormat == kVnc16BitRGB565;
    const uint32_t pixelBytes = vnce_bytes_per_pixel(pixelFormat);
    if (g.resume == TightGradientState::kFinished) return kVnceFinished;
    if (g.resume == TightGradientState::kStart) {
        VOPA_LOG_TRACE(VnceTightLog(), "Gradient Filter Start");
        if (!rgb565 && pixelBytes != 3) {
            VOPA_LOG_ERROR(VnceTightLog(), "Gradient filter invoked when pixel format is not 24,32 or 16bits");
            return kVnceFailed;
        }
        // An empty rectangle needs no input; ending here also keeps rowBytes from being zero in
        // the division below.
        if (g.width == 0 || g.rowsLeft == 0) {
            g.resume = TightGradientState::kFinished;
            return kVnceFinished;
        }
        if (g.width > TightGradientState::kMaxWidth) {
            VOPA_LOG_ERROR(VnceTightLog(), "Gradient filter, row too big");
            return kVnceFailed;
        }
        // The first row is predicted from a row of zeros.
        g.above.fill(0);
        g.rowBytes = g.width * pixelBytes;
        g.resume = TightGradientState::kRows;
    }
    const uint32_t* max = rgb565 ? kRgb565.max : kBytes.max;
    while (g.rowsLeft > 0) {
        const size_t available = count - *consumed;
        if (available < g.rowBytes) return kVnceMore;
        // With 300-byte rows and 1000 bytes available, three rows are decoded and 100 bytes are
        // left for the caller to present again.
        const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(available / g.rowBytes, g.rowsLeft));
        VnceRows target;
        if (!vnce_get_rect_buffer(context, g.x, g.y, g.width, rows, &target)) {
            VOPA_LOG_ERROR(VnceTightLog(), "Gradient rect: bad rect");
            return kVnceFailed;
        }
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* source = bytes + *consumed + size_t{row} * g.rowBytes;
            uint8_t* out = target.row(row);
            for (uint32_t i = 0; i < g.width; ++i) {
                // The neighbours are decoded pixels in the input's components, not framebuffer
                // pixels, so the prediction does not depend on the conversion below.
                const uint32_t prediction = vnce_gradient_predict(i ? g.current[i - 1] : 0, g.above[i],
                                                                  i ? g.above[i - 1] : 0, max, i == 0);
                const uint32_t pixel = vnce_gradient_add(prediction, Split(source + i * pixelBytes, rgb565), max);
                g.current[i] = pixel;
                const uint32_t value =
                    vnce_convert_pixel(Join(pixel, rgb565), pixelFormat, framebufferFormat, context->colourMap);
                std::memcpy(out + 4 * i, &value, 4);
            }
            // The finished row becomes the one above; the old one can be overwritten, since
            // current is read only at columns already written.
            std::swap(g.current, g.above);
        }
        vnce_rect_updated(context, g.x, g.y, g.width, rows);
        *consumed += size_t{rows} * g.rowBytes;
        g.y = static_cast<uint16_t>(g.y + rows);
        g.rowsLeft = static_cast<uint16_t>(g.rowsLeft - rows);
    }
    VOPA_LOG_TRACE(VnceTightLog(), "Gradient filter done");
    g.resume = TightGradientState::kFinished;
    return kVnceFinished;
}

}  // namespace vopa
