// Whole server messages after ServerInit, framebuffer updates with any
// encoding among them (vnc_rectangle_fuzz.h).
#include "fuzz/vnc_rectangle_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vopa::fuzz::FuzzVncUpdate(data, size, {});
    return 0;
}
