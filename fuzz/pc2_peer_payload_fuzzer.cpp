// The signalling payload a peer sends, as the connection server first reads
// it: whether it offers a connection, with the peer's rtcv2 flag, and whether
// it closes one. Both back-ends read it with one strict reader: a payload that
// is not exactly one message (a byte more, a tag 0 before its end) does
// neither; a read one written again gives the same answers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "peer/peer_payload.h"
#include "peer/server/peer_connections_server.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_writer.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const std::string payload(vopa::fuzz::AsText(data, size));
    bool rtcv2 = false;
    const bool offer = vopa::GetOfferFlag(payload, rtcv2);
    const bool close = vopa::IsPeerCloseMessage(payload);

    const std::optional<vopa::connect::PeerConnectionMesg> message = vopa::ReadPeerPayload(payload);
    if (!message) {
        Require(!offer && !close, "an unreadable payload neither offers nor closes");
        return 0;
    }
    bool rtcv2Longer = false;
    Require(!vopa::GetOfferFlag(payload + '\0', rtcv2Longer) && !vopa::IsPeerCloseMessage(payload + '\0'),
            "a payload with a byte more neither offers nor closes");
    const std::optional<std::string> written = vopa::proto::EncodeFrame(*message);
    Require(written.has_value(), "a read payload can be written");
    Require(*written == vopa::WritePeerPayload(*message), "both back-ends write a payload alike");
    const std::optional<vopa::connect::PeerConnectionMesg> again = vopa::ReadPeerPayload(*written);
    Require(again.has_value() && again->SerializeAsString() == message->SerializeAsString(),
            "a written payload reads back the same");
    bool rtcv2Again = false;
    Require(vopa::GetOfferFlag(*written, rtcv2Again) == offer && rtcv2Again == rtcv2 &&
                vopa::IsPeerCloseMessage(*written) == close,
            "a written payload gives the same answers");
    return 0;
}
