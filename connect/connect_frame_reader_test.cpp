/*
 * Feeds hand-made byte strings to the reader and checks both the verdict and how many bytes remain
 * in the stream. The remainder matters because the caller reads again from the same stream: an
 * incomplete or refused frame must stay where it is, while a read or skipped one must be gone. The
 * log sink lets the tests check the messages written on the way.
 */
#include "connect/connect_frame_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/testing/capture_sink.h"
#include "proto/testing/hex.h"

namespace vopa {
namespace {

using proto::testing::Framed;
using proto::testing::FromHex;
using Result = ConnectFrameReader::Result;

std::string RevokedFrame(const std::string& token) {
    connect::ConnectServerMesg message;
    message.mutable_token_revoked()->set_token(token);
    return Framed(message.SerializeAsString());
}

class ConnectFrameReaderTest : public ::testing::Test {
protected:
    void SetUp() override { logger_->SetSinks({sink_}); }

    void Receive(const std::string& bytes) { ASSERT_TRUE(received_.Write(bytes.data(), bytes.size())); }
    Result Next() { return reader_.Next(received_, message_); }

    // reader_ takes its log component from logger_ while the fixture is built, so logger_ has to
    // be declared first.
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    ConnectFrameReader reader_{logger_->GetComponent("connect")};
    ByteQueueStream received_{64 * 1024};
    connect::ConnectServerMesg message_;
};

TEST_F(ConnectFrameReaderTest, AFrameIsReadOnceItIsWholeAndMergedFramesOneByOne) {
    const std::string first = RevokedFrame("one");
    // Tries each cut from no bytes at all to all but the last one, so it covers a frame broken
    // inside its prefix as well as inside its body.
    for (size_t cut = 0; cut < first.size(); ++cut) {
        ByteQueueStream received{1024};
        received.Write(first.data(), cut);
        EXPECT_EQ(reader_.Next(received, message_), Result::Incomplete) << cut;
        EXPECT_EQ(received.Available(), cut) << "nothing consumed at " << cut;
    }
    // A zero-length frame is an empty message.
    Receive(first + Framed("") + RevokedFrame("two").substr(0, 3));
    ASSERT_EQ(Next(), Result::Message);
    EXPECT_EQ(message_.token_revoked().token(), "one");
    ASSERT_EQ(Next(), Result::Message);
    // message_ held "one" from the read before, so a size of 0 also shows that old content does
    // not survive a read.
    EXPECT_EQ(message_.ByteSizeLong(), 0u);
    EXPECT_EQ(Next(), Result::Incomplete);
    // The three bytes of the last frame stay in the stream, ready for the rest of it to be
    // appended.
    EXPECT_EQ(received_.Available(), 3u);
}

TEST_F(ConnectFrameReaderTest, AnUnparsableFrameIsSkippedAndTheNextOneRead) {
    Receive(Framed(FromHex("0a7f00")) + RevokedFrame("next"));
    // The length prefix is sound and only the body fails to parse, so the reader still knows where
    // the next frame begins.
    EXPECT_EQ(Next(), Result::Skipped);
    EXPECT_TRUE(sink_->HasText("Unable to parse message from stream - skipping"));
    ASSERT_EQ(Next(), Result::Message);
    EXPECT_EQ(message_.token_revoked().token(), "next");
    EXPECT_EQ(received_.Available(), 0u);
}

TEST_F(ConnectFrameReaderTest, LengthsOverTheLimitOrCorruptAreRefusedFromTheirPrefix) {
    struct Case {
        const char* label;
        const char* prefix;
        Result result;
    };
    // Only prefixes are written, so a refusal cannot depend on the body. The first length is
    // 16777216, with its four prefix bytes exactly the limit of 16777220, and the reader waits for
    // more; one byte more makes 16777221 and is refused at once.
    const Case cases[] = {
        {"the longest message", "80808008", Result::Incomplete},
        {"a byte more", "81808008", Result::Refused},
        {"a length past 32 bits", "ffffffff7f", Result::Refused},
        {"a prefix of six bytes", "808080808001", Result::Refused},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh stream, since the prefix of the case before is left unconsumed.
        ByteQueueStream received{64};
        const std::string prefix = FromHex(c.prefix);
        received.Write(prefix.data(), prefix.size());
        EXPECT_EQ(reader_.Next(received, message_), c.result) << c.label;
        EXPECT_EQ(received.Available(), prefix.size()) << c.label << ": nothing consumed";
    }
    // The logged sizes count the prefix: 16777217 + 4 against 16777216 + 4.
    EXPECT_TRUE(sink_->HasText("Frame of 16777221 bytes from the service is over the limit of 16777220 - closing"));
}

TEST_F(ConnectFrameReaderTest, NothingReceivedIsIncomplete) { EXPECT_EQ(Next(), Result::Incomplete); }

}  // namespace
}  // namespace vopa
