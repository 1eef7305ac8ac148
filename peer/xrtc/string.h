#pragma once

#include <string>

#include "peer/xrtc/object.h"

namespace xrtc {

// A library string; its text is copied once, on first use.
class String : public Object<XRTC_StringOpaque> {
public:
    String() = default;
    String(XRTC_StringOpaque* handle, bool addRef) : Object(handle, addRef) {}
    // A new library string holding `text`.
    static String Create(const std::string& text);

    const std::string& GetData() const;

private:
    mutable std::string text_;
    mutable bool cached_ = false;
};

}  // namespace xrtc
