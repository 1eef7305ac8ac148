#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "api/jsep.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"

// An offer, answer or other description, kept as its text.
struct XRTC_SessionDescriptionOpaque final : vopa::platform::xrtc::Object {
    XRTC_SessionDescriptionOpaque(webrtc::SdpType type, std::string text)
        : type(type), sdp(vopa::platform::xrtc::MakeString(std::move(text))) {}

    // A fresh libwebrtc description of the same text.
    std::unique_ptr<webrtc::SessionDescriptionInterface> Parse() const {
        return webrtc::CreateSessionDescription(type, sdp->text);
    }

    const webrtc::SdpType type;
    const rtc::scoped_refptr<XRTC_StringOpaque> sdp;
};

struct XRTC_SessionDescriptionObserverOpaque final : vopa::platform::xrtc::Object {
    // Reports one completion; the first drops the library's reference.
    void Complete(XRTC_ErrorOpaque* error, XRTC_SessionDescriptionOpaque* description) {
        onComplete.Invoke(error, description);
        DropLibraryReference();
    }
    // For an operation that refuses the observer at once: nothing will complete.
    void DropLibraryReference() {
        if (libraryReference_.exchange(false)) Release();
    }

    vopa::platform::xrtc::CallbackSlot<XRTC_ErrorOpaque*, XRTC_SessionDescriptionOpaque*> onComplete{true};

private:
    std::atomic<bool> libraryReference_{true};
};

namespace vopa::platform::xrtc {

// libwebrtc's completions of one operation, handed to an observer of ours.
class CreateDescriptionCompletion : public webrtc::CreateSessionDescriptionObserver {
public:
    explicit CreateDescriptionCompletion(rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer)
        : observer_(std::move(observer)) {}
    void OnSuccess(webrtc::SessionDescriptionInterface* created) override;
    void OnFailure(webrtc::RTCError error) override;

private:
    const rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer_;
};

// Reports the outcome of applying a description.
void CompleteSetDescription(XRTC_SessionDescriptionObserverOpaque& observer, const webrtc::RTCError& error);

class LocalDescriptionCompletion : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit LocalDescriptionCompletion(rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer)
        : observer_(std::move(observer)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { CompleteSetDescription(*observer_, error); }

private:
    const rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer_;
};

class RemoteDescriptionCompletion : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit RemoteDescriptionCompletion(rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer)
        : observer_(std::move(observer)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { CompleteSetDescription(*observer_, error); }

private:
    const rtc::scoped_refptr<XRTC_SessionDescriptionObserverOpaque> observer_;
};

}  // namespace vopa::platform::xrtc
