// The engine against an independent WebRTC stack: python3-aiortc answers
// our offer on 127.0.0.1 and echoes what arrives on our data channel.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/testing/line_process.h"
#include "platform/testing/xrtc_echo_call.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

// aiortc takes messages of at most 64 KiB.
constexpr size_t kMessageSize = 16 * 1024;

class XrtcAiortcTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_F(XrtcAiortcTest, AnswersOurOfferAndEchoesTheDataChannel) {
    testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER});
    ASSERT_TRUE(aiortc.started());
    testing::XrtcEchoCall call;
    std::string offer;
    ASSERT_EQ(call.MakeOffer(offer), "");
    ASSERT_TRUE(aiortc.WriteLine(offer));
    const std::optional<std::string> answer = aiortc.ReadLine(testing::kXrtcWaitLimit);
    ASSERT_TRUE(answer);
    ASSERT_EQ(call.AcceptAnswer(*answer), "");
    EXPECT_EQ(call.Echo(1024 * 1024, kMessageSize), "");
}

}  // namespace
}  // namespace vopa::platform
