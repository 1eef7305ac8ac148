#include "platform/x11/pc_scan_code.h"

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

struct ScanCodeCase {
    uint32_t keyCode;
    std::optional<int32_t> scanCode;
};

class PcScanCodeTest : public ::testing::TestWithParam<ScanCodeCase> {};

TEST_P(PcScanCodeTest, FollowsTheEvdevCodes) {
    EXPECT_EQ(PcScanCodeOfX11KeyCode(GetParam().keyCode), GetParam().scanCode) << GetParam().keyCode;
}

INSTANTIATE_TEST_SUITE_P(
    KeyCodes, PcScanCodeTest,
    ::testing::Values(ScanCodeCase{9, 0x01},     // Escape
                      ScanCodeCase{10, 0x02},    // 1
                      ScanCodeCase{38, 0x1E},    // a
                      ScanCodeCase{50, 0x2A},    // left Shift
                      ScanCodeCase{62, 0x36},    // right Shift
                      ScanCodeCase{37, 0x1D},    // left Control
                      ScanCodeCase{105, 0x11D},  // right Control
                      ScanCodeCase{64, 0x38},    // left Alt
                      ScanCodeCase{108, 0x138},  // right Alt
                      ScanCodeCase{87, 0x4F},    // keypad 1
                      ScanCodeCase{91, 0x53},    // keypad decimal
                      ScanCodeCase{104, 0x11C},  // keypad Enter
                      ScanCodeCase{106, 0x135},  // keypad divide
                      ScanCodeCase{133, 0x15B},  // left Win
                      ScanCodeCase{134, 0x15C},  // right Win
                      ScanCodeCase{113, 0x14B},  // Left
                      ScanCodeCase{95, 0x57},    // F11
                      ScanCodeCase{94, 0x56},    // ISO key left of Z
                      ScanCodeCase{66, 0x3A},    // Caps Lock
                      ScanCodeCase{0, std::nullopt}, ScanCodeCase{8, std::nullopt},
                      ScanCodeCase{92, std::nullopt},  // evdev 84: no key
                      ScanCodeCase{255, std::nullopt}));

}  // namespace
}  // namespace vopa::platform
