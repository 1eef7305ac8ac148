/*
 * Wraps the library's RTP sender, receiver and transceiver handles in owning C++ objects. A
 * transceiver hands out its sender and receiver, and those hand out their tracks, each as a new
 * wrapper around the handle the library returns. The methods test the handle first: an empty
 * wrapper makes no library call and returns a default-constructed result.
 */
#pragma once

#include <memory>

#include "peer/xrtc/error.h"
#include "peer/xrtc/media_stream_track.h"
#include "peer/xrtc/object.h"

namespace xrtc {

class RtpSender : public Object<XRTC_RtpSenderOpaque> {
public:
    RtpSender() = default;
    RtpSender(XRTC_RtpSenderOpaque* handle, bool addRef) : Object(handle, addRef) {}

    // By value in the library; kept on the heap here, it is 148 KB.
    std::unique_ptr<XRTC_RtpParameters> GetParameters() const {
        // An empty sender still yields a record, value-initialised, so the result can be
        // dereferenced without a null test.
        return get() ? std::make_unique<XRTC_RtpParameters>(XRTC_RtpSender_GetParameters(get()))
                     : std::make_unique<XRTC_RtpParameters>();
    }
    // Takes the whole record, so to change one field start from GetParameters, edit the result and
    // pass it back.
    Error SetParameters(const XRTC_RtpParameters& parameters) {
        return get() ? Error(XRTC_RtpSender_SetParameters(get(), &parameters), false) : Error();
    }
    MediaStreamTrack GetTrack() const {
        return get() ? MediaStreamTrack(XRTC_RtpSender_GetTrack(get()), false) : MediaStreamTrack();
    }
    Error SetDegredationPreference(int32_t preference) {
        return get() ? Error(XRTC_RtpSender_SetDegredationPreference(get(), preference), false) : Error();
    }
    Error SetVopaVideoEncoderSelector(XRTC_VopaVideoEncoderSelectorOpaque* selector) {
        // The selector goes through as a raw handle; no reference to it is taken here.
        return get() ? Error(XRTC_RtpSender_SetVopaVideoEncoderSelector(get(), selector), false) : Error();
    }
};

class RtpReceiver : public Object<XRTC_RtpReceiverOpaque> {
public:
    RtpReceiver() = default;
    RtpReceiver(XRTC_RtpReceiverOpaque* handle, bool addRef) : Object(handle, addRef) {}

    MediaStreamTrack GetTrack() const {
        return get() ? MediaStreamTrack(XRTC_RtpReceiver_GetTrack(get()), false) : MediaStreamTrack();
    }
    Error SetJitterBufferMinimumDelay(double seconds) {
        return get() ? Error(XRTC_RtpReceiver_SetJitterBufferMinimumDelay(get(), seconds), false) : Error();
    }
};

class RtpTransceiver : public Object<XRTC_RtpTransceiverOpaque> {
public:
    RtpTransceiver() = default;
    RtpTransceiver(XRTC_RtpTransceiverOpaque* handle, bool addRef) : Object(handle, addRef) {}

    RtpSender GetSender() const {
        // Passing false makes the wrapper take over the returned reference instead of adding one.
        return get() ? RtpSender(XRTC_RtpTransceiver_GetSender(get()), false) : RtpSender();
    }
    RtpReceiver GetReceiver() const {
        return get() ? RtpReceiver(XRTC_RtpTransceiver_GetReceiver(get()), false) : RtpReceiver();
    }
};

}  // namespace xrtc
