#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::testing {

// A peer of ours that offers a data channel to an outside WebRTC stack,
// which answers and sends back whatever arrives. Descriptions travel as
// JSON texts {"type", "sdp"}; the offer carries all our candidates, as
// peers that take no trickled ones need. Each step returns the error text,
// empty on success.
class XrtcEchoCall {
public:
    XrtcEchoCall();
    ~XrtcEchoCall();

    std::string MakeOffer(std::string& offerJson);
    // Also checks that the answer's candidates are all on 127.0.0.1.
    std::string AcceptAnswer(const std::string& answerJson);
    // Sends `size` random bytes in messages of `messageSize` and compares
    // what comes back.
    std::string Echo(size_t size, size_t messageSize);
    // Our end of the channel, for tests that speak a protocol over it.
    XrtcChannelEnd& channel() { return *channel_; }

private:
    XrtcEvents events_;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory_;
    std::unique_ptr<XrtcPeer> peer_;
    std::unique_ptr<XrtcChannelEnd> channel_;
};

}  // namespace vopa::platform::testing
