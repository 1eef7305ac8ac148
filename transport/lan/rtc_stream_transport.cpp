/*
 * Joins a peer connection's stream to a pair of libevent buffers. Received bytes land in the input
 * buffer, and adding to the output buffer triggers a write to the stream on the runner's thread.
 * What the stream does not take stays in the output buffer until a later write event or addition.
 * Closing happens once, on the runner's thread, and precedes the freeing of the buffers.
 */
#include "transport/lan/rtc_stream_transport.h"

#include <event2/buffer.h>

#include <algorithm>

#include "rtc_base/stream.h"

namespace {

constexpr size_t kReadStep = 65536;

// Keeps a received message's memory alive until libevent lets go of it.
void FreeHeldBuffer(const void* /*data*/, size_t /*length*/, void* holder) {
    delete static_cast<rtc::Buffer*>(holder);
}

evbuffer* NewLockedBuffer() {
    // Given a null lock, libevent allocates one of its own.
    evbuffer* buffer = evbuffer_new();
    evbuffer_enable_locking(buffer, nullptr);
    return buffer;
}

}  // namespace

RtcStreamTransport::RtcStreamTransport(rtc::scoped_refptr<ConnectStreamInterface> stream, vopa::ThreadRunner* runner)
    : input_(NewLockedBuffer()), output_(NewLockedBuffer()), runner_(runner), stream_(std::move(stream)) {
    stream_->SignalEvent.connect(this, &RtcStreamTransport::OnStreamEvent);
    stream_->SignalMessageReceived.connect(this, &RtcStreamTransport::OnStreamData);
    evbuffer_add_cb(output_, &RtcStreamTransport::OnOutputAdded, this);
}

RtcStreamTransport::~RtcStreamTransport() {
    Close();
    stream_ = nullptr;
    // Queued write tasks hold a weak reference to this, so resetting it before the buffers are
    // freed keeps them from running on a dead bridge.
    alive_.reset();
    evbuffer_free(input_);
    evbuffer_free(output_);
}

void RtcStreamTransport::Close() {
    // The exchange lets one caller through, so an explicit Close followed by the destructor closes
    // the stream once.
    if (closed_.exchange(true)) return;
    const auto closeStream = [this] {
        if (!stream_) return;
        stream_->Close();
        stream_ = nullptr;
    };
    if (runner_->IsCurrentThread()) {
        closeStream();
    } else {
        // Waits for the task, because it uses this and the destructor may go on to free
        // everything.
        runner_->RunSync(closeStream);
    }
    disconnect_all();
}

void RtcStreamTransport::OnStreamEvent(rtc::StreamInterface* stream, int events, int error) {
    // The events are bit flags and several may come in one call, so an open is announced before
    // any data moves.
    if (events & rtc::SE_OPEN) opened();
    if (events & rtc::SE_CLOSE) closed(error);
    if (events & rtc::SE_WRITE) WriteOutput(stream);
    if (events & rtc::SE_READ) ReadInput(stream);
}

void RtcStreamTransport::OnStreamData(ConnectStreamInterface* /*stream*/, rtc::Buffer& buffer, bool& handled) {
    // The message is moved to the heap and lent to the buffer, which avoids copying its bytes.
    auto* holder = new rtc::Buffer(std::move(buffer));
    if (evbuffer_add_reference(input_, holder->data(), holder->size(), &FreeHeldBuffer, holder) != 0) {
        delete holder;
        return;
    }
    handled = true;
}

void RtcStreamTransport::OnOutputAdded(evbuffer* /*buffer*/, const evbuffer_cb_info* info, void* self) {
    // libevent also calls back when bytes are drained, as WriteOutput does; just additions need a
    // write.
    if (info->n_added == 0) return;
    auto* bridge = static_cast<RtcStreamTransport*>(self);
    // Any thread may add output; the stream is written on the runner's.
    if (bridge->runner_->IsCurrentThread()) {
        bridge->WriteOutput(bridge->stream_.get());
    } else {
        bridge->runner_->RunAsyncTracked([bridge] { bridge->WriteOutput(bridge->stream_.get()); },
                                         std::weak_ptr<void>(bridge->alive_));
    }
}

void RtcStreamTransport::WriteOutput(rtc::StreamInterface* stream) {
    // A stream may raise its write event inside its own Write: the bytes of
    // that write are not drained yet, and the loop below goes on anyway.
    if (!stream || writing_) return;
    writing_ = true;
    // Held from peek to drain, so that another thread cannot change the buffer in between.
    evbuffer_lock(output_);
    while (evbuffer_get_length(output_) > 0) {
        evbuffer_iovec chunk;
        if (evbuffer_peek(output_, -1, nullptr, &chunk, 1) < 1) break;
        size_t written = 0;
        int error = 0;
        const rtc::StreamResult result = stream->Write(chunk.iov_base, chunk.iov_len, &written, &error);
        // Removes just what was taken: if 400 of 1000 bytes are written, 600 stay at the front for
        // the next round.
        evbuffer_drain(output_, written);
        // A blocked stream ends the loop, and its next write event resumes it.
        if (result != rtc::SR_SUCCESS) break;
    }
    evbuffer_unlock(output_);
    writing_ = false;
}

void RtcStreamTransport::ReadInput(rtc::StreamInterface* stream) {
    if (!stream) return;
    evbuffer_lock(input_);
    // Repeats until the stream has no more to give, so one read event can bring in many steps of
    // data.
    for (;;) {
        evbuffer_iovec chunks[2];
        const int count = evbuffer_reserve_space(input_, kReadStep, chunks, 2);
        if (count < 1) break;
        rtc::StreamResult result = rtc::SR_SUCCESS;
        size_t total = 0;
        int used = 0;
        for (; used < count && result == rtc::SR_SUCCESS; ++used) {
            // The reserved pieces can add up to more than one step. With pieces of 50000 and 40000
            // bytes, the second is capped at 15536.
            const size_t room = std::min(chunks[used].iov_len, kReadStep - total);
            size_t read = 0;
            int error = 0;
            result = stream->Read(chunks[used].iov_base, room, &read, &error);
            // Commit takes this length as the bytes filled, so a blocked read, which leaves it at
            // 0, adds nothing.
            chunks[used].iov_len = read;
            total += read;
        }
        evbuffer_commit_space(input_, chunks, used);
        if (result != rtc::SR_SUCCESS) break;
    }
    evbuffer_unlock(input_);
}
