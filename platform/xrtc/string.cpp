/*
 * C entry points that make and read string handles and tell error handles from other objects; a
 * null argument gives null, zero or false.
 */
#include "platform/xrtc/string.h"

using vopa::platform::xrtc::FromHandle;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::MakeString;

extern "C" {

XRTC_StringOpaque* XRTC_String_Create(const char* text) { return text ? HandOver(MakeString(text)) : nullptr; }

const char* XRTC_String_GetData(XRTC_StringOpaque* string) { return string ? string->text.c_str() : nullptr; }

size_t XRTC_String_Length(XRTC_StringOpaque* string) { return string ? string->text.size() : 0; }

bool XRTC_IsError(const void* object) {
    return object && dynamic_cast<const XRTC_ErrorOpaque*>(FromHandle(object)) != nullptr;
}

// Borrowed from the error: no reference is added, so the pointer is good while the error lives.
XRTC_StringOpaque* XRTC_Error_ToString(XRTC_ErrorOpaque* error) { return error ? error->message.get() : nullptr; }

}
