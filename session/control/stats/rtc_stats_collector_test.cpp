/*
 * Pins the exact text of the two statistics lines and the behaviour of the collector's history:
 * what Record keeps, what it evicts and what DumpToLog writes. The samples are told apart by their
 * encoder timestamp, which the tests read back from History or find after "TS:" in the dump. The
 * collector takes its time from the fixture's `now`, so a test moves the clock by changing that
 * member between calls. Log lines end in a capture sink instead of a real log, where texts and
 * levels can be compared.
 */
#include "session/control/stats/rtc_stats_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/heap_bytes.h"
#include "base/testing/scoped_time_zone.h"
#include "session/control/stats/stats_format.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;

rtcproto::StatsMinMaxAvgInt64 Cell(uint64_t count, int64_t min, int64_t avg, int64_t max) {
    rtcproto::StatsMinMaxAvgInt64 cell;
    cell.set_count(count);
    cell.set_min(min);
    cell.set_avg(avg);
    cell.set_max(max);
    return cell;
}

// Fills two of the encoder's cells and leaves the rest at count 0, so that each formatted line
// shows both filled and blank cells.
rtcproto::StatsMesg EncoderSample(uint64_t timestamp) {
    rtcproto::StatsMesg sample;
    auto& combined = *sample.mutable_video_encoder()->mutable_combined();
    combined.set_timestamp_ms(timestamp);
    *combined.mutable_encode_time_us() = Cell(7, 1, 2, 3);
    *combined.mutable_rtt_ms() = Cell(123, -5, 40, 123456789);
    return sample;
}

// A cell with count 0 as the formatter prints it: "00", then blanks of the column width in place
// of min, avg and max.
const std::string kEmpty8 = "00x(        ,        ,        )";
const std::string kEmpty3 = "00x(   ,   ,   )";

TEST(StatsFormatTest, EncoderLine) {
    // The width is a minimum, not a limit: 123456789 has nine digits and is printed whole in its
    // 8-column cell. The count is padded to two digits, so 7 becomes "07" while 123 stays as it
    // is.
    EXPECT_EQ(FormatEncoderStats(EncoderSample(42).video_encoder().combined()),
              "TS:42 ET:07x(       1,       2,       3) FS:" + kEmpty8 + " ZV:" + kEmpty8 + " ZVM:" + kEmpty8 +
                  " RTT:123x(      -5,      40,123456789) PL:" + kEmpty8 + " TBR:" + kEmpty8 + ", MFPS:" + kEmpty8);
}

TEST(StatsFormatTest, CaptureLinePutsFieldThreeBeforeFieldTwo) {
    rtcproto::StatsDesktopCaptureMesg capture;
    capture.set_timestamp(9);
    *capture.mutable_blk_stats() = Cell(1, 2, 2, 2);
    *capture.mutable_bcp_stats() = Cell(12, 1, 5, 1000);
    EXPECT_EQ(FormatCaptureStats(capture),
              "DCTS:9 BCP:12x(  1,  5,1000) BLK:01x(  2,  2,  2) CMP:" + kEmpty3 + " LT:" + kEmpty3);
    // A default message still gives a full line, with timestamp 0 and every cell blank.
    EXPECT_EQ(FormatCaptureStats({}), "DCTS:0 BCP:" + kEmpty3 + " BLK:" + kEmpty3 + " CMP:" + kEmpty3 + " LT:" + kEmpty3);
}

// Member order matters here: the collector's initializer uses the logger and its clock reads
// `now`, so both are declared before it and outlive it.
class RtcStatsCollectorTest : public ::testing::Test {
protected:
    RtcStatsCollectorTest() {
        logger->SetSinks({sink});
        // Lets info lines of every component through to the sink; DumpToLog writes at that level.
        logger->SetLevelRules({Logger::LevelRule(".*", "info")});
    }

    // In UTC this instant has the time of day 22:13:20.123456, from which the dump tests derive
    // their line prefixes.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::microseconds(1700000000123456));
    // Fixes the local zone, so that the expected times of day do not depend on the machine running
    // the test.
    testing::ScopedTimeZone zone{"UTC0"};
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    RtcStatsCollector collector{logger->GetComponent(""), [this] { return now; }};
};

TEST_F(RtcStatsCollectorTest, RecordKeepsACopyWithTheArrivalTime) {
    collector.Record("a", EncoderSample(1));
    const auto history = collector.History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].connection_id(), "a");
    // The clock's 1700000000123456 microseconds times 1000.
    EXPECT_EQ(history[0].time_ns(), 1700000000123456000u);
    EXPECT_EQ(history[0].stats().video_encoder().combined().timestamp_ms(), 1u);
}

TEST_F(RtcStatsCollectorTest, TheSampleAfterTheLastPlaceEvictsTheOldest) {
    // The bound is inclusive, so 1801 samples numbered 0 to 1800 are recorded; number 0 is evicted
    // and 1 to 1800 remain.
    for (uint64_t i = 0; i <= RtcStatsCollector::kMaxEntries; ++i) collector.Record("a", EncoderSample(i));
    const auto history = collector.History();
    ASSERT_EQ(history.size(), 1800u);
    EXPECT_EQ(history.front().stats().video_encoder().combined().timestamp_ms(), 1u);
    EXPECT_EQ(history.back().stats().video_encoder().combined().timestamp_ms(), 1800u);
}

TEST_F(RtcStatsCollectorTest, TheHistoryIsBoundedByBytesAsWellAsByCount) {
    const size_t sampleBytes = 1 << 20;
    rtcproto::StatsMesg large = EncoderSample(0);
    large.mutable_peer_connection()->set_stats_json(std::string(sampleBytes, 'x'));
    const size_t before = testing::HeapBytesInUse();
    // 64 samples of 1 MiB would reach the byte bound by their text alone; 32 more make 96, far
    // below the 1800 entries at which the count would start to evict.
    const uint64_t count = RtcStatsCollector::kMaxSampleBytes / sampleBytes + 32;
    for (uint64_t i = 1; i <= count; ++i) {
        large.mutable_video_encoder()->mutable_combined()->set_timestamp_ms(i);
        collector.Record("a", large);
    }
    // Measures real heap use rather than the collector's own sum; the 2 MiB on top leave room for
    // what the entries need besides the samples.
    EXPECT_LT(testing::HeapBytesInUse(), before + RtcStatsCollector::kMaxSampleBytes + (2 << 20));
    const auto history = collector.History();
    EXPECT_LT(history.size(), count);
    EXPECT_EQ(history.back().stats().video_encoder().combined().timestamp_ms(), count);
    // Small samples take the room that the large ones leave.
    for (uint64_t i = 0; i < RtcStatsCollector::kMaxEntries; ++i) collector.Record("a", EncoderSample(i));
    // Fails if evicting a large sample did not give its bytes back, because the small ones would
    // then be pushed out before reaching 1800.
    EXPECT_EQ(collector.History().size(), RtcStatsCollector::kMaxEntries);
}

TEST_F(RtcStatsCollectorTest, ASampleLargerThanTheWholeBoundIsNotKept) {
    collector.Record("a", EncoderSample(1));
    rtcproto::StatsMesg huge = EncoderSample(2);
    // The text alone is as large as the whole bound, so the other fields take the sample over it.
    // The earlier sample must survive: the large one is refused before anything is evicted for it.
    huge.mutable_peer_connection()->set_stats_json(std::string(RtcStatsCollector::kMaxSampleBytes, 'x'));
    collector.Record("a", huge);
    const auto history = collector.History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].stats().video_encoder().combined().timestamp_ms(), 1u);
}

TEST_F(RtcStatsCollectorTest, DumpGroupsByConnectionInOrderOfFirstAppearance) {
    collector.Record("A", EncoderSample(1));
    now += std::chrono::milliseconds(1500);
    collector.Record("B", EncoderSample(2));
    // Without encoder statistics, connection C gets its header line but no sample line.
    rtcproto::StatsMesg captureOnly;
    captureOnly.mutable_desktop_capture()->set_timestamp(5);
    collector.Record("C", captureOnly);
    now += std::chrono::hours(1);
    // Recorded last, yet dumped within A's block ahead of B. The clock has moved by 1.5 seconds
    // and one hour, so 22:13:20:123 becomes 23:13:21:623.
    collector.Record("A", EncoderSample(3));
    collector.DumpToLog();
    const std::string encoder = " ET:07x(       1,       2,       3) FS:" + kEmpty8 + " ZV:" + kEmpty8 + " ZVM:" +
                                kEmpty8 + " RTT:123x(      -5,      40,123456789) PL:" + kEmpty8 + " TBR:" + kEmpty8 +
                                ", MFPS:" + kEmpty8;
    // The encoder samples carry no capture message, so the capture half of their lines shows the
    // defaults.
    const std::string capture = " DCTS:0 BCP:" + kEmpty3 + " BLK:" + kEmpty3 + " CMP:" + kEmpty3 + " LT:" + kEmpty3;
    EXPECT_THAT(sink->texts(), ElementsAre("-------- Stats for connection: A --------",
                                           "22:13:20:123  TS:1" + encoder + capture,
                                           "23:13:21:623  TS:3" + encoder + capture,
                                           "-------- Stats for connection: B --------",
                                           "22:13:21:623  TS:2" + encoder + capture,
                                           "-------- Stats for connection: C --------"));
    for (const auto& entry : sink->entries()) {
        EXPECT_EQ(entry.component, "stats");
        EXPECT_EQ(entry.level, LogLevel::Info);
    }
    // Dumping leaves the history in place, so a later dump can write it again.
    EXPECT_EQ(collector.History().size(), 4u);
}

TEST_F(RtcStatsCollectorTest, DumpWritesNothingForAnEmptyHistoryOrAboveInfo) {
    collector.DumpToLog();
    EXPECT_TRUE(sink->texts().empty());
    collector.Record("A", EncoderSample(1));
    // Raising the level silences the dump only; the sample stays in the history.
    logger->SetLevelRules({Logger::LevelRule("stats", "warn")});
    collector.DumpToLog();
    EXPECT_TRUE(sink->texts().empty());
    EXPECT_EQ(collector.History().size(), 1u);
}

}  // namespace
}  // namespace vopa
