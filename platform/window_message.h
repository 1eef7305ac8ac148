#pragma once

#include <cstdint>

namespace vopa::platform {

// Identifies a window made by CreateTopLevelWindow; 0 is no window.
using WindowHandle = uint64_t;

// One entry of a thread's message queue: for a window, or (window 0) for
// the thread itself.
struct WindowMessage {
    WindowHandle window = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Message numbers, the values Windows programs know them by.
inline constexpr uint32_t kNullMessage = 0x0000;
inline constexpr uint32_t kQuitMessage = 0x0012;
inline constexpr uint32_t kPowerBroadcastMessage = 0x0218;
inline constexpr uint32_t kUserMessage = 0x0400;

// wParam values of kPowerBroadcastMessage.
inline constexpr uint64_t kPowerSuspend = 4;
inline constexpr uint64_t kPowerStatusChange = 10;
inline constexpr uint64_t kPowerResumeAutomatic = 18;

}  // namespace vopa::platform
