#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// Encodings the rectangle decoders know.
enum VncEncoding : int32_t {
    kVncEncodingRaw = 0,
    kVncEncodingCopyRect = 1,
    kVncEncodingRre = 2,
    kVncEncodingHextile = 5,
    kVncEncodingZlib = 6,
    kVncEncodingTight = 7,
    kVncEncodingZlibHex = 8,
    kVncEncodingZrle = 16,
    kVncEncodingLastRect = -224,
    kVncEncodingDesktopSize = -223,
    kVncEncodingCursor = -239,
    kVncEncodingAppleBlackWhite = 1000,
    kVncEncodingAppleGrey = 1001,
    kVncEncodingApple1011 = 1011,
    kVncEncodingAppleEmpty = 1100,
    kVncEncodingAppleDisplayInfo = 1101,
};

// One slot of the dispatch table: the framebuffer format, input format and
// encoding it was filled for.
struct vnce_dispatch_entry {
    int32_t framebufferFormat = 0;
    int32_t inputFormat = 0;
    int32_t encoding = 0;
};

inline constexpr size_t kVnceDispatchSlots = 180;

// The slot F x 90 + I x 15 + E of a framebuffer format, input format and
// encoding; none when any of them is not in its column.
std::optional<size_t> vnce_update_rect_dispatch_table_index(int32_t framebufferFormat, int32_t inputFormat,
                                                            int32_t encoding);
// Fills the table; once per process, later calls do nothing.
void vnce_init_dispatch_table();
// The entry of a slot, or null when it is empty.
const vnce_dispatch_entry* vnce_dispatch_table_entry(size_t slot);

// One step of the current rectangle: its header (update sub-state 1) or its
// payload (sub-state 2). Negative on failure, 0 while a header is
// incomplete, 1 otherwise.
int32_t vnce_update_rect_dispatch(int32_t framebufferFormat, int32_t inputFormat, int32_t encoding,
                                  VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed);

}  // namespace vopa
