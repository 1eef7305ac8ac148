#include "platform/x11/pc_scan_code.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vopa::platform {
namespace {

constexpr uint32_t kEvdevOffset = 8;
// Up to the keypad's decimal point the evdev codes are the scan codes.
constexpr uint32_t kLastIdentityCode = 83;

// Evdev codes past the main block, in ascending order, with their scan codes.
constexpr std::array<std::pair<uint32_t, int32_t>, 47> kExtendedCodes{{
    {85, 0x76},   // Zenkaku/Hankaku
    {86, 0x56},   // the key left of Z on ISO keyboards
    {87, 0x57},   // F11
    {88, 0x58},   // F12
    {89, 0x73},   // Ro
    {90, 0x78},   // Katakana
    {91, 0x77},   // Hiragana
    {92, 0x79},   // Henkan
    {93, 0x70},   // Katakana/Hiragana
    {94, 0x7B},   // Muhenkan
    {95, 0x5C},   // keypad Japanese comma
    {96, 0x11C},  // keypad Enter
    {97, 0x11D},  // right Control
    {98, 0x135},  // keypad divide
    {99, 0x137},  // Print Screen / SysRq
    {100, 0x138}, // right Alt
    {102, 0x147}, // Home
    {103, 0x148}, // Up
    {104, 0x149}, // Page Up
    {105, 0x14B}, // Left
    {106, 0x14D}, // Right
    {107, 0x14F}, // End
    {108, 0x150}, // Down
    {109, 0x151}, // Page Down
    {110, 0x152}, // Insert
    {111, 0x153}, // Delete
    {113, 0x120}, // Mute
    {114, 0x12E}, // Volume Down
    {115, 0x130}, // Volume Up
    {116, 0x15E}, // Power
    {117, 0x59},  // keypad equals
    {121, 0x7E},  // keypad comma
    {124, 0x7D},  // Yen
    {125, 0x15B}, // left Win
    {126, 0x15C}, // right Win
    {127, 0x15D}, // Menu
    {128, 0x168}, // browser Stop
    {140, 0x121}, // Calculator
    {142, 0x15F}, // Sleep
    {143, 0x163}, // Wake
    {155, 0x16C}, // Mail
    {156, 0x166}, // browser Favourites
    {158, 0x16A}, // browser Back
    {159, 0x169}, // browser Forward
    {163, 0x119}, // next track
    {164, 0x122}, // play/pause
    {165, 0x110}, // previous track
}};

static_assert(std::is_sorted(kExtendedCodes.begin(), kExtendedCodes.end()));

}  // namespace

std::optional<int32_t> PcScanCodeOfX11KeyCode(uint32_t keyCode) {
    if (keyCode <= kEvdevOffset) return std::nullopt;
    const uint32_t evdev = keyCode - kEvdevOffset;
    if (evdev <= kLastIdentityCode) return static_cast<int32_t>(evdev);
    const auto found = std::lower_bound(kExtendedCodes.begin(), kExtendedCodes.end(), std::pair<uint32_t, int32_t>{evdev, 0});
    if (found == kExtendedCodes.end() || found->first != evdev) return std::nullopt;
    return found->second;
}

}  // namespace vopa::platform
