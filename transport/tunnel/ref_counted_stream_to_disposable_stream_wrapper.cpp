/*
 * Ties a shared tunnel stream to a single owner by forwarding its events while the wrapper lives.
 */
#include "transport/tunnel/ref_counted_stream_to_disposable_stream_wrapper.h"

#include <utility>

namespace vopa {

RefCountedStreamToDisposableStreamWrapper::RefCountedStreamToDisposableStreamWrapper(
    rtc::scoped_refptr<ConnectStreamInterface> stream)
    : stream_(std::move(stream)) {
    stream_->SignalEvent.connect(this, &RefCountedStreamToDisposableStreamWrapper::OnEvent);
}

RefCountedStreamToDisposableStreamWrapper::~RefCountedStreamToDisposableStreamWrapper() {
    // Unhooked first, so closing cannot send events into a half-destroyed wrapper.
    stream_->SignalEvent.disconnect(this);
    stream_->Close();
}

}  // namespace vopa
