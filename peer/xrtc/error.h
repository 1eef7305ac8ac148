#pragma once

#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// A failure reported by the library.
class Error : public Object<XRTC_ErrorOpaque> {
public:
    Error() = default;
    Error(XRTC_ErrorOpaque* handle, bool addRef) : Object(handle, addRef) {}

    static bool IsError(const void* result) { return result && XRTC_IsError(result); }
    String ToString() const;
};

}  // namespace xrtc
