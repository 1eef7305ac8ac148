#pragma once

#include <cstdint>
#include <optional>

namespace vopa::platform {

// The PC set-1 scan code of an X key code as an evdev keyboard driver gives
// it (key code - 8 is the evdev code), with 0x100 added for the keys that
// send the 0xE0 prefix. None for codes without a scan code here.
std::optional<int32_t> PcScanCodeOfX11KeyCode(uint32_t keyCode);

}  // namespace vopa::platform
