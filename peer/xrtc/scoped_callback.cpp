#include "peer/xrtc/scoped_callback.h"

namespace xrtc {

ScopedCallback& ScopedCallback::operator=(ScopedCallback&& other) noexcept {
    if (this != &other) {
        End();
        Object<void>::operator=(std::move(other));
        context_ = std::move(other.context_);
        disarm_ = std::move(other.disarm_);
    }
    return *this;
}

void ScopedCallback::End() {
    if (get() && disarm_) disarm_();
    disarm_ = nullptr;
    // Ends the registration (waiting for a call in flight), then the storage.
    Object<void>(TakeHandle(), false);
    context_.reset();
}

}  // namespace xrtc
