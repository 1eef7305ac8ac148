// A peer-connection signal travels as a varint size and one PeerConnectionMesg.

#include <gtest/gtest.h>

#include <string>

#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/testing/hex.h"

namespace vopa::connect {
namespace {

using proto::FrameStatus;
using proto::ReadFrame;
using proto::testing::AsBytes;
using proto::testing::FromHex;
using proto::testing::ToHex;

TEST(PeerConnectionPayloadTest, CloseNoticeBuiltAndRead) {
    PeerConnectionMesg notice;
    notice.mutable_close()->set_reason(PeerConnectionCloseMesg::CLOSE_REASON_BAD_PEER_MESSAGE);
    const std::string payload = proto::EncodeFrame(notice).value();
    // 04 counts the four bytes after it; 1a is field 3 with a length (3 * 8 + 2), 02 that length,
    // and 08 06 sets field 1 of the close message to reason 6.
    EXPECT_EQ(ToHex(payload), "04 1a 02 08 06");

    PeerConnectionMesg read;
    EXPECT_EQ(ReadFrame(AsBytes(payload), read).status, FrameStatus::Parsed);
    EXPECT_EQ(read.close().reason(), PeerConnectionCloseMesg::CLOSE_REASON_BAD_PEER_MESSAGE);
}

TEST(PeerConnectionPayloadTest, BytesAfterTheStatedSizeAreIgnored) {
    // The frame ends after 1 + 4 = 5 bytes. Were the trailing 0a 00 read as well, it would set
    // field 1, an empty session description, which the has-check below would catch.
    const std::string payload = FromHex("04 1a 02 08 02 0a 00");
    PeerConnectionMesg read;
    const proto::FrameRead result = ReadFrame(AsBytes(payload), read);
    EXPECT_EQ(result.status, FrameStatus::Parsed);
    EXPECT_EQ(result.consumed, 5u);
    EXPECT_FALSE(read.has_session_description());
    EXPECT_EQ(read.close().reason(), PeerConnectionCloseMesg::CLOSE_REASON_ANSWER_TIMEOUT);
}

TEST(PeerConnectionPayloadTest, PayloadShorterThanItsSizeDoesNotParse) {
    PeerConnectionMesg read;
    // The prefix asks for five bytes and four follow, so the reader reports that more input is
    // needed, not a parse failure.
    EXPECT_EQ(ReadFrame(AsBytes(FromHex("05 1a 02 08 02")), read).status, FrameStatus::Incomplete);
    // A bare message is misread: its first tag (26) is taken as the size.
    EXPECT_EQ(ReadFrame(AsBytes(FromHex("1a 02 08 02")), read).status, FrameStatus::Incomplete);
}

}  // namespace
}  // namespace vopa::connect
