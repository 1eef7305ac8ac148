/*
 * Checks that field trials are validated, taken once, and then readable through libwebrtc's
 * lookup.
 */
#include <gtest/gtest.h>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"
#include "system_wrappers/include/field_trial.h"

namespace vopa::platform {
namespace {

using testing::XrtcErrorText;

// The whole suite is one process: the trials are taken once.
TEST(XrtcFieldTrialTest, TakesTheTrialsOnceAsGiven) {
    // Refused texts come first, because the first accepted one uses up the single chance: null, a
    // missing final slash, an empty group.
    EXPECT_NE(XrtcErrorText(XRTC_FieldTrial_Set(nullptr)), "");
    EXPECT_NE(XrtcErrorText(XRTC_FieldTrial_Set("WebRTC-FlexFEC-03/Enabled")), "");
    EXPECT_NE(XrtcErrorText(XRTC_FieldTrial_Set("WebRTC-FlexFEC-03//")), "");

    EXPECT_EQ(XrtcErrorText(XRTC_FieldTrial_Set(
                  "WebRTC-FlexFEC-03/Enabled/WebRTC-Video-Pacing/max_delay:0/"
                  "WebRTC-VopaExt/inactive_duration:2500ms,pacer_max_burst_size_bytes:10485760/")),
              "");
    EXPECT_EQ(webrtc::field_trial::FindFullName("WebRTC-FlexFEC-03"), "Enabled");
    EXPECT_EQ(webrtc::field_trial::FindFullName("WebRTC-Video-Pacing"), "max_delay:0");
    EXPECT_EQ(webrtc::field_trial::FindFullName("WebRTC-VopaExt"),
              "inactive_duration:2500ms,pacer_max_burst_size_bytes:10485760");

    // Well formed, yet refused because trials are already set; the earlier value must survive.
    EXPECT_NE(XrtcErrorText(XRTC_FieldTrial_Set("WebRTC-FlexFEC-03/Disabled/")), "");
    EXPECT_EQ(webrtc::field_trial::FindFullName("WebRTC-FlexFEC-03"), "Enabled");
    // The error objects made above must all be released by now.
    EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
}

}  // namespace
}  // namespace vopa::platform
