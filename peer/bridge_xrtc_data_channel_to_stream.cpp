/*
 * Turns a message-based data channel into a byte stream. Library callbacks are posted to the
 * runner, so the stream's state, receive buffer and send window are touched on one thread and need
 * no lock. Arriving messages are appended to received_ and announced with SE_READ; Read and
 * ConsumeReadData take them from the front. Write cuts data into messages as far as the send
 * window allows, and the library's buffered-amount reports reopen it through SE_WRITE.
 */
#include "peer/bridge_xrtc_data_channel_to_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/logging/log.h"

namespace vopa {

Bridge_XRTCDataChannelToStream::Bridge_XRTCDataChannelToStream(const std::shared_ptr<LogComponent>& parentLog,
                                                               ThreadRunner* runner, xrtc::DataChannel channel)
    : log_(parentLog->CreateChild("dc")), runner_(runner), channel_(std::move(channel)) {
    channel_.OnStateChange([this](int32_t state) { Post([this, state] { OnStateChange(state); }); });
    channel_.OnMessage([this](xrtc::DataBuffer message) {
        Post([this, message = std::move(message)] { OnMessage(message); });
    });
    channel_.OnBufferedAmountChange([this](uint64_t amount) { Post([this, amount] { OnBufferedAmountChange(amount); }); });
    channel_.OnSendAsyncError([this](xrtc::Error error) {
        Post([this, error = std::move(error)] {
            VOPA_LOG_ERROR(log_, "Error when sending to data channel: {}", error.ToString().GetData());
        });
    });
    // Read after the callbacks are set, so no change falls in between; one seen twice is dropped
    // by the comparison in OnStateChange. For an already open channel SE_OPEN fires here, before a
    // user can connect to SignalEvent, so the creator has to check GetState().
    OnStateChange(channel_.GetState());
}

// Dropped by hand because channel_ is declared later and would otherwise be destroyed while the
// tracker still counted as alive.
Bridge_XRTCDataChannelToStream::~Bridge_XRTCDataChannelToStream() { alive_.reset(); }

// Called on library threads: only copies and posts.
void Bridge_XRTCDataChannelToStream::Post(std::function<void()> handler) {
    runner_->RunAsyncTracked(std::move(handler), tracker_);
}

rtc::StreamResult Bridge_XRTCDataChannelToStream::Read(void* buffer, size_t length, size_t* read, int*) {
    if (!channel_ || closeCalled_) {
        VOPA_LOG_ERROR(log_, "Read called on closed dc");
        return rtc::SR_ERROR;
    }
    // Every received byte is delivered before the end of the stream.
    if (unread() == 0) return state_ == rtc::SS_CLOSED ? rtc::SR_EOS : rtc::SR_BLOCK;
    const size_t count = std::min(length, unread());
    std::memcpy(buffer, received_.data() + readOffset_, count);
    ConsumeReadData(count);
    if (read) *read = count;
    return rtc::SR_SUCCESS;
}

rtc::StreamResult Bridge_XRTCDataChannelToStream::Write(const void* data, size_t length, size_t* written,
                                                        int* error) {
    if (!channel_ || closeCalled_) {
        VOPA_LOG_ERROR(log_, "Write called on closed dc");
        return rtc::SR_ERROR;
    }
    size_t count = 0;
    if (written) *written = 0;
    if (error) *error = 0;
    // Nothing can be sent before the channel opens; the open event follows.
    if (state_ == rtc::SS_OPENING) return rtc::SR_BLOCK;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count < length) {
        const size_t chunk = sendWindow_.NextChunk(length - count);
        // The window is full. `written` already holds what earlier rounds sent, and the caller
        // goes on from there after SE_WRITE.
        if (chunk == 0) return rtc::SR_BLOCK;
        VOPA_LOG_DEBUG(log_, "Writing data: {}", chunk);
        xrtc::DataBuffer message = xrtc::DataBuffer::Create(chunk);
        std::memcpy(message.GetData(), bytes + count, chunk);
        message.SetSize(chunk);
        if (const xrtc::Error refused = channel_.SendAsync(message)) {
            // Bytes the channel refused are not reported as written.
            VOPA_LOG_ERROR(log_, "Error when sending to data channel: {}", refused.ToString().GetData());
            return rtc::SR_ERROR;
        }
        // Counted at once, because the library's own report is a posted handler and cannot run
        // during this loop. Without it one large write would pass the limit unnoticed.
        sendWindow_.Queued(chunk);
        count += chunk;
        if (written) *written = count;
    }
    return rtc::SR_SUCCESS;
}

// Leaves state_ alone: SE_CLOSE follows when the library's state change is handled, and carries
// closeError_ as it stands then.
void Bridge_XRTCDataChannelToStream::Close() {
    if (!channel_ || closeCalled_) return;
    closeCalled_ = true;
    channel_.Close();
}

// The pointer looks into received_ and is good only until the next Read, ConsumeReadData or
// arriving message.
const void* Bridge_XRTCDataChannelToStream::GetReadData(size_t* length) {
    *length = unread();
    return *length ? received_.data() + readOffset_ : nullptr;
}

void Bridge_XRTCDataChannelToStream::ConsumeReadData(size_t used) {
    // Clamped, so the offset cannot pass the end. With 100 bytes held, using 40 only moves the
    // offset; using 20 more brings it to 60, past half, and the 40 left move to the front.
    readOffset_ += std::min(used, unread());
    if (readOffset_ == received_.size()) {
        received_.clear();
        readOffset_ = 0;
    } else if (readOffset_ >= received_.size() / 2) {
        // Keeps the unread bytes at the front without moving them on every read.
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(readOffset_));
        readOffset_ = 0;
    }
    VOPA_LOG_DEBUG(log_, "Consumed Read Data: {}, bytes left: {}", used, unread());
}

void Bridge_XRTCDataChannelToStream::OnStateChange(int32_t libraryState) {
    const rtc::StreamState previous = state_;
    // Any state other than connecting and open, closing included, counts as closed.
    state_ = libraryState == XRTC_DATA_CHANNEL_CONNECTING ? rtc::SS_OPENING
             : libraryState == XRTC_DATA_CHANNEL_OPEN     ? rtc::SS_OPEN
                                                          : rtc::SS_CLOSED;
    VOPA_LOG_DEBUG(log_, "State changed: {}", libraryState);
    // Closing and then closed are one close event.
    if (state_ == previous) return;
    if (state_ == rtc::SS_OPEN) SignalEvent(this, rtc::SE_OPEN, 0);
    if (state_ == rtc::SS_CLOSED) SignalEvent(this, rtc::SE_CLOSE, closeError_);
}

void Bridge_XRTCDataChannelToStream::OnMessage(const xrtc::DataBuffer& message) {
    const size_t size = message.GetSize();
    VOPA_LOG_DEBUG(log_, "Incomming data: {}", size);
    if (closeCalled_) return;
    // Subtracting cannot wrap, as unread() never exceeds the bound. With 10 bytes of room a
    // message of 10 is kept and one of 11 closes the stream.
    if (size > kMaxUnreadBytes - unread()) {
        VOPA_LOG_ERROR(log_, "Unread data would exceed {} bytes, closing the data channel", kMaxUnreadBytes);
        CloseFor(kUnreadOverflowError);
        return;
    }
    // An empty message adds nothing to read, so it raises no event.
    if (size == 0) return;
    received_.insert(received_.end(), message.GetData(), message.GetData() + size);
    SignalEvent(this, rtc::SE_READ, 0);
}

void Bridge_XRTCDataChannelToStream::OnBufferedAmountChange(uint64_t amount) {
    VOPA_LOG_DEBUG(log_, "On Buffered amount changed: {}", amount);
    // Raised on each report below the threshold, whether or not a write was blocked.
    if (sendWindow_.Reported(amount)) SignalEvent(this, rtc::SE_WRITE, 0);
}

// Closes from this side and raises the event at once with its own error instead of closeError_.
// Flag and state are set first, so a handler of the event already sees a closed stream; the
// library's later closing reports find state_ unchanged and raise no second event.
void Bridge_XRTCDataChannelToStream::CloseFor(int error) {
    closeCalled_ = true;
    channel_.Close();
    state_ = rtc::SS_CLOSED;
    SignalEvent(this, rtc::SE_CLOSE, error);
}

}  // namespace vopa
