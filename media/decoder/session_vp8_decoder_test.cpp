/*
 * Checks what the session's VP8 decoder is wired to, by casting the returned interface back to the
 * concrete class and by looking at the control's signal. No packet is decoded here.
 */
#include "media/decoder/session_vp8_decoder.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "media/decoder/rtc_vp8_decoder.h"
#include "media/pooled_storage_factory.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

TEST(SessionVP8Decoder, DecoderStatsListenToTheSessionWhileTheDecoderLives) {
    const auto log = Logger::Create()->GetComponent("test");
    const auto control = std::make_shared<RtcControl>(log, "rtc");
    auto decoder = MakeSessionVP8Decoder(log, control, std::make_shared<PooledStorageFactory>(), std::nullopt);
    auto* vp8 = dynamic_cast<RtcVP8Decoder*>(decoder.get());
    ASSERT_NE(vp8, nullptr);
    EXPECT_FALSE(vp8->serializeDecoding);
    EXPECT_TRUE(control->OnRequestStats.has_targets());
    // The control outlives the decoder here, so an empty signal afterwards shows that the
    // statistics went with the decoder and left no subscription behind.
    decoder.reset();
    EXPECT_FALSE(control->OnRequestStats.has_targets());
}

TEST(SessionVP8Decoder, ThreadLimitSerialisesDecoding) {
    const auto log = Logger::Create()->GetComponent("test");
    const auto control = std::make_shared<RtcControl>(log, "rtc");
    // A limit of 3 must arrive unchanged and switch serialising on by itself.
    auto decoder = MakeSessionVP8Decoder(log, control, std::make_shared<PooledStorageFactory>(), 3);
    auto* vp8 = dynamic_cast<RtcVP8Decoder*>(decoder.get());
    ASSERT_NE(vp8, nullptr);
    EXPECT_TRUE(vp8->serializeDecoding);
    EXPECT_EQ(vp8->maxThreads, 3);
}

}  // namespace
}  // namespace vopa
