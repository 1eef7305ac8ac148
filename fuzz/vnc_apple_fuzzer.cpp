// One rectangle of an Apple encoding (black and white, grey, empty, display
// information) and what follows it (vnc_rectangle_fuzz.h).
#include "fuzz/vnc_rectangle_fuzz.h"
#include "protocol/vnc/vnce_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int32_t kEncodings[] = {vopa::kVncEncodingAppleBlackWhite, vopa::kVncEncodingAppleGrey,
                                      vopa::kVncEncodingAppleEmpty, vopa::kVncEncodingAppleDisplayInfo,
                                      vopa::kVncEncodingApple1011};
    vopa::fuzz::FuzzVncUpdate(data, size, kEncodings);
    return 0;
}
