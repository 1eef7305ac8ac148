/*
 * Checks the level mapping and the way of a line from libwebrtc, or from a direct sink call, to
 * the logger. The Logger is shared by the whole process, so each test that captures lines sets its
 * own sink and clears it at the end.
 */
#include "base/rtc/webrtc_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/logging/log_component.h"
#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

TEST(WebrtcSupportTest, WrtcLevelsChooseWhatLibwebrtcProduces) {
    // 30 is the highest level here that still gives info and 40 the lowest that gives warnings, so
    // a shifted boundary shows up.
    const struct {
        int32_t level;
        rtc::LoggingSeverity severity;
    } cases[] = {
        {10, rtc::LS_INFO},    {20, rtc::LS_INFO},    {30, rtc::LS_INFO},  {40, rtc::LS_WARNING},
        {50, rtc::LS_WARNING}, {60, rtc::LS_WARNING}, {255, rtc::LS_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(WebrtcLogSeverityFor(c.level), c.severity) << c.level;
}

TEST(WebrtcSupportTest, LibwebrtcLinesReachWrtcWithoutTrailingWhiteSpace) {
    const auto sink = std::make_shared<testing::CaptureSink>();
    Logger::Instance()->SetSinks({sink});
    InitializeWebrtcSupport();
    InitializeWebrtcSupport();  // once per process: a second call changes nothing
    RTC_LOG(LS_WARNING) << "socket trouble \r\n";
    // The sink is registered at warning severity by default, so libwebrtc drops this line before
    // OnLogMessage is called.
    RTC_LOG(LS_INFO) << "below the default severity";
    // A direct call bypasses libwebrtc's threshold and prefix, so the captured text must equal
    // "direct line" exactly.
    ConnectVopaRtcLogging().OnLogMessage("direct line\n\t ");
    bool warned = false;
    for (const auto& entry : sink->entries()) {
        if (entry.component != "wrtc") continue;
        EXPECT_EQ(entry.text.find("below the default severity"), std::string::npos);
        EXPECT_NE(entry.text.back(), '\n');
        // Only the end is compared because libwebrtc may put a source location before the message.
        if (entry.text.ends_with("socket trouble")) warned = true;
    }
    EXPECT_TRUE(warned);
    const auto texts = sink->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "direct line"), texts.end());
    Logger::Instance()->SetSinks({});
}

TEST(WebrtcSupportTest, QuotedDescriptionsLoseTheirSecrets) {
    const auto sink = std::make_shared<testing::CaptureSink>();
    Logger::Instance()->SetSinks({sink});
    ConnectVopaRtcLogging().OnLogMessage("a=ice-pwd:abcdefghijklmnopqrstuvwx\n");
    const auto texts = sink->texts();
    // Cleared before the ASSERT, which returns from the test on failure and would leave the sink
    // installed.
    Logger::Instance()->SetSinks({});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("abcdefghijklmnopqrstuvwx"), std::string::npos) << texts[0];
}

}  // namespace
}  // namespace vopa
