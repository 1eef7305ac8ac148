/*
 * Checks that the factory yields an RtcVP8Encoder and that the session's stats event has a target
 * while that encoder exists and none afterwards.
 */
#include "media/encoder/session_vp8_encoder.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "media/encoder/rtc_vp8_encoder.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

TEST(SessionVP8Encoder, EncoderControlListensToTheSessionWhileTheEncoderLives) {
    const auto log = Logger::Create()->GetComponent("test");
    const auto control = std::make_shared<RtcControl>(log, "rtc");
    auto encoder = MakeSessionVP8Encoder(log, control, 4);
    EXPECT_NE(dynamic_cast<RtcVP8Encoder*>(encoder.get()), nullptr);
    EXPECT_TRUE(control->OnRequestStats.has_targets());
    // The session control is still held here, so the target must vanish through the encoder's end
    // alone.
    encoder.reset();
    EXPECT_FALSE(control->OnRequestStats.has_targets());
}

}  // namespace
}  // namespace vopa
