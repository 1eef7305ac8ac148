/*
 * Pins down what callers of RtcPeerInterface rely on, using a fake peer: the answers of methods a
 * back-end does not override, the numeric enum values, and signals whose receivers reply through
 * reference arguments.
 */
#include "peer/rtc_peer_interface.h"

#include <gtest/gtest.h>

#include "peer/testing/fake_rtc_peer.h"

namespace vopa {
namespace {

TEST(RtcPeerInterfaceTest, BackEndWithoutNewerFeaturesAnswersTheDefaults) {
    testing::FakeRtcPeer peer;
    // Calling through the base reference uses virtual dispatch, as client code holding just the
    // interface does.
    RtcPeerInterface& base = peer;
    EXPECT_FALSE(base.HasRtcV2Features());
    EXPECT_FALSE(base.SetSendingVideoCodec("desktopvideo", kVideoCodecAV1));
    EXPECT_FALSE(base.SetAudioCodec("desktopaudio", 1));
    EXPECT_EQ(base.GetBackendType(), 2);
    EXPECT_EQ(base.GetVideoEncoderFactory(), nullptr);
    EXPECT_EQ(base.GetVideoDecoderFactory(), nullptr);
}

// Reordering or inserting enumerators would change these numbers without a compile error, so they
// are checked as literals.
TEST(RtcPeerInterfaceTest, WireNumbersOfTheEnumerations) {
    EXPECT_EQ(RtcPeerInterface::kPeerSignalOffer, 0);
    EXPECT_EQ(RtcPeerInterface::kPeerSignalAnswer, 1);
    EXPECT_EQ(RtcPeerInterface::kPeerSignalIceCandidate, 2);
    EXPECT_EQ(RtcPeerInterface::kPeerSignalClose, 3);
    EXPECT_EQ(RtcPeerInterface::kMediaTrackAudio, 0);
    EXPECT_EQ(RtcPeerInterface::kMediaTrackVideo, 1);
    EXPECT_EQ(RtcPeerInterface::kStateConnecting, 1);
    EXPECT_EQ(RtcPeerInterface::kStateClosed, 5);
    // The int32_t underlying type fixes the size at 4 bytes.
    static_assert(sizeof(RtcPeerInterface::PeerSignalType) == 4);
    static_assert(sizeof(RtcPeerInterface::MediaTrackType) == 4);
}

TEST(RtcPeerInterfaceTest, OutArgumentsOfSignalsReachTheEmitter) {
    testing::FakeRtcPeer peer;
    peer.DirectSend.connect([](const std::string& data, bool& handled) { handled = data == "mine"; });
    // Remote candidates always pass here. A local "relay" one gives false || false, so the
    // emitter's allow turns from true to false.
    peer.CandidatePolicy.connect(
        [](const RtcIceCandidate& candidate, bool remote, bool& allow) { allow = remote || candidate.type != "relay"; });
    peer.VideoEvents.EncoderBroken.connect(
        [](const std::string&, std::optional<VideoCodec>& choice) { choice = kVideoCodecAV1; });

    bool handled = false;
    peer.DirectSend(std::string("mine"), handled);
    EXPECT_TRUE(handled);
    handled = false;
    peer.DirectSend(std::string("other"), handled);
    EXPECT_FALSE(handled);

    bool allow = true;
    peer.CandidatePolicy(RtcIceCandidate{"relay"}, false, allow);
    EXPECT_FALSE(allow);

    // Starts empty, so the AV1 found afterwards can only have come from the receiver.
    std::optional<VideoCodec> choice;
    peer.VideoEvents.EncoderBroken(std::string("desktopvideo"), choice);
    EXPECT_EQ(choice, kVideoCodecAV1);
}

}  // namespace
}  // namespace vopa
