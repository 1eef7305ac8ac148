#include "contacts/delimited_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "base/testing/capture_sink.h"
#include "contacts/proto/monitor_config.pb.h"
#include "contacts/testing/make_rect.h"

namespace vopa {
namespace {

using client::ConnectionMonitorConfigs;
using client::Rect;
using proto::FrameStatus;
using testing::MakeRect;

std::string Frame(const google::protobuf::MessageLite& message) {
    GrowableMemoryStream out(1 << 20);
    EXPECT_TRUE(WriteDelimitedMessage(message, out));
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Available());
}

class DelimitedMessageTest : public ::testing::Test {
protected:
    void SetUp() override { logger->SetSinks({sink}); }

    std::vector<std::string> Logged() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.level == 60 && entry.component == "caller") out.push_back(entry.text);
        }
        return out;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("caller");
};

TEST_F(DelimitedMessageTest, FrameIsTheVarintLengthThenTheMessage) {
    const Rect rect = MakeRect(1, 2, 3, 4);
    EXPECT_EQ(Frame(rect), std::string("\x08\x08\x01\x10\x02\x18\x03\x20\x04", 9));

    ConnectionMonitorConfigs big;
    big.add_connections()->set_mode_id(std::string(200, 'm'));
    const std::string frame = Frame(big);
    ASSERT_EQ(frame.size(), 2 + big.ByteSizeLong());
    EXPECT_EQ(frame.substr(0, 2), "\xce\x01") << "206 as a varint";
}

TEST_F(DelimitedMessageTest, WriteHandsTheWholeFrameToOneWrite) {
    class RecordingStream : public ByteOutputStream {
    public:
        bool Write(const void* data, uint64_t length) override {
            writes.emplace_back(static_cast<const char*>(data), length);
            return accept;
        }
        bool accept = true;
        std::vector<std::string> writes;
    } out;
    const Rect rect = MakeRect(-1, 0, 0, 0);
    EXPECT_TRUE(WriteDelimitedMessage(rect, out));
    ASSERT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(out.writes[0].size(), 1 + rect.ByteSizeLong());

    out.accept = false;
    EXPECT_FALSE(WriteDelimitedMessage(rect, out)) << "the stream's answer is the result";
}

TEST_F(DelimitedMessageTest, EmptyInputReadsNothing) {
    StaticMemoryStream in{std::string_view()};
    Rect rect;
    EXPECT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::Incomplete);
    EXPECT_TRUE(Logged().empty());
}

struct BytesCase {
    const char* label;
    std::string bytes;
};
void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.label; }

class IncompleteFrameTest : public DelimitedMessageTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(IncompleteFrameTest, ConsumesAndLogsNothing) {
    const std::string& bytes = GetParam().bytes;
    StaticMemoryStream in{std::string_view(bytes)};
    Rect rect;
    EXPECT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::Incomplete);
    EXPECT_EQ(in.Available(), bytes.size());
    EXPECT_TRUE(Logged().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, IncompleteFrameTest,
    ::testing::Values(BytesCase{"VarintCutOff", "\x80"},
                      BytesCase{"LongVarintCutOff", "\xff\xff\xff\xff"},
                      BytesCase{"MessageCutOff", "\x05\x08\x01"},
                      BytesCase{"OnlyTheLength", "\x08"},
                      // 5 + 0x7ffffffa bytes: the longest frame that can still arrive.
                      BytesCase{"LongestReadableFrame", "\xfa\xff\xff\xff\x07\x08\x01"}),
    [](const auto& info) { return std::string(info.param.label); });

class BadLengthTest : public DelimitedMessageTest, public ::testing::WithParamInterface<BytesCase> {};

// However many bytes follow, no frame boundary can be found again: the
// reader must stop, not wait.
TEST_P(BadLengthTest, IsReportedAsLostWithNothingConsumed) {
    const std::string bytes = GetParam().bytes + Frame(MakeRect(9, 9, 9, 9));
    StaticMemoryStream in{std::string_view(bytes)};
    Rect rect;
    EXPECT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::BadLength);
    EXPECT_EQ(in.Available(), bytes.size());
    EXPECT_EQ(Logged(), std::vector<std::string>{"Bad message length in stream - cannot read on"});
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BadLengthTest,
    ::testing::Values(BytesCase{"VarintTooLong", std::string(11, '\xff')},
                      BytesCase{"VarintOfSixBytes", std::string("\x80\x80\x80\x80\x80\x00", 6)},
                      BytesCase{"LengthOver32Bits", "\xff\xff\xff\xff\x1f"},
                      BytesCase{"FrameOneByteOverIntMax", "\xfb\xff\xff\xff\x07"},
                      BytesCase{"LengthBeyondTwoGibibytes", "\xff\xff\xff\xff\x0f"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DelimitedMessageTest, ReadsOneFrameAtATime) {
    const std::string bytes = Frame(MakeRect(1, 2, 3, 4)) + Frame(MakeRect(-5, -6, 7, 8));
    StaticMemoryStream in{std::string_view(bytes)};
    Rect rect;
    ASSERT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::Parsed);
    EXPECT_EQ(rect.x(), 1);
    EXPECT_EQ(in.Available(), bytes.size() - 9);
    ASSERT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::Parsed);
    EXPECT_EQ(rect.x(), -5);
    EXPECT_EQ(rect.height(), 8);
    EXPECT_EQ(in.Available(), 0u);
    EXPECT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::Incomplete);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(DelimitedMessageTest, LongFormOfTheLengthIsConsumedWithTheFrame) {
    const std::string bytes = std::string("\x82\x80\x00\x08\x01", 5) + "rest";
    StaticMemoryStream in{std::string_view(bytes)};
    client::RemoteMonitorConfig monitor;
    ASSERT_EQ(ReadDelimitedMessage(log, in, monitor), FrameStatus::Parsed);
    EXPECT_EQ(in.Available(), 4u);
}

struct BadFrameCase {
    const char* label;
    std::string content;
};
void PrintTo(const BadFrameCase& c, std::ostream* out) { *out << c.label; }

class BadFrameTest : public DelimitedMessageTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrameTest, IsSkippedAndLoggedOnce) {
    const std::string& content = GetParam().content;
    const std::string bytes = std::string(1, static_cast<char>(content.size())) + content + Frame(MakeRect(9, 9, 9, 9));
    StaticMemoryStream in{std::string_view(bytes)};
    ConnectionMonitorConfigs layouts;
    EXPECT_EQ(ReadDelimitedMessage(log, in, layouts), FrameStatus::ParseFailed);
    EXPECT_EQ(Logged(), std::vector<std::string>{"Unable to parse message from stream - skipping"});

    Rect next;
    ASSERT_EQ(ReadDelimitedMessage(log, in, next), FrameStatus::Parsed)
        << "the next frame is read after the skipped one";
    EXPECT_EQ(next.x(), 9);
}

// Contents for a ConnectionMonitorConfigs: connection 1 > monitor 1 > frame 4.
INSTANTIATE_TEST_SUITE_P(
    Contents, BadFrameTest,
    ::testing::Values(BadFrameCase{"FrameWithoutHeight", std::string("\x0a\x0a\x0a\x08\x22\x06\x08\x01\x10\x02\x18\x03", 12)},
                      BadFrameCase{"EmptyFrame", std::string("\x0a\x04\x0a\x02\x22\x00", 6)},
                      BadFrameCase{"LengthBeyondTheMessage", std::string("\x0a\x05\x12\x01", 4)},
                      BadFrameCase{"WireTypeSeven", std::string("\x0f\x01", 2)}),
    [](const auto& info) { return std::string(info.param.label); });

// A tag 0 or an end-group tag ends a message read from a limited stream: what
// came before it is the message, the rest of the frame is skipped with it.
TEST_F(DelimitedMessageTest, TagZeroOrEndGroupEndsTheMessageInsideItsFrame) {
    for (const std::string& stop : {std::string("\x00", 1), std::string("\x0c", 1)}) {
        const std::string content = std::string("\x08\x05", 2) + stop + std::string("\x10\x07", 2);
        const std::string bytes =
            std::string(1, static_cast<char>(content.size())) + content + Frame(MakeRect(9, 9, 9, 9));
        StaticMemoryStream in{std::string_view(bytes)};
        client::RemoteMonitorConfig monitor;
        ASSERT_EQ(ReadDelimitedMessage(log, in, monitor), FrameStatus::Parsed);
        Rect next;
        ASSERT_EQ(ReadDelimitedMessage(log, in, next), FrameStatus::Parsed)
            << "the next frame starts after the whole first one";
        EXPECT_EQ(next.x(), 9);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(DelimitedMessageTest, RectMissingARequiredFieldDoesNotRead) {
    Rect partial;
    partial.set_x(1);
    partial.set_y(2);
    partial.set_width(3);
    const std::string bytes = Frame(partial);  // writing does not check
    StaticMemoryStream in{std::string_view(bytes)};
    Rect rect;
    EXPECT_EQ(ReadDelimitedMessage(log, in, rect), FrameStatus::ParseFailed);
    EXPECT_EQ(in.Available(), 0u);
    EXPECT_EQ(Logged().size(), 1u);
}

TEST_F(DelimitedMessageTest, ReadingClearsTheMessageFirst) {
    client::RemoteMonitorConfig stored;
    stored.set_local_screen("1");
    const std::string bytes = Frame(stored);
    StaticMemoryStream in{std::string_view(bytes)};
    client::RemoteMonitorConfig monitor;
    monitor.set_monitor_id("old");
    ASSERT_EQ(ReadDelimitedMessage(log, in, monitor), FrameStatus::Parsed);
    EXPECT_FALSE(monitor.has_monitor_id());
    EXPECT_EQ(monitor.local_screen(), "1");
}

}  // namespace
}  // namespace vopa
