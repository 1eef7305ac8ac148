#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/logging/log_component.h"
#include "base/task/thread_runner.h"
#include "peer/connect_stream_interface.h"
#include "peer/data_channel_send_window.h"
#include "peer/xrtc/data_channel.h"

namespace vopa {

// An xrtc data channel as a byte stream. Library events are posted to the
// runner given at construction; the stream is used and destroyed on that
// runner's thread only. Made as an rtc::RefCountedObject.
class Bridge_XRTCDataChannelToStream : public ConnectStreamInterface {
public:
    // Received bytes kept unread beyond this close the stream.
    static constexpr size_t kMaxUnreadBytes = 64u << 20;
    // The error value of the close event that an overfull receive buffer causes.
    static constexpr int kUnreadOverflowError = 105;  // ENOBUFS

    Bridge_XRTCDataChannelToStream(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                                   xrtc::DataChannel channel);
    ~Bridge_XRTCDataChannelToStream() override;

    rtc::StreamState GetState() const override { return state_; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;
    // The error that the close event carries; the connection sets its close
    // reason before closing the channel, so the stream's user learns why.
    void SetCloseError(int error) { closeError_ = error; }
    const void* GetReadData(size_t* length) override;
    void ConsumeReadData(size_t used) override;

private:
    void Post(std::function<void()> handler);
    void OnStateChange(int32_t libraryState);
    void OnMessage(const xrtc::DataBuffer& message);
    void OnBufferedAmountChange(uint64_t amount);
    void CloseFor(int error);
    size_t unread() const { return received_.size() - readOffset_; }

    const std::shared_ptr<LogComponent> log_;
    ThreadRunner* const runner_;
    // Posted handlers run only while this lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    const std::weak_ptr<bool> tracker_ = alive_;
    rtc::StreamState state_ = rtc::SS_OPENING;
    bool closeCalled_ = false;
    int closeError_ = 0;
    DataChannelSendWindow sendWindow_;
    // Unread bytes start at readOffset_.
    std::vector<uint8_t> received_;
    size_t readOffset_ = 0;
    xrtc::DataChannel channel_;
};

}  // namespace vopa
