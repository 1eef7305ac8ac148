#pragma once

#include <cstdint>

#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

// The rights of a session: 0x1 view, 0x2 control (input), 0x4 clipboard.
// Whoever changes the bits and wants the change known fires SignalChanged;
// setting the bits alone tells nobody.
class AccessMask {
public:
    static constexpr uint32_t kView = 0x1;
    static constexpr uint32_t kControl = 0x2;
    static constexpr uint32_t kClipboard = 0x4;

    explicit AccessMask(uint32_t bits) : bits_(bits) {}
    AccessMask(const AccessMask&) = delete;
    AccessMask& operator=(const AccessMask&) = delete;

    uint32_t bits() const { return bits_; }
    void SetBits(uint32_t bits) { bits_ = bits; }
    bool Grants(uint32_t right) const { return (bits_ & right) == right; }

    sigslot::signal1<AccessMask&, sigslot::single_threaded> SignalChanged;

private:
    uint32_t bits_;
};

}  // namespace vopa
