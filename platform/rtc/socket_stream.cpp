/*
 * Presents a non-blocking socket as a stream. Reads, writes and state queries go straight to the
 * socket, while its signals become stream events through Emit, which posts them instead of raising
 * them on the spot. Failed sorts an unsuccessful call into a block, to be retried after a later
 * event, or a real error.
 */
#include "platform/rtc/socket_stream.h"

#include <utility>

#include "rtc_base/thread.h"

namespace vopa::platform {

SocketStream::SocketStream(std::unique_ptr<rtc::Socket> socket) : socket_(std::move(socket)) {
    socket_->SignalConnectEvent.connect(this, &SocketStream::OnConnect);
    socket_->SignalReadEvent.connect(this, &SocketStream::OnRead);
    socket_->SignalWriteEvent.connect(this, &SocketStream::OnWrite);
    socket_->SignalCloseEvent.connect(this, &SocketStream::OnClose);
}

SocketStream::~SocketStream() = default;

void SocketStream::Emit(int events, int error) {
    // The signal handlers call this on the thread that serves the socket, so the event is queued
    // there. The flag makes the task do nothing once the stream is destroyed, so the captured
    // `this` is not used after that.
    rtc::Thread::Current()->PostTask(
        webrtc::SafeTask(safety_.flag(), [this, events, error] { SignalEvent(this, events, error); }));
}

rtc::StreamState SocketStream::GetState() const {
    switch (socket_->GetState()) {
        case rtc::Socket::CS_CONNECTED:
            return rtc::SS_OPEN;
        case rtc::Socket::CS_CONNECTING:
            return rtc::SS_OPENING;
        case rtc::Socket::CS_CLOSED:
            break;
    }
    return rtc::SS_CLOSED;
}

rtc::StreamResult SocketStream::Read(void* buffer, size_t length, size_t* read, int* error) {
    const int result = socket_->Recv(buffer, length, nullptr);
    if (result < 0) return Failed(error);
    // The socket reports the peer's end as a close event, not here.
    if (result == 0 && length != 0) return rtc::SR_EOS;
    // A zero-length read that yields 0 ends here as a success, not as the end of the stream.
    if (read) *read = static_cast<size_t>(result);
    return rtc::SR_SUCCESS;
}

rtc::StreamResult SocketStream::Write(const void* data, size_t length, size_t* written, int* error) {
    const int result = socket_->Send(data, length);
    if (result < 0) return Failed(error);
    if (written) *written = static_cast<size_t>(result);
    return rtc::SR_SUCCESS;
}

void SocketStream::Close() { socket_->Close(); }

rtc::StreamResult SocketStream::Failed(int* error) const {
    if (socket_->IsBlocking()) return rtc::SR_BLOCK;
    if (error) *error = socket_->GetError();
    return rtc::SR_ERROR;
}

}  // namespace vopa::platform
