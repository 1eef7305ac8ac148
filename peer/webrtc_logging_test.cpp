/*
 * Tests the level mapping, the cleaning of single lines and the installed stream as a whole. The
 * fixture swaps a capturing sink into the process-wide logger, so what libwebrtc or a stream logs
 * can be read back as entries.
 */
#include "peer/webrtc_logging.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/logging/log.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

TEST(WebrtcLoggingTest, SeverityFollowsTheWrtcLevel) {
    const std::vector<std::pair<int32_t, rtc::LoggingSeverity>> table = {
        {10, rtc::LS_INFO},    {20, rtc::LS_INFO},    {30, rtc::LS_INFO},  {40, rtc::LS_WARNING},
        {50, rtc::LS_WARNING}, {60, rtc::LS_WARNING}, {255, rtc::LS_NONE},
    };
    for (const auto& [level, severity] : table) EXPECT_EQ(WebrtcLogSeverity(level), severity) << level;
}

class WebrtcLogLinesTest : public ::testing::Test {
protected:
    void SetUp() override { Logger::Instance()->SetSinks({sink}); }
    // The logger outlives the test, so the sink is taken out again.
    void TearDown() override { Logger::Instance()->SetSinks({}); }

    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

TEST_F(WebrtcLogLinesTest, LinesLoseTheirLineBreakAndSecrets) {
    ConnectVopaRtcLogging stream;
    stream.OnLogMessage(std::string("(port.cc:100): a line\r\n"));
    stream.OnLogMessage(std::string("a=ice-pwd:abcdefghijklmnopqrstuvwx\n"));
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].component, "wrtc");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, "(port.cc:100): a line");
    // Only the absence of the password is checked, so the redaction may put whatever it likes in
    // its place.
    EXPECT_EQ(entries[1].text.find("abcdefghijklmnopqrstuvwx"), std::string::npos) << entries[1].text;
}

TEST_F(WebrtcLogLinesTest, InstalledOnceLibwebrtcWarningsReachTheLog) {
    InitializeWebrtcSupport();
    // The second call must change nothing: a stream registered twice would deliver the warning
    // twice and make the count below 2.
    InitializeWebrtcSupport();
    RTC_LOG(LS_INFO) << "an info line";
    RTC_LOG(LS_WARNING) << "a warning line";
    int warnings = 0;
    for (const auto& entry : sink->entries()) {
        // The sink receives the lines of other components too.
        if (entry.component != "wrtc") continue;
        EXPECT_EQ(entry.text.find("an info line"), std::string::npos);
        warnings += entry.text.find("a warning line") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace vopa
