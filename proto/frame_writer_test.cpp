#include "proto/frame_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "proto/frame_reader.h"
#include "proto/rtc/session.pb.h"
#include "proto/testing/hex.h"

namespace vopa::proto {
namespace {

using rtcproto::ControlPeer;
using testing::AsBytes;
using testing::ToHex;

// A display configuration whose one display has bounds with only x, as
// a peer may send it and a control may pass it on.
ControlPeer IncompleteDisplayConfig() {
    ControlPeer message;
    rtcproto::Rect* bounds =
        message.mutable_desktop_server()->mutable_display_config()->add_displays()->mutable_bounds();
    bounds->set_x(0);
    return message;
}

TEST(FrameWriterTest, MessageMissingARequiredValueIsWrittenWithoutIt) {
    const ControlPeer message = IncompleteDisplayConfig();
    ASSERT_FALSE(message.IsInitialized());

    const std::optional<std::string> frame = EncodeFrame(message);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(ToHex(*frame), "0a 32 08 12 06 12 04 12 02 08 00");
    EXPECT_EQ(ToHex(SerializeMessage(message).value()), ToHex(frame->substr(1)));

    ControlPeer parsed;
    EXPECT_EQ(ReadFrame(AsBytes(*frame), parsed).status, FrameStatus::ParseFailed);
}

TEST(FrameWriterTest, SizePrefixGrowsWithTheMessage) {
    ControlPeer message;
    message.mutable_peer_signal()->set_signal(std::string(200, 's'));
    const std::string frame = EncodeFrame(message).value();
    ASSERT_EQ(frame.size(), 2 + 206u);
    // A 206-byte message behind a two-byte prefix; its field 12 holds 203 bytes.
    EXPECT_EQ(ToHex(frame.substr(0, 5)), "ce 01 62 cb 01");

    ControlPeer parsed;
    const FrameRead read = ReadFrame(AsBytes(frame), parsed);
    EXPECT_EQ(read.status, FrameStatus::Parsed);
    EXPECT_EQ(read.consumed, frame.size());
    EXPECT_EQ(parsed.peer_signal().signal(), message.peer_signal().signal());
}

TEST(FrameWriterTest, EmptyMessageIsTheFrameZero) {
    EXPECT_EQ(ToHex(EncodeFrame(ControlPeer()).value()), "00");
    EXPECT_EQ(SerializeMessage(ControlPeer()).value(), "");
}

}  // namespace
}  // namespace vopa::proto
