/*
 * Gives the interface its out-of-line destructor and codec setters that refuse every request
 * unless overridden.
 */
#include "peer/rtc_peer_interface.h"

namespace vopa {

RtcPeerInterface::~RtcPeerInterface() = default;

bool RtcPeerInterface::SetSendingVideoCodec(const std::string&, int32_t) { return false; }

bool RtcPeerInterface::SetAudioCodec(const std::string&, int32_t) { return false; }

}  // namespace vopa
