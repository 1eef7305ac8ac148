// One rectangle of the RFB encoding ZlibHex and what follows it (vnc_rectangle_fuzz.h).
#include "fuzz/vnc_rectangle_fuzz.h"
#include "protocol/vnc/vnce_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int32_t kEncodings[] = {vopa::kVncEncodingZlibHex};
    vopa::fuzz::FuzzVncUpdate(data, size, kEncodings);
    return 0;
}
