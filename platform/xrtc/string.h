/*
 * Immutable text and error objects behind the C handles, with helpers that build them. An error
 * holds its message as a string object, so the message can be given out as a handle without
 * copying the text.
 */
#pragma once

#include <string>

#include "api/scoped_refptr.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_StringOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_StringOpaque(std::string value) : text(std::move(value)) {}
    // Const, so the pointer from XRTC_String_GetData stays valid while the object lives.
    const std::string text;
};

struct XRTC_ErrorOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_ErrorOpaque(std::string text)
        : message(vopa::platform::xrtc::Make<XRTC_StringOpaque>(std::move(text))) {}
    const rtc::scoped_refptr<XRTC_StringOpaque> message;
};

namespace vopa::platform::xrtc {

inline rtc::scoped_refptr<XRTC_StringOpaque> MakeString(std::string text) {
    return Make<XRTC_StringOpaque>(std::move(text));
}

// An error handle for the caller.
inline XRTC_ErrorOpaque* Fail(std::string message) {
    return HandOver(Make<XRTC_ErrorOpaque>(std::move(message)));
}

}  // namespace vopa::platform::xrtc
