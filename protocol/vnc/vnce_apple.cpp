/*
 * Decodes the Apple rectangle types. The two picture decoders only choose a zlib stream and an
 * indexed pixel format, then hand the payload to the shared zlib-and-raw-rows path. The display
 * list is parsed here: it waits until the whole list has arrived, fills the context's display info
 * and then has it applied.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_wire.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"

namespace vopa {
namespace {

// Two sizes, four bytes that are only logged, and the display count at offset 8.
constexpr size_t kDisplayInfoHeader = 10;
// Four id bytes, width, height, and twenty bytes that are only logged.
constexpr size_t kDisplayRecord = 28;

}  // namespace

int32_t vnce_apple_bw(int32_t framebufferFormat, int32_t /*inputFormat*/, VncContext* context, const uint8_t* bytes,
                      size_t count, size_t* consumed) {
    // The colours come from the palette override that the rectangle-header step set on the raw
    // decoder. The input format plays no part, because these rows have a fixed depth.
    return vnce_zlib_raw_payload(&context->decoders.apple1000, framebufferFormat, kVnc1BitIndexed, context, bytes,
                                 count, consumed, "apple 1000");
}

int32_t vnce_apple_grey(int32_t framebufferFormat, int32_t /*inputFormat*/, VncContext* context,
                        const uint8_t* bytes, size_t count, size_t* consumed) {
    return vnce_zlib_raw_payload(&context->decoders.apple1001, framebufferFormat, kVnc4BitIndexed, context, bytes,
                                 count, consumed, "apple 1001");
}

int32_t vnce_apple_display_info(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    VOPA_LOG_DEBUG(VnceAppleLog(), "Apple display info");
    if (count < kDisplayInfoHeader) return kVnceMore;
    const uint32_t displays = vnc_wire::ReadU16(bytes + 8);
    // The total covers every display announced, not just those kept: 20 displays make 10 + 28 * 20
    // = 570 bytes. Consuming less would leave the rest to be read as the next rectangle header.
    const size_t total = kDisplayInfoHeader + kDisplayRecord * displays;
    if (count < total) return kVnceMore;

    VncAppleDisplayInfo& info = context->displayInfo;
    info.totalWidth = vnc_wire::ReadU16(bytes);
    info.totalHeight = vnc_wire::ReadU16(bytes + 2);
    // Clamped to the size of the fixed array, which bounds the loop below.
    info.displayCount = std::min<uint32_t>(displays, kVncMaxAppleDisplays);
    VOPA_LOG_DEBUG(VnceAppleLog(), "Got monitor info:");
    VOPA_LOG_DEBUG(VnceAppleLog(), "    Num Monitors: {}", displays);
    VOPA_LOG_DEBUG(VnceAppleLog(), "     Total Width: {}", info.totalWidth);
    VOPA_LOG_DEBUG(VnceAppleLog(), "    Total Height: {}", info.totalHeight);
    VOPA_LOG_DEBUG(VnceAppleLog(), "         Unknown: {}", vnc_wire::ReadU32(bytes + 4));
    for (uint32_t i = 0; i < info.displayCount; ++i) {
        const uint8_t* record = bytes + kDisplayInfoHeader + kDisplayRecord * i;
        VncAppleDisplay& display = info.displays[i];
        std::copy(record, record + 4, display.id);
        display.width = vnc_wire::ReadU16(record + 4);
        display.height = vnc_wire::ReadU16(record + 6);
        VOPA_LOG_INFO(VnceAppleLog(), "Monitor#: {}", i);
        VOPA_LOG_INFO(VnceAppleLog(), "       Id: 0x{:x}", vnc_wire::ReadU32(record));
        VOPA_LOG_INFO(VnceAppleLog(), "    Width: {}", display.width);
        VOPA_LOG_INFO(VnceAppleLog(), "   Height: {}", display.height);
        VOPA_LOG_DEBUG(VnceAppleLog(), "  Unknown: {:x} {:x} {:x} {:x} {:x}", vnc_wire::ReadU32(record + 8),
                       vnc_wire::ReadU32(record + 12), vnc_wire::ReadU32(record + 16), vnc_wire::ReadU32(record + 20),
                       vnc_wire::ReadU32(record + 24));
    }
    *consumed = total;
    // Runs last, since it works from the display info filled in above.
    vnc_apply_display_info(context);
    return kVnceFinished;
}

}  // namespace vopa
