/*
 * Holds two streams until both are open, then lets a StreamRelay move the bytes. Before the start,
 * stream events lead to TryStart or CloseAll; afterwards only the StreamRelay's closing is heard.
 * Either way Dispose announces the end and posts the deletion, while End does it at once for an
 * owner. `disposed_` ensures that just one of the two happens.
 */
#include "transport/tunnel/tunnel_relay.h"

#include <utility>

#include "base/logging/log.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

// Deletes `object` on the current thread after the event being handled.
template <typename T>
void PostDeletion(std::unique_ptr<T> object) {
    // The empty task owns the object, which goes when the task is destroyed.
    rtc::Thread::Current()->PostTask([object = std::move(object)] {});
}

}  // namespace

TunnelRelay* TunnelRelay::Create(std::shared_ptr<LogComponent> log, std::unique_ptr<rtc::StreamInterface> first,
                                 std::unique_ptr<rtc::StreamInterface> second) {
    auto* relay = new TunnelRelay(std::move(log), std::move(first), std::move(second));
    // Streams that are already open may send no further open event.
    relay->TryStart();
    return relay;
}

TunnelRelay::TunnelRelay(std::shared_ptr<LogComponent> log, std::unique_ptr<rtc::StreamInterface> first,
                         std::unique_ptr<rtc::StreamInterface> second)
    : log_(std::move(log)), first_(std::move(first)), second_(std::move(second)) {
    first_->SignalEvent.connect(this, &TunnelRelay::OnStreamEvent);
    second_->SignalEvent.connect(this, &TunnelRelay::OnStreamEvent);
}

TunnelRelay::~TunnelRelay() = default;

void TunnelRelay::ReplaceSecondStream(std::unique_ptr<rtc::StreamInterface> stream) {
    second_->SignalEvent.disconnect(this);
    // The old stream may be the one whose event is being handled.
    PostDeletion(std::move(second_));
    second_ = std::move(stream);
    second_->SignalEvent.connect(this, &TunnelRelay::OnStreamEvent);
}

void TunnelRelay::End() {
    if (disposed_) return;
    disposed_ = true;
    Unhook();
    // Goes before the streams it borrows are closed.
    relay_.reset();
    first_->Close();
    second_->Close();
    delete this;
}

void TunnelRelay::TryStart() {
    if (first_->GetState() != rtc::SS_OPEN || second_->GetState() != rtc::SS_OPEN) return;
    VOPA_LOG_INFO(log_, "Both streams open, starting circulate");
    // From here on the StreamRelay handles the streams' events.
    Unhook();
    relay_ = std::make_unique<StreamRelay>(log_, first_.get(), second_.get(), kBufferSize);
    relay_->SignalClosed.connect(this, &TunnelRelay::OnStreamRelayClosed);
    // Bytes that arrived before the start move now.
    relay_->Start();
}

void TunnelRelay::OnStreamEvent(rtc::StreamInterface* stream, int events, int error) {
    if (events & rtc::SE_OPEN) TryStart();
    if (!(events & rtc::SE_CLOSE)) return;
    VOPA_LOG_ERROR(log_, "Got close: error={}", error);
    if (stream == second_.get() && !started()) {
        SignalClosed(this, error);
        // A listener replaced the stream. The old one's deletion is only posted, so the new one
        // cannot share its address.
        if (second_.get() != stream) {
            VOPA_LOG_ERROR(log_, "Retrying half open stream");
            ++retryCount_;
            return;
        }
    }
    CloseAll(stream);
}

void TunnelRelay::CloseAll(rtc::StreamInterface* closed) {
    // Unhooked first, so closing the other stream does not lead back here.
    Unhook();
    (closed == first_.get() ? second_ : first_)->Close();
    Dispose();
}

void TunnelRelay::OnStreamRelayClosed(StreamRelay*, int) {
    VOPA_LOG_INFO(log_, "Cleaning up");
    Dispose();
}

void TunnelRelay::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    SignalEnded(this);
    // Posted because a stream or the StreamRelay is still calling into this object.
    PostDeletion(std::unique_ptr<TunnelRelay>(this));
}

void TunnelRelay::Unhook() {
    first_->SignalEvent.disconnect(this);
    second_->SignalEvent.disconnect(this);
}

}  // namespace vopa
