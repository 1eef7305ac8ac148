/*
 * Converts text to library strings and back; an empty handle reads as empty text and is cached
 * too.
 */
#include "peer/xrtc/string.h"

namespace xrtc {

String String::Create(const std::string& text) { return String(XRTC_String_Create(text.c_str()), false); }

const std::string& String::GetData() const {
    if (!cached_) {
        if (get()) text_.assign(XRTC_String_GetData(get()), XRTC_String_Length(get()));
        cached_ = true;
    }
    return text_;
}

}  // namespace xrtc
