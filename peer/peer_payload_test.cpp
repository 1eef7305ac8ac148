/*
 * Round-trips one ICE candidate message through WritePeerPayload and ReadPeerPayload, then feeds
 * the reader damaged variants of the same payload that it must refuse.
 */
#include "peer/peer_payload.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vopa {
namespace {

connect::PeerConnectionMesg Candidate() {
    connect::PeerConnectionMesg message;
    message.mutable_ice_candidate()->set_candidate("candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host");
    message.mutable_ice_candidate()->set_sdp_mid("0");
    return message;
}

TEST(PeerPayloadTest, ReadsBackWhatItWrites) {
    const std::optional<connect::PeerConnectionMesg> read = ReadPeerPayload(WritePeerPayload(Candidate()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->SerializeAsString(), Candidate().SerializeAsString());
}

TEST(PeerPayloadTest, RefusesAnythingButExactlyOneMessage) {
    const std::string payload = WritePeerPayload(Candidate());
    // In order: no length, one byte short, one byte over, two messages, length 0 with a byte left,
    // length 1 with none left. The last case raises the length by one to cover its added zero,
    // which works while the length is below 127 and so fits one varint byte.
    for (const std::string& bad : {std::string(), payload.substr(0, payload.size() - 1), payload + '\0',
                                   payload + payload, std::string("\x00\x00", 2), std::string(1, '\x01'),
                                   // A tag 0 as the message's last byte.
                                   static_cast<char>(payload[0] + 1) + payload.substr(1) + '\0'}) {
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(ReadPeerPayload(bad).has_value());
    }
    EXPECT_TRUE(ReadPeerPayload(std::string(1, '\0')).has_value()) << "an empty message";
}

}  // namespace
}  // namespace vopa
