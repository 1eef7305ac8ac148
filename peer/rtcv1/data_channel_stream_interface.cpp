/*
 * Turns a data channel's messages into a byte stream and its state changes into stream events. An
 * incoming message is first offered to SignalMessageReceived; if no listener handles it, its bytes
 * join the read buffer and SE_READ tells the reader to fetch them, through Read or through
 * GetReadData with ConsumeReadData. Message borders are lost there.
 */
#include "peer/rtcv1/data_channel_stream_interface.h"

#include <algorithm>
#include <cstring>

#include "base/logging/log.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace vopa {

// Takes the starting state from the channel, so a channel that is already open raises no SE_OPEN;
// the owner has to look at GetState.
DataChannelStreamInterface::DataChannelStreamInterface(rtc::scoped_refptr<webrtc::DataChannelInterface> channel,
                                                       const std::string& label,
                                                       const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("dc", {{"dcid", label}})),
      channel_(std::move(channel)),
      state_(StreamStateOf(channel_->state())) {
    channel_->RegisterObserver(this);
}

DataChannelStreamInterface::~DataChannelStreamInterface() { channel_->UnregisterObserver(); }

rtc::StreamState DataChannelStreamInterface::StreamStateOf(webrtc::DataChannelInterface::DataState state) {
    switch (state) {
        case webrtc::DataChannelInterface::kConnecting:
            return rtc::SS_OPENING;
        case webrtc::DataChannelInterface::kOpen:
            return rtc::SS_OPEN;
        // Closing counts as closed already, so the later step to kClosed is no change and the
        // close event comes once.
        default:
            return rtc::SS_CLOSED;
    }
}

rtc::StreamResult DataChannelStreamInterface::Read(void* buffer, size_t length, size_t* read, int*) {
    if (readBuffer_.empty()) return rtc::SR_BLOCK;
    const size_t count = std::min(length, readBuffer_.size());
    std::memcpy(buffer, readBuffer_.data(), count);
    ConsumeReadData(count);
    if (read) *read = count;
    return rtc::SR_SUCCESS;
}

// A refused send returns SR_BLOCK with the bytes already sent in written, and the caller goes on
// from there. If the second chunk of 150000 bytes is refused, written is 65536.
rtc::StreamResult DataChannelStreamInterface::Write(const void* data, size_t length, size_t* written, int*) {
    VOPA_LOG_TRACE(log_, "Write: {} bytes", length);
    size_t sent = 0;
    if (written) *written = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (sent < length) {
        const size_t chunk = std::min(length - sent, kChunkSize);
        if (!channel_->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes + sent, chunk), /*binary=*/true))) {
            return rtc::SR_BLOCK;
        }
        sent += chunk;
        if (written) *written = sent;
    }
    return rtc::SR_SUCCESS;
}

// A close from this side carries error 0, so a value set earlier through SetCloseError is dropped.
void DataChannelStreamInterface::Close() {
    closeError_ = 0;
    channel_->Close();
}

const void* DataChannelStreamInterface::GetReadData(size_t* length) {
    *length = readBuffer_.size();
    return readBuffer_.data();
}

void DataChannelStreamInterface::ConsumeReadData(size_t used) {
    readBuffer_.erase(readBuffer_.begin(),
                      readBuffer_.begin() + static_cast<std::ptrdiff_t>(std::min(used, readBuffer_.size())));
}

void DataChannelStreamInterface::OnStateChange() { ChangeState(StreamStateOf(channel_->state())); }

void DataChannelStreamInterface::ChangeState(rtc::StreamState state) {
    if (state == state_) return;
    state_ = state;
    VOPA_LOG_DEBUG(log_, "State changed: {}", static_cast<int>(state));
    if (state == rtc::SS_OPEN) {
        SignalEvent(this, rtc::SE_OPEN, 0);
    } else if (state == rtc::SS_CLOSED) {
        SignalEvent(this, rtc::SE_CLOSE, closeError_);
    }
}

void DataChannelStreamInterface::OnMessage(const webrtc::DataBuffer& buffer) {
    VOPA_LOG_TRACE(log_, "Read: {}", buffer.size());
    if (!SignalMessageReceived.is_empty()) {
        rtc::Buffer message(buffer.data.cdata(), buffer.size());
        bool handled = false;
        SignalMessageReceived(this, message, handled);
        if (handled) return;
    }
    // A buffer of exactly the limit is allowed. The message that would pass it is dropped, while
    // bytes buffered earlier stay readable.
    if (readBuffer_.size() + buffer.size() > kReadBufferLimit) {
        VOPA_LOG_ERROR(log_, "Unread data over {} bytes - closing the channel", kReadBufferLimit);
        channel_->Close();
        // Closes the stream at once, without waiting for the channel; the channel's own later
        // state change then finds nothing new.
        ChangeState(rtc::SS_CLOSED);
        return;
    }
    readBuffer_.insert(readBuffer_.end(), buffer.data.cdata(), buffer.data.cdata() + buffer.size());
    SignalEvent(this, rtc::SE_READ, 0);
}

void DataChannelStreamInterface::OnBufferedAmountChange(uint64_t) {
    VOPA_LOG_TRACE(log_, "OnChannelReady");
    // Waiting bytes are announced again with the write event, so a reader that stopped early is
    // woken once more.
    SignalEvent(this, readBuffer_.empty() ? rtc::SE_WRITE : rtc::SE_READ | rtc::SE_WRITE, 0);
}

}  // namespace vopa
