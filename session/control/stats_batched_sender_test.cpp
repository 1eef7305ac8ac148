/*
 * Runs the sender on a manual clock and runner, so that requests and sends fall on exact
 * milliseconds, and reads what went out from the frames the control writes. On each request the
 * fixture notes the time and then calls the test's onRequest hook, which plays the producer by
 * recording samples. With the clock starting at 1000 ms, attaching at once gives the first request
 * at 2000 and its send at 2250. The merge, take and average functions are also tested directly.
 */
#include "session/control/stats_batched_sender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_output_stream.h"
#include "base/testing/manual_thread_runner.h"
#include "proto/frame_reader.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

// The timestamp is just a mark that tells one sample from another.
rtcproto::StatsMesg EncoderSample(uint64_t timestamp) {
    rtcproto::StatsMesg sample;
    sample.mutable_video_encoder()->mutable_combined()->set_timestamp_ms(timestamp);
    return sample;
}

rtcproto::StatsMesg CaptureSample(uint64_t timestamp) {
    rtcproto::StatsMesg sample;
    sample.mutable_desktop_capture()->set_timestamp(timestamp);
    return sample;
}

// The statistics of every frame written, with the clock's milliseconds.
class StatsStream : public ByteOutputStream {
public:
    explicit StatsStream(const testing::ManualClock& clock) : clock_(clock) {}
    bool Write(const void* data, uint64_t length) override {
        rtcproto::ControlPeer message;
        const auto read = proto::ReadFrame({static_cast<const uint8_t*>(data), length}, message);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function returning bool.
        EXPECT_EQ(read.status, proto::FrameStatus::Parsed);
        // A frame without statistics would be stored too, as an empty message, and so upset the
        // counts the tests check.
        sent.emplace_back(static_cast<int64_t>(clock_.Now().TotalMicroseconds() / 1000), message.stats());
        return true;
    }
    std::vector<std::pair<int64_t, rtcproto::StatsMesg>> sent;

private:
    const testing::ManualClock& clock_;
};

class StatsBatchedSenderTest : public ::testing::Test {
protected:
    StatsBatchedSenderTest() {
        control->SetRunner(&runner);
        control->SetOutputStream(&stream);
        requests = control->OnRequestStats.connect([this] {
            // Noted before the hook runs, so the hook can tell from the size of requestTimes which
            // request it is answering.
            requestTimes.push_back(static_cast<int64_t>(clock.Now().TotalMicroseconds() / 1000));
            if (onRequest) onRequest();
        });
    }
    void RunFor(int64_t ms) { runner.RunFor(clock, TimeVal::FromMilliseconds(ms)); }

    // Members are destroyed in reverse order, so the sender goes before the stream, control,
    // runner and clock it works with.
    std::shared_ptr<Logger> logger = Logger::Create();
    testing::ManualClock clock;  // starts at 1000 ms
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "rtc");
    StatsStream stream{clock};
    StatsBatchedSender sender{logger->GetComponent("session"), clock.AsClock()};
    std::function<void()> onRequest;
    std::vector<int64_t> requestTimes;
    signals::connection requests;
};

TEST_F(StatsBatchedSenderTest, SendsTheLatestPartOfEachKindAQuarterSecondAfterEachRequest) {
    int round = 0;
    // Round 1 records the encoder marks 1, 2 and 10 around capture mark 1, so 10 and 1 must be
    // what is sent; round 3 ends on encoder mark 30.
    onRequest = [&] {
        ++round;
        if (round == 2) return;  // nobody records in the second period
        control->RecordStats(EncoderSample(1));
        control->RecordStats(CaptureSample(round));
        control->RecordStats(EncoderSample(2));
        control->RecordStats(EncoderSample(round * 10));
    };
    sender.SetControl(control);
    // Runs to 4300, which takes in the requests at 2000, 3000 and 4000 and the sends due 250 ms
    // after each. The one at 3250 finds an empty batch.
    RunFor(3300);
    EXPECT_EQ(requestTimes, (std::vector<int64_t>{2000, 3000, 4000}));
    ASSERT_EQ(stream.sent.size(), 2u) << "nothing goes out for an empty period";
    EXPECT_EQ(stream.sent[0].first, 2250);
    EXPECT_EQ(stream.sent[0].second.video_encoder().combined().timestamp_ms(), 10u);
    EXPECT_EQ(stream.sent[0].second.desktop_capture().timestamp(), 1u);
    EXPECT_EQ(stream.sent[1].first, 4250);
    EXPECT_EQ(stream.sent[1].second.video_encoder().combined().timestamp_ms(), 30u);
}

TEST_F(StatsBatchedSenderTest, PartialSampleKeepsTheOtherParts) {
    rtcproto::StatsMesg batch;
    MergeStatsIntoBatch(batch, EncoderSample(5));
    rtcproto::StatsMesg decoder;
    decoder.mutable_video_decoder()->mutable_decode_time_us()->set_count(1);
    decoder.mutable_peer_connection()->set_stats_json("{}");
    MergeStatsIntoBatch(batch, decoder);
    MergeStatsIntoBatch(batch, CaptureSample(7));
    rtcproto::StatsMesg encoderWithoutCombined;
    // Calling the mutable accessor is enough to mark the encoder part as present, though it has no
    // combined statistics. Merging it must leave mark 5 in place.
    encoderWithoutCombined.mutable_video_encoder();
    MergeStatsIntoBatch(batch, encoderWithoutCombined);

    EXPECT_EQ(batch.video_encoder().combined().timestamp_ms(), 5u);
    EXPECT_EQ(batch.desktop_capture().timestamp(), 7u);
    EXPECT_EQ(batch.video_decoder().decode_time_us().count(), 1u);
    EXPECT_EQ(batch.peer_connection().stats_json(), "{}");

    const std::optional<rtcproto::StatsMesg> taken = TakeBatchedStats(batch);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->has_video_encoder());
    EXPECT_EQ(batch.ByteSizeLong(), 0u) << "taking empties the batch";
    EXPECT_FALSE(TakeBatchedStats(batch));
}

TEST_F(StatsBatchedSenderTest, DetachDropsThePendingSendAndTheBatchGoesOutAfterReattaching) {
    onRequest = [&] {
        // Only the first request is answered, so a sample sent after reattaching can only be the
        // one held over.
        if (requestTimes.size() == 1) control->RecordStats(CaptureSample(42));
    };
    sender.SetControl(control);
    RunFor(1100);  // the request at 2000, its send due at 2250
    // The clock is at 2100, with the send still 150 ms away. Detaching cancels it but keeps the
    // sample in the batch.
    sender.SetControl(nullptr);
    RunFor(2000);  // to 4100
    EXPECT_TRUE(stream.sent.empty());
    sender.SetControl(control);
    RunFor(1300);  // to 5400
    // The interval starts anew on attaching: 4100 + 1000 gives 5100, not the 5000 that the earlier
    // rhythm would have reached.
    EXPECT_EQ(requestTimes, (std::vector<int64_t>{2000, 5100}));
    ASSERT_EQ(stream.sent.size(), 1u);
    EXPECT_EQ(stream.sent[0].first, 5350);
    EXPECT_EQ(stream.sent[0].second.desktop_capture().timestamp(), 42u);
}

TEST(UpdateMinMaxAvgTest, RunningValuesRoundHalvesAwayFromZero) {
    struct Case {
        std::vector<int64_t> samples;
        int64_t min, max, avg;
    };
    for (const Case& c : {Case{{10, 20, 31}, 10, 31, 20}, Case{{1, 2}, 1, 2, 2}, Case{{-1, -2}, -2, -1, -2},
                          Case{{7}, 7, 7, 7}}) {
        rtcproto::StatsMinMaxAvgInt64 cell;
        for (int64_t sample : c.samples) UpdateMinMaxAvg(cell, sample);
        SCOPED_TRACE(c.samples.size());
        EXPECT_EQ(cell.min(), c.min);
        EXPECT_EQ(cell.max(), c.max);
        EXPECT_EQ(cell.avg(), c.avg);
        EXPECT_EQ(cell.count(), c.samples.size());
    }
    // The average can be read between samples: (10 + 20) / 2 is 15 without any rounding.
    rtcproto::StatsMinMaxAvgInt64 cell;
    UpdateMinMaxAvg(cell, 10);
    UpdateMinMaxAvg(cell, 20);
    EXPECT_EQ(cell.avg(), 15);
}

}  // namespace
}  // namespace vopa
