#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "peer/connect_stream_interface.h"

namespace vopa {

class LogComponent;

// One data channel of an rtcv1 connection as a byte stream. A message that
// no SignalMessageReceived listener takes is appended to the read buffer;
// writes leave as messages of at most kChunkSize bytes. Everything runs on
// the connection's thread, where the library calls the observer.
class DataChannelStreamInterface : public ConnectStreamInterface, public webrtc::DataChannelObserver {
public:
    static constexpr size_t kChunkSize = 65536;
    // Unread bytes beyond this close the stream: the peer sends faster than
    // anyone reads.
    static constexpr size_t kReadBufferLimit = 64 * 1024 * 1024;

    DataChannelStreamInterface(rtc::scoped_refptr<webrtc::DataChannelInterface> channel, const std::string& label,
                               const std::shared_ptr<LogComponent>& parentLog);
    ~DataChannelStreamInterface() override;

    // The error that the close event carries; the connection sets its close
    // reason before closing the channel.
    void SetCloseError(int32_t error) { closeError_ = error; }
    webrtc::DataChannelInterface& channel() const { return *channel_; }

    // rtc::StreamInterface
    rtc::StreamState GetState() const override { return state_; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;

    // ConnectStreamInterface
    const void* GetReadData(size_t* length) override;
    void ConsumeReadData(size_t used) override;

    // webrtc::DataChannelObserver
    void OnStateChange() override;
    void OnMessage(const webrtc::DataBuffer& buffer) override;
    void OnBufferedAmountChange(uint64_t sentDataSize) override;

private:
    static rtc::StreamState StreamStateOf(webrtc::DataChannelInterface::DataState state);
    void ChangeState(rtc::StreamState state);

    const std::shared_ptr<LogComponent> log_;
    const rtc::scoped_refptr<webrtc::DataChannelInterface> channel_;
    std::vector<uint8_t> readBuffer_;
    rtc::StreamState state_;
    int32_t closeError_ = 0;
};

}  // namespace vopa
