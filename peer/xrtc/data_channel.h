#pragma once

#include <cstdint>
#include <functional>

#include "peer/xrtc/data_buffer.h"
#include "peer/xrtc/error.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// A data channel and its four events. Moving carries the handle and the
// registrations; the source is left empty. Neither copied nor assigned:
// events belong to one owner, and a registration must end before the
// handle it was made on is released.
class DataChannel : public Object<XRTC_DataChannelOpaque> {
public:
    DataChannel() = default;
    DataChannel(XRTC_DataChannelOpaque* handle, bool addRef) : Object(handle, addRef) {}
    DataChannel(DataChannel&&) noexcept = default;
    DataChannel& operator=(DataChannel&&) = delete;

    static void DataChannelInit_SetDefaults(XRTC_DataChannelInit& init) {
        XRTC_DataChannel_DataChannelInit_SetDefaults(&init);
    }

    int32_t GetState() const { return get() ? XRTC_DataChannel_GetState(get()) : XRTC_DATA_CHANNEL_CLOSED; }
    String GetLabel() const;
    Error SendAsync(const DataBuffer& buffer);
    Error Close();

    void OnMessage(std::function<void(DataBuffer)> function);
    void OnStateChange(std::function<void(int32_t)> function);
    void OnBufferedAmountChange(std::function<void(uint64_t)> function);
    void OnSendAsyncError(std::function<void(Error)> function);

private:
    ScopedCallback onMessage_;
    ScopedCallback onStateChange_;
    ScopedCallback onBufferedAmountChange_;
    ScopedCallback onSendAsyncError_;
};

}  // namespace xrtc
