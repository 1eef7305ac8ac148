#include "transport/ev_buffer_byte_stream.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "transport/testing/owned_evbuffer.h"

namespace vopa {
namespace {

using transport::testing::OwnedEvBuffer;

class EvBufferByteStreamTest : public ::testing::Test {
protected:
    // Two chunks, so reads must pull the bytes together.
    void SetUp() override {
        evbuffer_add(buffer_.get(), "hello ", 6);
        evbuffer_add_reference(buffer_.get(), "world", 5, nullptr, nullptr);
    }

    std::string Readable() {
        return std::string(reinterpret_cast<const char*>(stream_.Data()), stream_.Available());
    }

    OwnedEvBuffer buffer_{evbuffer_new()};
    EvBufferByteStream stream_{buffer_.get()};
};

TEST_F(EvBufferByteStreamTest, ReadsAcrossChunksAndWrites) {
    EXPECT_EQ(stream_.Available(), 11u);
    EXPECT_EQ(Readable(), "hello world");
    EXPECT_TRUE(stream_.Write("!", 1));
    EXPECT_TRUE(stream_.Write(nullptr, 0));
    EXPECT_EQ(Readable(), "hello world!");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream_.Data(7)), 7), "hello w");
}

TEST_F(EvBufferByteStreamTest, FindsTextAcrossChunksOrMinusOne) {
    struct Case {
        const char* text;
        int64_t offset;
    };
    for (const Case& c : {Case{"o w", 4}, Case{"world", 6}, Case{"h", 0}, Case{"worlds", -1}, Case{"x", -1}}) {
        EXPECT_EQ(stream_.Find(c.text), c.offset) << c.text;
    }
}

TEST_F(EvBufferByteStreamTest, ConsumeMovesTheReadPositionBackOrResetsIt) {
    struct Case {
        uint64_t position;
        uint64_t consumed;
        uint64_t expected;
    };
    // Fewer than the position: moved back by the consumed bytes, never past
    // the remaining length; as many or more: back to 0.
    for (const Case& c : {Case{8, 3, 5}, Case{11, 1, 10}, Case{20, 5, 6}, Case{4, 4, 0}, Case{2, 9, 0}}) {
        buffer_.reset(evbuffer_new());
        evbuffer_add(buffer_.get(), "hello world", 11);
        stream_.SetBuffer(buffer_.get());
        stream_.SetReadPosition(c.position);
        stream_.Consume(c.consumed);
        EXPECT_EQ(stream_.readPosition(), c.expected) << c.position << " " << c.consumed;
        EXPECT_EQ(stream_.Available(), 11 - c.consumed);
    }
}

TEST_F(EvBufferByteStreamTest, ReadUntilConsumesTheDelimiter) {
    std::string out;
    ASSERT_TRUE(stream_.ReadUntil(out, " "));
    EXPECT_EQ(out, "hello");
    EXPECT_EQ(Readable(), "world");
    EXPECT_FALSE(stream_.ReadUntil(out, " "));
}

}  // namespace
}  // namespace vopa
