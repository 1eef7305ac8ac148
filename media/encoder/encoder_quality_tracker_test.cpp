/*
 * Runs the tracker on a clock moved by hand and checks, after a quantizer is judged, both the wish
 * for duplicates and the state of the active map. The map starts fully active, so an empty one
 * shows that OnQp cleared it. With a floor of 6, the quantizers 6 and 7 test the two sides of the
 * limit.
 */
#include "media/encoder/encoder_quality_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "media/encoder/encoder_active_map.h"
#include "media/testing/captured_storage.h"

namespace vopa {
namespace {

class EncoderQualityTrackerTest : public ::testing::Test {
protected:
    EncoderQualityTrackerTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        // The first Update resizes the map from nothing to 4 by 3 blocks and so sets all 12
        // entries to 1.
        map.Update(storage);
    }

    // Holds for an empty map with either value, so it says something only after the Update in the
    // constructor.
    bool MapIs(uint8_t value) const {
        return std::all_of(map.data(), map.data() + map.cols() * map.rows(), [value](uint8_t v) { return v == value; });
    }
    bool MapIsActive() const { return MapIs(1); }
    bool MapIsEmpty() const { return MapIs(0); }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    // The clock is read anew at each call, so an advance takes effect at once.
    EncoderQualityTracker tracker{logger->GetComponent("session"), [this] { return clock.Now(); }};
    testing::CapturedStorage storage{{64, 48}};
    EncoderActiveMap map{logger->GetComponent("session")};
};

TEST_F(EncoderQualityTrackerTest, BuiltInFloorIsSixAtEveryBitrate) {
    // 4194304 * 1024 is 2^32 and wraps to 0 in 32 bits; 4194303 is the last rate that does not
    // wrap.
    for (const uint32_t kbps : {0u, 1u, 1000u, 4194303u, 4194304u, std::numeric_limits<uint32_t>::max()}) {
        EXPECT_EQ(tracker.MinQp(kbps), 6) << kbps;
    }
}

TEST_F(EncoderQualityTrackerTest, StartsAllowingDuplicatesWithTheWindowClosed) {
    EXPECT_TRUE(tracker.allowDuplicates());
    EXPECT_EQ(tracker.bitrate(), 0u);
    // 40 is well above the floor, so it is the missing Touch alone that ends refining here.
    tracker.OnQp(40, map);
    EXPECT_FALSE(tracker.allowDuplicates());
    EXPECT_TRUE(MapIsEmpty());
}

TEST_F(EncoderQualityTrackerTest, InsideTheWindowQuantizerSevenKeepsRefining) {
    tracker.Touch("FBUpdate");
    tracker.OnQp(7, map);
    EXPECT_TRUE(tracker.allowDuplicates());
    EXPECT_TRUE(MapIsActive());
    EXPECT_THAT(sink->texts(), ::testing::ElementsAre("Touch dupe frame: FBUpdate"));
    EXPECT_EQ(sink->entries()[0].component, "rtc_venc_quality");
}

TEST_F(EncoderQualityTrackerTest, QuantizerSixEndsRefiningEvenInsideTheWindow) {
    tracker.Touch("FBUpdate");
    tracker.OnQp(6, map);
    EXPECT_FALSE(tracker.allowDuplicates());
    EXPECT_TRUE(MapIsEmpty());
}

TEST_F(EncoderQualityTrackerTest, WindowLastsTwoSecondsFromTheLastTouch) {
    tracker.Touch("FBUpdate");
    clock.AdvanceMilliseconds(1500);
    tracker.Touch("packet loss");
    // The clock now stands 3500 ms after the first touch, exactly at the deadline of the second;
    // the first one's ended at 2000 ms.
    clock.AdvanceMilliseconds(2000);
    tracker.OnQp(30, map);
    EXPECT_TRUE(tracker.allowDuplicates()) << "the deadline itself is inside";
    clock.Advance(TimeVal::FromMicroseconds(1));
    tracker.OnQp(30, map);
    EXPECT_FALSE(tracker.allowDuplicates());
    EXPECT_TRUE(MapIsEmpty());
}

TEST_F(EncoderQualityTrackerTest, UnknownQuantizerChangesNothing) {
    // A negative quantizer returns before the flag or the map is written.
    tracker.OnQp(-1, map);
    EXPECT_TRUE(tracker.allowDuplicates());
    EXPECT_TRUE(MapIsActive());
}

}  // namespace
}  // namespace vopa
