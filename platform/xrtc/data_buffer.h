#pragma once

#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/copy_on_write_buffer.h"

// One message's bytes; a sent buffer shares them with the library.
struct XRTC_DataBufferOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_DataBufferOpaque(rtc::CopyOnWriteBuffer contents) : bytes(std::move(contents)) {}
    rtc::CopyOnWriteBuffer bytes;
};
