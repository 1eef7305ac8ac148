#pragma once

#include <string>

#include <memory>

#include "api/rtp_receiver_interface.h"
#include "api/rtp_sender_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_RtpTransceiverOpaque final : vopa::platform::xrtc::Object {
    XRTC_RtpTransceiverOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> owner,
                              rtc::scoped_refptr<webrtc::RtpTransceiverInterface> library)
        : engine(std::move(owner)), transceiver(std::move(library)) {}
    const std::shared_ptr<vopa::platform::xrtc::Engine> engine;
    const rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver;
    // For a remote track: the id the peer's sender gave it, which a
    // transceiver made on this side does not take over; empty otherwise.
    std::string senderTrackId;
};

// A sender, with the transceiver whose codec preferences a requested codec
// changes.
struct XRTC_RtpSenderOpaque final : vopa::platform::xrtc::Object {
    XRTC_RtpSenderOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> owner,
                         rtc::scoped_refptr<webrtc::RtpTransceiverInterface> library)
        : engine(std::move(owner)), transceiver(std::move(library)), sender(transceiver->sender()) {}
    const std::shared_ptr<vopa::platform::xrtc::Engine> engine;
    const rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver;
    const rtc::scoped_refptr<webrtc::RtpSenderInterface> sender;
};

struct XRTC_RtpReceiverOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_RtpReceiverOpaque(rtc::scoped_refptr<webrtc::RtpReceiverInterface> library,
                                    std::string senderId = {})
        : receiver(std::move(library)), senderTrackId(std::move(senderId)) {}
    const rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver;
    const std::string senderTrackId;
};

namespace vopa::platform::xrtc {

XRTC_RtpParameters ParametersRecord(const webrtc::RtpParameters& parameters);

}  // namespace vopa::platform::xrtc
