/*
 * Ties the wrapper to the tunnel stream's events for exactly its own lifetime; the stream must not
 * be null, as the constructor uses it at once.
 */
#include "peer/server/ref_counted_stream_to_disposable_stream_wrapper.h"

#include <utility>

RefCountedStreamToDisposableStreamWrapper::RefCountedStreamToDisposableStreamWrapper(
    rtc::scoped_refptr<ConnectStreamInterface> stream)
    : stream_(std::move(stream)) {
    stream_->SignalEvent.connect(this, &RefCountedStreamToDisposableStreamWrapper::OnStreamEvent);
}

RefCountedStreamToDisposableStreamWrapper::~RefCountedStreamToDisposableStreamWrapper() {
    // Disconnected before closing, so that an event raised by Close can't reach a wrapper that is
    // being destroyed.
    stream_->SignalEvent.disconnect(this);
    stream_->Close();
}
