#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/strings/mac_address.h"

namespace vopa {

inline constexpr size_t kWakeOnLanPacketSize = 102;
inline constexpr uint16_t kWakeOnLanPort = 9;

using WakeOnLanPacket = std::array<uint8_t, kWakeOnLanPacketSize>;

// Six 0xFF bytes, then the address sixteen times.
WakeOnLanPacket MakeWakeOnLanPacket(const MacAddress& mac);

// 00:00:00:00:00:00 and 02:00:00:00:00:00 stand for "no adapter" and are never woken.
bool IsWakeableMacAddress(const MacAddress& mac);

// Sends the magic packet for `mac` once to UDP port 9 on the directed
// broadcast address of every local IPv4 network. True when the interface
// list was read and the sends were attempted; a failed send is only logged.
bool SendWakeOnLanMagicPackets(const MacAddress& mac);

}  // namespace vopa
