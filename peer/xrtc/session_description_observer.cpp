/*
 * Connects a completion function to the library's observer event through a ScopedCallback.
 */
#include "peer/xrtc/session_description_observer.h"

#include <utility>

namespace xrtc {

void SessionDescriptionObserver::OnComplete(Completion completion) {
    onComplete_.Register(
        get(), &XRTC_AddCallback_SessionDescriptionObserver_OnComplete, true,
        std::function<void(XRTC_ErrorOpaque*, XRTC_SessionDescriptionOpaque*)>(
            [completion = std::move(completion)](XRTC_ErrorOpaque* error, XRTC_SessionDescriptionOpaque* description) {
                // Both handles are borrowed from the caller; adding references lets the completion
                // keep them after it returns.
                completion(Error(error, true), SessionDescription(description, true));
            }));
}

}  // namespace xrtc
