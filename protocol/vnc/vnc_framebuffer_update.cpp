/*
 * Reads a framebuffer update in steps chosen by subState: the message header, then a header and a
 * payload for each rectangle. The header step moves the connection into kVncInFramebufferUpdate,
 * which routes later input back here, while vnc_framebuffer_update_done returns it to
 * kVncConnected. Rectangle decoding is left to the dispatch functions, selected by framebuffer
 * format, input format and encoding.
 */
#include "protocol/vnc/vnc_framebuffer_update.h"

#include <cmath>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_wire.h"
#include "protocol/vnc/vnce_dispatch.h"

namespace vopa {
namespace {

int32_t MessageHeader(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    VOPA_LOG_TRACE(VncCoreLog(), "FB Update: Start");
    if (count < 4) {
        VOPA_LOG_TRACE(VncCoreLog(), "Waiting for {} bytes", 4);
        // Nothing is consumed, so the same bytes are presented again once more have arrived.
        return 0;
    }
    *consumed = 4;
    VncUpdateState& update = context->update;
    update.rectanglesLeft = vnc_wire::ReadU16(bytes + 2);
    VOPA_LOG_TRACE(VncCoreLog(), "Framebuffer update: {} rects", update.rectanglesLeft);
    // An update with no rectangles leaves the state and subState as they are, so the next bytes
    // are read as a new message.
    if (update.rectanglesLeft > 0) {
        update.subState = 1;
        context->state = kVncInFramebufferUpdate;
    }
    // Asking for the next update before decoding this one keeps the server busy meanwhile.
    return vnc_send_fbupdate_request(context, true) < 0 ? -1 : 1;
}

}  // namespace

int32_t vnc_process_framebuffer_update(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed) {
    *consumed = 0;
    VncUpdateState& update = context->update;
    if (update.subState == 0) return MessageHeader(context, bytes, count, consumed);
    if (update.subState == 1) {
        return vnce_update_rect_dispatch(context->framebufferFormat, context->inputFormat, update.encoding, context,
                                         bytes, count, consumed);
    }
    // The payload step looks up its table entry first, so that an unsupported combination of
    // formats and encoding is logged with the rectangle's geometry and ends in failure. The
    // dispatch then uses the formats and encoding stored in that entry.
    const auto slot =
        vnce_update_rect_dispatch_table_index(context->framebufferFormat, context->inputFormat, update.encoding);
    const vnce_dispatch_entry* entry = slot ? vnce_dispatch_table_entry(*slot) : nullptr;
    if (entry == nullptr) {
        VOPA_LOG_ERROR(VncCoreLog(),
                       "vnce_update_rect_dispatch_table_index failed: df:{}, if:{}, enc:{} (x:{},y:{},w:{},h:{})",
                       context->framebufferFormat, context->inputFormat, update.encoding, update.x, update.y,
                       update.width, update.height);
        VOPA_LOG_ERROR(VncCoreLog(), "vnce_update_rect_dispatch failed");
        return -1;
    }
    const int32_t result = vnce_update_rect_dispatch(entry->framebufferFormat, entry->inputFormat, entry->encoding,
                                                     context, bytes, count, consumed);
    if (result < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnce_update_rect_dispatch failed");
        return -1;
    }
    return 1;
}

int32_t vnc_framebuffer_update_done(VncContext* context) {
    bool incremental = true;
    VncPendingResize& resize = context->pendingResize;
    if (resize.pending) {
        VOPA_LOG_DEBUG(VncCoreLog(), "Desktop Resize: Resizing desktop post update");
        // Cleared before the framebuffer is set up, so one resize is applied once even if the
        // setup fails.
        resize.pending = false;
        context->width = resize.width;
        context->height = resize.height;
        context->scale = resize.scale;
        // Rounding up keeps a partly covered last pixel: 1001 pixels at scale 0.5 give 501.
        const auto width = static_cast<int32_t>(std::ceil(context->width * context->scale));
        const auto height = static_cast<int32_t>(std::ceil(context->height * context->scale));
        if (vnc_request_drv_framebuffer_init(context, width, height, context->framebufferFormat, false) < 0) {
            return -1;
        }
        // After a resize the whole picture is requested, because an incremental update would send
        // only changes to contents the new framebuffer does not hold.
        incremental = false;
    }
    const int32_t request = vnc_send_fbupdate_request(context, incremental);
    // Both states are reset before the request's result is checked, so the update counts as
    // finished even when sending failed.
    context->update.subState = 0;
    context->state = kVncConnected;
    if (request < 0) return request;
    // A queued format change waits until here so that it cannot fall between two rectangles of the
    // same update.
    return vnc_apply_queued_pixel_format(context);
}

}  // namespace vopa
