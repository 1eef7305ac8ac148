// The signalling payload a peer sends the PeerConnection2 back-end, as its
// connection server first reads it: whether it offers a connection, with the
// peer's rtcv2 flag, and whether it closes one. A payload that does not read
// as one message does neither; a read one written again gives the same
// answers, and the rtcv1 back-end writes and reads it alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "peer/rtcv1/peer_payload.h"
#include "peer/server/peer_connections_server.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const std::string payload(vopa::fuzz::AsText(data, size));
    bool rtcv2 = false;
    const bool offer = vopa::GetOfferFlag(payload, rtcv2);
    const bool close = vopa::IsPeerCloseMessage(payload);

    // How PeerConnection2 reads a payload handed to it.
    vopa::connect::PeerConnectionMesg message;
    const auto read = vopa::proto::ReadFrame(std::span(data, size), message);
    if (read.status != vopa::proto::FrameStatus::Parsed) {
        Require(!offer && !close, "an unreadable payload neither offers nor closes");
        return 0;
    }
    const std::optional<std::string> written = vopa::proto::EncodeFrame(message);
    Require(written.has_value(), "a read payload can be written");
    Require(*written == vopa::WritePeerPayload(message), "both back-ends write a payload alike");
    const std::optional<vopa::connect::PeerConnectionMesg> rtcv1 = vopa::ReadPeerPayload(*written);
    Require(rtcv1.has_value() && rtcv1->SerializeAsString() == message.SerializeAsString(),
            "the rtcv1 back-end reads a written payload the same");
    bool rtcv2Again = false;
    Require(vopa::GetOfferFlag(*written, rtcv2Again) == offer && rtcv2Again == rtcv2 &&
                vopa::IsPeerCloseMessage(*written) == close,
            "a written payload gives the same answers");
    return 0;
}
