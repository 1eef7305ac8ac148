/*
 * Sends samples through a real RtcControl and checks both places where RtcStatsOutput leaves them,
 * the collector's history and the log.
 */
#include "session/control/rtc_stats_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "session/control/rtc_control.h"
#include "session/control/stats/rtc_stats_collector.h"
#include "session/control/stats/stats_format.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;

// The capture part is always there, so a sample without encoder data is still a statistics
// message.
rtcproto::ControlPeerAndEvent Sample(bool withEncoder) {
    rtcproto::ControlPeerAndEvent unit;
    rtcproto::StatsMesg& stats = *unit.mutable_peer_in()->mutable_stats();
    stats.mutable_desktop_capture()->set_timestamp(3);
    if (withEncoder) stats.mutable_video_encoder()->mutable_combined()->set_timestamp_ms(77);
    return unit;
}

TEST(RtcStatsOutputTest, RecordsEverySampleAndLogsItsEncoderLine) {
    auto logger = Logger::Create();
    auto sink = std::make_shared<testing::CaptureSink>();
    logger->SetSinks({sink});
    // The encoder line is a debug line and needs this level to reach the sink.
    logger->SetLevelRules({Logger::LevelRule("rtc_stats", "debug")});
    RtcStatsCollector collector(logger->GetComponent(""));
    auto control = std::make_shared<RtcControl>(logger->GetComponent("rtc_control"), "rtc");
    RtcStatsOutput output(logger->GetComponent("rdc"), &collector);
    output.SetControl(control);
    output.SetConnectionId("pc-7");

    control->ProcessMessage(Sample(true));
    control->ProcessMessage(Sample(false));
    // After detaching, the third sample must leave no trace, though it has encoder data and would
    // otherwise be both recorded and logged.
    output.SetControl(nullptr);
    control->ProcessMessage(Sample(true));

    const auto history = collector.History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].connection_id(), "pc-7");
    EXPECT_EQ(history[0].stats().video_encoder().combined().timestamp_ms(), 77u);
    EXPECT_FALSE(history[1].stats().has_video_encoder());
    std::vector<std::string> lines;
    for (const auto& entry : sink->entries()) {
        if (entry.component == "rtc_stats") lines.push_back(entry.text);
    }
    // Exactly one line: the second sample has no encoder part and the third came too late.
    EXPECT_THAT(lines, ElementsAre(FormatEncoderStats(Sample(true).peer_in().stats().video_encoder().combined())));
}

}  // namespace
}  // namespace vopa
