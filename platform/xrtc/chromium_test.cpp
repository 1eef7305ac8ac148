// The engine against headless Chromium, in a network namespace of the
// test's own with only 127.0.0.1: a page answers our offer and echoes what
// arrives on our data channel.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/testing/chromium_answerer.h"
#include "platform/testing/private_network.h"
#include "platform/testing/xrtc_echo_call.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

constexpr size_t kMessageSize = 16 * 1024;

class XrtcChromiumTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_F(XrtcChromiumTest, PageAnswersOurOfferAndEchoesTheDataChannel) {
    // Before any thread starts: the engine's threads and Chromium follow.
    ASSERT_TRUE(testing::EnterPrivateLoopbackNetwork());
    testing::XrtcEchoCall call;
    std::string offer;
    ASSERT_EQ(call.MakeOffer(offer), "");
    testing::ChromiumAnswerer chromium(offer);
    ASSERT_TRUE(chromium.started());
    const std::optional<std::string> answer = chromium.WaitForAnswer();
    ASSERT_TRUE(answer);
    ASSERT_EQ(call.AcceptAnswer(*answer), "");
    EXPECT_EQ(call.Echo(1024 * 1024, kMessageSize), "");
}

}  // namespace
}  // namespace vopa::platform
