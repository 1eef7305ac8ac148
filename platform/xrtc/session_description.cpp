/*
 * Moves session descriptions between libwebrtc and the C interface, as a type plus its SDP text.
 * Results of creating or setting a description reach the program through an observer, which is
 * completed with an error, with a description, or with neither when a set succeeded. Descriptions
 * made by the program are parsed before a handle is given out.
 */
#include "platform/xrtc/session_description.h"

#include <optional>

#include "absl/types/optional.h"

namespace vopa::platform::xrtc {
namespace {

// Listing the values keeps an unknown number from being cast into the enumeration.
std::optional<webrtc::SdpType> SdpType(int32_t value) {
    switch (value) {
        case XRTC_SDP_OFFER: return webrtc::SdpType::kOffer;
        case XRTC_SDP_PRANSWER: return webrtc::SdpType::kPrAnswer;
        case XRTC_SDP_ANSWER: return webrtc::SdpType::kAnswer;
        case XRTC_SDP_ROLLBACK: return webrtc::SdpType::kRollback;
        default: return std::nullopt;
    }
}

}  // namespace

void CreateDescriptionCompletion::OnSuccess(webrtc::SessionDescriptionInterface* created) {
    // The callback receives ownership of the raw pointer, so it is wrapped at once and freed on
    // return.
    const std::unique_ptr<webrtc::SessionDescriptionInterface> owned(created);
    std::string text;
    owned->ToString(&text);
    auto description = Make<XRTC_SessionDescriptionOpaque>(owned->GetType(), std::move(text));
    // The observer is passed a plain pointer, and the reference held here ends with this function.
    // The failure path does the same.
    observer_->Complete(nullptr, description.get());
}

void CreateDescriptionCompletion::OnFailure(webrtc::RTCError error) {
    auto failure = Make<XRTC_ErrorOpaque>(error.message());
    observer_->Complete(failure.get(), nullptr);
}

void CompleteSetDescription(XRTC_SessionDescriptionObserverOpaque& observer, const webrtc::RTCError& error) {
    if (error.ok()) {
        observer.Complete(nullptr, nullptr);
        return;
    }
    auto failure = Make<XRTC_ErrorOpaque>(error.message());
    observer.Complete(failure.get(), nullptr);
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;
using vopa::platform::xrtc::MakeString;

extern "C" {

bool XRTC_SessionDescription_Create(int32_t type, const char* sdp, XRTC_SessionDescriptionOpaque** description,
                                    XRTC_StringOpaque** message) {
    const auto refuse = [message](const std::string& reason) {
        if (message) *message = HandOver(MakeString(reason));
        return false;
    };
    // Both results are cleared before any check, so a refusal leaves no stale pointer behind.
    if (description) *description = nullptr;
    if (message) *message = nullptr;
    const auto sdpType = vopa::platform::xrtc::SdpType(type);
    if (!sdpType) return refuse("unknown description type");
    if (!sdp) return refuse("no description text");
    if (!description) return refuse("no place for the description");
    webrtc::SdpParseError parseError;
    // Parsing serves only as a check. The parsed object is dropped and the handle keeps the
    // caller's original text.
    if (!webrtc::CreateSessionDescription(*sdpType, sdp, &parseError)) {
        // The failing line may hold the ICE password: only the reason is kept.
        return refuse("description does not parse: " + parseError.description);
    }
    *description = HandOver(Make<XRTC_SessionDescriptionOpaque>(*sdpType, sdp));
    return true;
}

XRTC_StringOpaque* XRTC_SessionDescription_GetSDP(XRTC_SessionDescriptionOpaque* description) {
    // Returned without a reference for the caller: the string belongs to the description and is
    // valid while that holds it.
    return description ? description->sdp.get() : nullptr;
}

int32_t XRTC_SessionDescription_GetType(XRTC_SessionDescriptionOpaque* description) {
    // -1 marks a null handle, as it marks unknown text in XRTC_SDPType_FromString.
    return description ? static_cast<int32_t>(description->type) : -1;
}

XRTC_StringOpaque* XRTC_SDPType_ToString(int32_t type) {
    const auto sdpType = vopa::platform::xrtc::SdpType(type);
    return sdpType ? HandOver(MakeString(webrtc::SdpTypeToString(*sdpType))) : nullptr;
}

int32_t XRTC_SDPType_FromString(const char* text) {
    if (!text) return -1;
    const absl::optional<webrtc::SdpType> type = webrtc::SdpTypeFromString(text);
    return type ? static_cast<int32_t>(*type) : -1;
}

XRTC_SessionDescriptionObserverOpaque* XRTC_SessionDescriptionObserver_Create(void) {
    return HandOver(Make<XRTC_SessionDescriptionObserverOpaque>());
}

void* XRTC_AddCallback_SessionDescriptionObserver_OnComplete(XRTC_SessionDescriptionObserverOpaque* observer,
                                                             void* context,
                                                             XRTC_SessionDescriptionObserver_OnComplete_Fn function) {
    // Without a function nothing is registered, so a registration already in the slot stays in
    // place.
    return observer && function ? observer->onComplete.Register(context, function) : nullptr;
}

}
