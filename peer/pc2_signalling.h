#pragma once

#include <cstdint>
#include <string>

namespace vopa::pc2 {

// Asks the peer's opus decoder for two channels: every exact
// "minptime=10;useinbandfec=1" gains ";stereo=1". Line breaks stay as they were.
std::string AddOpusStereo(const std::string& sdp);

// The library's signalling states this side decides by.
inline constexpr int32_t kSignalingStable = 0;
inline constexpr int32_t kSignalingHaveLocalOffer = 1;

// Offer collisions: the impolite side keeps its own offer and drops the peer's.
bool IgnoresRemoteOffer(bool polite, bool makingOffer, int32_t signalingState, bool settingRemoteAnswer);

}  // namespace vopa::pc2
