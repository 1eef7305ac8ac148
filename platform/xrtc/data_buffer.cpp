/*
 * Gives C callers a resizable byte buffer whose bytes start out zeroed, both at creation and on
 * growth.
 */
#include "platform/xrtc/data_buffer.h"

#include <cstring>

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_DataBufferOpaque* XRTC_DataBuffer_Create(size_t size) {
    rtc::CopyOnWriteBuffer bytes(size);
    if (size > 0) std::memset(bytes.MutableData(), 0, size);
    return HandOver(Make<XRTC_DataBufferOpaque>(std::move(bytes)));
}

uint8_t* XRTC_DataBuffer_GetData(XRTC_DataBufferOpaque* buffer) {
    // MutableData first detaches storage shared with a queued send, so writes through this pointer
    // leave the sent bytes alone.
    return buffer && buffer->bytes.size() > 0 ? buffer->bytes.MutableData() : nullptr;
}

size_t XRTC_DataBuffer_GetSize(XRTC_DataBufferOpaque* buffer) { return buffer ? buffer->bytes.size() : 0; }

void XRTC_DataBuffer_SetSize(XRTC_DataBufferOpaque* buffer, size_t size) {
    if (!buffer) return;
    const size_t old = buffer->bytes.size();
    buffer->bytes.SetSize(size);
    // Growing from 3 to 8 clears bytes 3 to 7; shrinking clears nothing.
    if (size > old) std::memset(buffer->bytes.MutableData() + old, 0, size - old);
}

}
