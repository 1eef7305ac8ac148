#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/strings/mac_address.h"
#include "contacts/serializable_contact.h"
#include "contacts/server_contact.h"

// What the rest of the client reads instead of a computer's raw codes. An
// unknown or missing code maps to the "unknown" value of its table, never
// to a failure. The texts are shown unchanged.
namespace vopa {

// "ProtocolTypeCode" when RDP, VNC or Corran, else unknown (3).
int32_t GetProtocolType(const SerializableContact& contact);
// "RDP", "VNC", "Corran" or "Unknown".
std::string ProtocolTypeName(const SerializableContact& contact);
// "Windows", "Mac" or "Unknown".
std::string OSTypeName(const ServerContact& contact);
// "Online" or "Offline" for a computer reached through the cloud service,
// "Unknown" for any other.
std::string ConnectionStatusText(const SerializableContact& contact);
// "ColorDepthCode" when 1 to 6, else 0.
int32_t GetColorDepth(const SerializableContact& contact);
// "AudioPlaybackCode" when 0, 1 or 3, else 2 (here).
int32_t GetAudioPlayback(const SerializableContact& contact);
double GetMaxFrameRate(const SerializableContact& contact);
// The addresses of "MacAddresses" in list order; texts that are no address
// are skipped.
std::vector<MacAddress> GetMacAddresses(const SerializableContact& contact);

// The pixel-format code named by "ColorQuality", 0 when it names none.
int32_t GetColorQuality(const SerializableContact& contact);
// Stores the name of `code`, or the empty text for a code of no mode.
bool SetColorQuality(SerializableContact& contact, int32_t code);

}  // namespace vopa
