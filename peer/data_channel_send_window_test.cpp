/*
 * Checks the send window's arithmetic by itself, without a channel, at the edges of its limits.
 */
#include "peer/data_channel_send_window.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(DataChannelSendWindowTest, CutsWritesIntoChunksUntilTheLimit) {
    DataChannelSendWindow window;
    EXPECT_EQ(window.NextChunk(1 << 20), 262144u);
    EXPECT_EQ(window.NextChunk(1000), 1000u);
    EXPECT_EQ(window.NextChunk(0), 0u);
    // One byte under the limit still allows a full chunk; only the next call sees the queue as
    // full.
    window.Queued(4194303);
    EXPECT_EQ(window.NextChunk(1 << 20), 262144u);
    window.Queued(262144);
    EXPECT_EQ(window.NextChunk(1 << 20), 0u);
}

TEST(DataChannelSendWindowTest, ReportsBelowTheThresholdResumeWriting) {
    struct Case {
        uint64_t reported;
        bool writable;
    };
    // The threshold is exclusive: 524288 does not resume writing, 524287 does.
    for (const Case& test : {Case{524288, false}, Case{524287, true}, Case{0, true}, Case{4194304, false}}) {
        DataChannelSendWindow window;
        // Queued beforehand to show that a report replaces the count and is not added to it.
        window.Queued(1 << 20);
        EXPECT_EQ(window.Reported(test.reported), test.writable) << test.reported;
        EXPECT_EQ(window.queued(), test.reported);
    }
}

}  // namespace
}  // namespace vopa
