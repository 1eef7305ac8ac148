// The signalling payload a peer sends the rtcv1 back-end, and the SDP
// rewrite it applies to descriptions: a read payload is exactly one message
// (a byte more is refused), and written again it reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.h"
#include "peer/rtcv1/peer_connection.h"
#include "peer/peer_payload.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(vopa::fuzz::AsText(data, size));
    if (const std::optional<vopa::connect::PeerConnectionMesg> message = vopa::ReadPeerPayload(text)) {
        const std::optional<vopa::connect::PeerConnectionMesg> again =
            vopa::ReadPeerPayload(vopa::WritePeerPayload(*message));
        Require(!vopa::ReadPeerPayload(text + '\0'), "a payload with a byte more is refused");
        Require(again.has_value() && again->SerializeAsString() == message->SerializeAsString(),
                "a written payload reads back the same");
    }
    vopa::PeerConnection::RewriteSdp(text, 64000);
    return 0;
}
