/*
 * Holds a parsed libwebrtc candidate in a counted object and keeps its strings and flat record
 * beside it, so that what is read from them lives as long as the object.
 */
#pragma once

#include <memory>

#include "api/jsep.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"

// One ICE candidate, a copy of libwebrtc's.
struct XRTC_IceCandidateOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_IceCandidateOpaque(std::unique_ptr<webrtc::IceCandidateInterface> parsed);

    const std::unique_ptr<webrtc::IceCandidateInterface> candidate;
    const rtc::scoped_refptr<XRTC_StringOpaque> sdp;
    const rtc::scoped_refptr<XRTC_StringOpaque> sdpMid;
    XRTC_CricketCandidate record;
};
