/*
 * Wraps a library message buffer so that copies share the same bytes by reference count, and an
 * empty wrapper reads as null data of size 0.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "peer/xrtc/object.h"

namespace xrtc {

// The bytes of one data-channel message.
class DataBuffer : public Object<XRTC_DataBufferOpaque> {
public:
    DataBuffer() = default;
    DataBuffer(XRTC_DataBufferOpaque* handle, bool addRef) : Object(handle, addRef) {}
    static DataBuffer Create(size_t size) { return DataBuffer(XRTC_DataBuffer_Create(size), false); }

    uint8_t* GetData() const { return get() ? XRTC_DataBuffer_GetData(get()) : nullptr; }
    size_t GetSize() const { return get() ? XRTC_DataBuffer_GetSize(get()) : 0; }
    void SetSize(size_t size) {
        if (get()) XRTC_DataBuffer_SetSize(get(), size);
    }
};

}  // namespace xrtc
