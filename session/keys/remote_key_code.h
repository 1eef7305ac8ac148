#pragma once

#include <cstdint>

namespace vopa::keys {

// A key travels inside the client as one remote key code: a character by its
// Unicode code point (1 to 0xFFFF), any other key as 0x2000000 plus its X11
// keysym, 0 for no key.
inline constexpr int32_t kNoKey = 0;
inline constexpr int32_t kKeysymRdkBase = 0x2000000;

constexpr int32_t RdkOfKeysym(uint32_t keysym) { return static_cast<int32_t>(kKeysymRdkBase + keysym); }
constexpr bool IsKeysymRdk(int32_t rdk) { return rdk >= kKeysymRdkBase; }
// The X11 keysym of a non-character key.
constexpr uint32_t KeysymOfRdk(int32_t rdk) { return static_cast<uint32_t>(rdk - kKeysymRdkBase); }

// The keys that the client's own code names.
namespace rdk {
inline constexpr int32_t BackSpace = RdkOfKeysym(0xFF08);
inline constexpr int32_t Tab = RdkOfKeysym(0xFF09);
inline constexpr int32_t Return = RdkOfKeysym(0xFF0D);
inline constexpr int32_t Escape = RdkOfKeysym(0xFF1B);
inline constexpr int32_t Left = RdkOfKeysym(0xFF51);
inline constexpr int32_t Up = RdkOfKeysym(0xFF52);
inline constexpr int32_t Right = RdkOfKeysym(0xFF53);
inline constexpr int32_t Down = RdkOfKeysym(0xFF54);
inline constexpr int32_t Page_Up = RdkOfKeysym(0xFF55);
inline constexpr int32_t Page_Down = RdkOfKeysym(0xFF56);
inline constexpr int32_t Num_Lock = RdkOfKeysym(0xFF7F);
inline constexpr int32_t KP_0 = RdkOfKeysym(0xFFB0);
inline constexpr int32_t F1 = RdkOfKeysym(0xFFBE);
inline constexpr int32_t Shift_L = RdkOfKeysym(0xFFE1);
inline constexpr int32_t Shift_R = RdkOfKeysym(0xFFE2);
inline constexpr int32_t Control_L = RdkOfKeysym(0xFFE3);
inline constexpr int32_t Control_R = RdkOfKeysym(0xFFE4);
inline constexpr int32_t Caps_Lock = RdkOfKeysym(0xFFE5);
inline constexpr int32_t Alt_L = RdkOfKeysym(0xFFE9);
inline constexpr int32_t Alt_R = RdkOfKeysym(0xFFEA);
inline constexpr int32_t Super_L = RdkOfKeysym(0xFFEB);
inline constexpr int32_t Super_R = RdkOfKeysym(0xFFEC);
inline constexpr int32_t Delete = RdkOfKeysym(0xFFFF);
}  // namespace rdk

}  // namespace vopa::keys
