#pragma once

#include <string>

#include "platform/testing/xrtc_peer.h"

namespace vopa::platform::testing {

// Signalling with an outside WebRTC stack that takes no trickled candidates:
// descriptions travel as JSON texts {"type", "sdp"}, and the offer carries
// all our candidates. Both check that every candidate is on 127.0.0.1 and
// return the error text, empty on success.
std::string MakeJsonOffer(XrtcPeer& peer, std::string& offerJson);
// Applies the answer and waits until the connection is up.
std::string AcceptJsonAnswer(XrtcPeer& peer, const std::string& answerJson);

}  // namespace vopa::platform::testing
