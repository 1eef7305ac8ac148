#pragma once

#include <functional>

#include "peer/xrtc/error.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/session_description.h"

namespace xrtc {

// Reports the completion of one description operation. It must outlive that
// completion to hear it.
class SessionDescriptionObserver : public Object<XRTC_SessionDescriptionObserverOpaque> {
public:
    using Completion = std::function<void(Error, SessionDescription)>;

    // The library keeps the reference it returns until the completion.
    static SessionDescriptionObserver Create() {
        return SessionDescriptionObserver(XRTC_SessionDescriptionObserver_Create(), true);
    }
    SessionDescriptionObserver(XRTC_SessionDescriptionObserverOpaque* handle, bool addRef) : Object(handle, addRef) {}
    SessionDescriptionObserver(SessionDescriptionObserver&&) noexcept = default;
    SessionDescriptionObserver& operator=(SessionDescriptionObserver&&) = delete;

    void OnComplete(Completion completion);

private:
    ScopedCallback onComplete_;
};

}  // namespace xrtc
