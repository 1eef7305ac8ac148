/*
 * Checks that the queue gives bytes back in order while writes and consumes alternate, and that
 * its maximum counts unread bytes only.
 */
#include "base/streams/byte_queue_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

std::string Readable(ByteInputStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

TEST(ByteQueueStreamTest, ReadsWhatWasWrittenInOrderAcrossConsumes) {
    ByteQueueStream stream(100);
    EXPECT_EQ(stream.Available(), 0u);
    ASSERT_TRUE(stream.Write("abcdef", 6));
    stream.Consume(2);
    ASSERT_TRUE(stream.Write("gh", 2));
    EXPECT_EQ(Readable(stream), "cdefgh");
    // Seven bytes are now consumed and one is unread, so the next write first drops the consumed
    // ones from the buffer.
    stream.Consume(5);
    ASSERT_TRUE(stream.Write("ij", 2));
    EXPECT_EQ(Readable(stream), "hij");
    stream.Consume(100);
    EXPECT_EQ(stream.Available(), 0u);
    ASSERT_TRUE(stream.Write("k", 1));
    EXPECT_EQ(Readable(stream), "k");
}

TEST(ByteQueueStreamTest, RefusesWritesPastTheMaximumOfUnreadBytes) {
    ByteQueueStream stream(4);
    ASSERT_TRUE(stream.Write("abc", 3));
    EXPECT_FALSE(stream.Write("de", 2));
    EXPECT_EQ(Readable(stream), "abc");
    // Two unread bytes remain, so two more reach the maximum of four exactly.
    stream.Consume(1);
    EXPECT_TRUE(stream.Write("de", 2));
    EXPECT_EQ(Readable(stream), "bcde");
}

}  // namespace
}  // namespace vopa
