#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// One JPEG rectangle of the Tight encoding, decoded by libjpeg-turbo as its
// bytes arrive: the library suspends where the bytes end and resumes at the
// same step with the next ones. It sees only the rectangle's own L bytes, and
// a fatal error of the library fails the rectangle instead of the process.
class VnceTightJpeg {
public:
    explicit VnceTightJpeg(uint32_t length);
    ~VnceTightJpeg();
    VnceTightJpeg(const VnceTightJpeg&) = delete;
    VnceTightJpeg& operator=(const VnceTightJpeg&) = delete;

    // Decodes into the current rectangle as far as `bytes` go: 0 finished
    // (all L bytes consumed), 1 more needed, 2 failed.
    int32_t Decode(VncContext* context, int32_t framebufferFormat, const uint8_t* bytes, size_t count,
                   size_t* consumed);

private:
    struct Library;

    enum Step { kHeader, kStart, kScanlines, kSkipRest };

    // What a suspended library call means: more bytes, or a JPEG that ends
    // inside its picture.
    int32_t Suspended() const;
    // Hands the library the present bytes of this JPEG, runs `call` and
    // counts what it read. False when the library failed.
    template <typename Call>
    bool Present(const uint8_t* bytes, size_t count, size_t* consumed, Call call);

    std::unique_ptr<Library> library_;
    Step step_ = kHeader;
    uint32_t remaining_;  // bytes of this JPEG not yet read
    // The last call saw every byte of the JPEG that it had not read.
    bool sawTheRest_ = false;
};

}  // namespace vopa
