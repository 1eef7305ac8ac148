/*
 * Feeds hand-written byte strings to ReadFrame and checks what it reports and what it leaves in
 * the message. Two tables, one for each prefix form, run through a single parameterised test that
 * looks at status, consumed and frameSize after one read. The tests after them look into the
 * parsed messages, and two of these walk a stream of several frames through ReadAll, which
 * advances by the consumed count of each read.
 */
#include "proto/frame_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "proto/rtc/session.pb.h"
#include "proto/testing/hex.h"
#include "proto/testing/test_label.h"

namespace vopa::proto {
namespace {

using rtcproto::ControlPeer;
using testing::AsBytes;
using testing::FromHex;

struct ReadCase {
    const char* label;
    const char* buffer;  // hex
    FrameStatus status;
    size_t consumed;
    // Stays 0 in rows whose prefix is incomplete or bad, since the total is known only once the
    // prefix has been decoded.
    size_t frameSize;
    LengthPrefix prefix = LengthPrefix::Varint32;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReadCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class FrameReaderCaseTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FrameReaderCaseTest, ReadsTheFrontFrame) {
    const ReadCase& c = GetParam();
    // Kept in a named string because the span handed to ReadFrame does not own its bytes.
    const std::string buffer = FromHex(c.buffer);
    ControlPeer message;
    const FrameRead read = ReadFrame(AsBytes(buffer), message, c.prefix);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.consumed, c.consumed);
    EXPECT_EQ(read.frameSize, c.frameSize);
}

// The prefix 80 01 gives 0 + (1 << 7) = 128, and its own two bytes make frameSize 130. The largest
// size needs the ull suffix: in 32 bits 5 + 0xFFFFFFFF would wrap to 4. In the row that runs past
// the frame's end, the sub-message claims five bytes that are there in the buffer but not in the
// two-byte frame, so the parse fails and consumed stays 3.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameReaderCaseTest,
    ::testing::Values(
        ReadCase{"empty buffer", "", FrameStatus::Incomplete, 0, 0},
        ReadCase{"prefix cut short", "80", FrameStatus::Incomplete, 0, 0},
        ReadCase{"message cut short", "03 2a 00", FrameStatus::Incomplete, 0, 4},
        ReadCase{"ping with the next frame behind it", "02 2a 00 02", FrameStatus::Parsed, 3, 3},
        ReadCase{"empty frame", "00", FrameStatus::Parsed, 1, 1},
        ReadCase{"two-byte prefix", "80 01", FrameStatus::Incomplete, 0, 130},
        ReadCase{"largest 32-bit size", "ff ff ff ff 0f", FrameStatus::Incomplete, 0, 5 + 0xFFFFFFFFull},
        ReadCase{"size over 32 bits", "ff ff ff ff 1f", FrameStatus::BadLength, 0, 0},
        ReadCase{"prefix over five bytes", "80 80 80 80 80 00", FrameStatus::BadLength, 0, 0},
        ReadCase{"truncated varint inside", "02 08 80 02 2a 00", FrameStatus::ParseFailed, 3, 3},
        ReadCase{"length past the frame's end", "02 22 05 00 00 00 00 00", FrameStatus::ParseFailed, 3, 3},
        ReadCase{"tag 0 inside a sub-message", "04 22 02 00 00", FrameStatus::ParseFailed, 5, 5},
        ReadCase{"missing required value deep inside", "0a 32 08 12 06 12 04 12 02 08 00",
                 FrameStatus::ParseFailed, 11, 11}),
    testing::LabelName());

// Up to ten bytes, of which the low 32 bits count.
constexpr LengthPrefix kLong = LengthPrefix::Varint64LowBits;

// The row with high bits set ends its prefix in ff 01, which touches only bits 56 and up, so the
// size is still 2 and the frame 10 + 2 = 12 bytes. Nine continuation bytes are merely incomplete
// here, because a tenth may still end the prefix; ten are a bad length.
INSTANTIATE_TEST_SUITE_P(
    LongPrefixFrames, FrameReaderCaseTest,
    ::testing::Values(
        ReadCase{"ten-byte prefix of a ping", "82 80 80 80 80 80 80 80 80 00 2a 00", FrameStatus::Parsed, 12, 12,
                 kLong},
        ReadCase{"ten-byte prefix with high bits set", "82 80 80 80 80 80 80 80 ff 01 2a 00", FrameStatus::Parsed,
                 12, 12, kLong},
        ReadCase{"six-byte empty frame", "80 80 80 80 80 00", FrameStatus::Parsed, 6, 6, kLong},
        ReadCase{"size over 32 bits keeps the low bits", "ff ff ff ff 1f", FrameStatus::Incomplete, 0,
                 5 + 0xFFFFFFFFull, kLong},
        ReadCase{"nine bytes cut short", "80 80 80 80 80 80 80 80 80", FrameStatus::Incomplete, 0, 0, kLong},
        ReadCase{"prefix over ten bytes", "80 80 80 80 80 80 80 80 80 80 00", FrameStatus::BadLength, 0, 0, kLong}),
    testing::LabelName());

// Reads every frame of `stream` in turn, as a stream reader does.
std::vector<FrameStatus> ReadAll(const std::string& stream, std::vector<ControlPeer>& messages) {
    std::vector<FrameStatus> statuses;
    auto rest = AsBytes(stream);
    while (!rest.empty()) {
        // Added before the read, so messages and statuses have the same indexes even when a frame
        // fails.
        ControlPeer& message = messages.emplace_back();
        const FrameRead read = ReadFrame(rest, message);
        statuses.push_back(read.status);
        // Incomplete and BadLength consume nothing, and going on would read the same bytes for
        // ever. A buffered frame consumes at least its prefix byte, so otherwise the loop always
        // moves forward.
        if (read.consumed == 0) break;
        rest = rest.subspan(read.consumed);
    }
    return statuses;
}

TEST(FrameReaderTest, TagZeroEndsTheMessageButTheNextReadStartsAtTheFrameEnd) {
    // A ping, then tag 0 and three bytes that would read as a ping frame;
    // then a compression start.
    const std::string stream = FromHex("06 2a 00 00 02 2a 00  04 52 02 08 01");
    std::vector<ControlPeer> messages;
    // The parentheses keep the macro from splitting the braced list at its comma. The first frame
    // takes 1 + 6 = 7 bytes; a third status would mean that reading had resumed inside it.
    EXPECT_EQ(ReadAll(stream, messages), (std::vector{FrameStatus::Parsed, FrameStatus::Parsed}));
    EXPECT_TRUE(messages[0].has_ping());
    EXPECT_TRUE(messages[1].has_compression_start());
}

TEST(FrameReaderTest, FailedFrameIsSkippedAndTheStreamGoesOn) {
    // A display configuration whose bounds hold only x, then a ping.
    const std::string stream = FromHex("0a 32 08 12 06 12 04 12 02 08 00  02 2a 00");
    std::vector<ControlPeer> messages;
    // The failed frame still reports 1 + 10 = 11 bytes consumed, which puts the second read
    // exactly on the ping's prefix.
    EXPECT_EQ(ReadAll(stream, messages), (std::vector{FrameStatus::ParseFailed, FrameStatus::Parsed}));
    EXPECT_TRUE(messages[1].has_ping());
}

TEST(FrameReaderTest, MessageSizeIsKnownOnceThePrefixIs) {
    ControlPeer message;
    // The frame is incomplete, with one of its 128 message bytes present, yet the length is
    // already reported.
    EXPECT_EQ(ReadFrame(AsBytes(FromHex("80 01 00")), message).messageSize, 128u);
    EXPECT_EQ(ReadFrame(AsBytes(FromHex("02 2a 00")), message).messageSize, 2u);
    EXPECT_EQ(ReadFrame(AsBytes(FromHex("80")), message).messageSize, 0u);
}

TEST(FrameReaderTest, TargetIsClearedFirst) {
    ControlPeer message;
    // The frame read below carries no error field, so a parse that merged into the old content
    // would leave this one standing.
    message.mutable_error()->set_code(rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
    const std::string frame = FromHex("02 2a 00");
    ASSERT_EQ(ReadFrame(AsBytes(frame), message).status, FrameStatus::Parsed);
    EXPECT_FALSE(message.has_error());
    EXPECT_TRUE(message.has_ping());
}

}  // namespace
}  // namespace vopa::proto
