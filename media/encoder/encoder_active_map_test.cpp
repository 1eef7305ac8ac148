/*
 * Checks which blocks the active map switches on for given dirty rectangles, and what Update
 * leaves in the ring. The fixture's 1920x1080 storage gives 120 by 68 blocks. Fit runs the first,
 * resizing Update and then empties the map, so later Updates of the same size take the rectangle
 * path and a test sees only its own blocks. Log lines land in a capture sink, which shows the
 * rectangles that were looked at one by one.
 */
#include "media/encoder/encoder_active_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/logging/log_level.h"
#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "media/testing/captured_storage.h"

namespace vopa {
namespace {

using Block = std::pair<int32_t, int32_t>;  // column, row

class EncoderActiveMapTest : public ::testing::Test {
protected:
    EncoderActiveMapTest() {
        // The map logs its rectangles at trace level, so the sink would stay empty without this
        // rule.
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    // A map fitted to the storage, then emptied, so that what a rectangle
    // activates can be seen on its own.
    void Fit() {
        map.Update(storage);
        map.Fill(0);
    }

    // Reads the map row by row, the layout in which Update writes it, and gives the set of columns
    // and rows whose entry is not 0.
    std::set<Block> Active() const {
        std::set<Block> active;
        for (int32_t row = 0; row < map.rows(); ++row) {
            for (int32_t col = 0; col < map.cols(); ++col) {
                if (map.data()[row * map.cols() + col]) active.insert({col, row});
            }
        }
        return active;
    }

    // Must be declared before map, whose initialiser asks the logger for a component.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::CapturedStorage storage{{1920, 1080}};
    EncoderActiveMap map{logger->GetComponent("session")};
};

TEST_F(EncoderActiveMapTest, FirstFrameMakesTheWholePictureActive) {
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.Update(storage));
    // 1920 / 16 is exactly 120, while 1080 / 16 is 67.5, so a 68th row takes the last 8 lines.
    EXPECT_EQ(map.cols(), 120);
    EXPECT_EQ(map.rows(), 68);
    EXPECT_EQ(Active().size(), 120u * 68u);
}

TEST_F(EncoderActiveMapTest, NewSizeMakesEverythingActiveAndDropsPendingRectangles) {
    Fit();
    testing::CapturedStorage smaller({640, 480});
    smaller.ring().Push({0, 0, 16, 16});
    EXPECT_TRUE(map.Update(smaller));
    EXPECT_EQ(map.cols(), 40);
    EXPECT_EQ(map.rows(), 30);
    EXPECT_EQ(Active().size(), 40u * 30u);
    EXPECT_EQ(smaller.ring().Pending(), 0u);
    // No trace line shows that the rectangle was consumed without being converted to blocks.
    EXPECT_THAT(sink->texts(), ::testing::IsEmpty());
}

TEST_F(EncoderActiveMapTest, SameSizeWithoutRectanglesIsNoChange) {
    Fit();
    EXPECT_FALSE(map.Update(storage));
    testing::CapturedStorage ringless({1920, 1080});
    EXPECT_FALSE(map.Update(*ringless.GetUnderlying()));
    EXPECT_TRUE(Active().empty());
}

struct RectCase {
    Rect rect;
    std::set<Block> active;
};

TEST_F(EncoderActiveMapTest, RectanglesActivateTheBlocksTheyTouch) {
    const RectCase cases[] = {
        {{0, 0, 1, 1}, {{0, 0}}},
        {{15, 15, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{16, 0, 16, 16}, {{1, 0}}},
        {{1904, 1056, 16, 16}, {{119, 66}}},
        {{1904, 1064, 16, 16}, {{119, 66}, {119, 67}}},
        {{1904, 1072, 16, 8}, {{119, 67}}},
        // Outside the map or empty: nothing.
        {{1904, 1072, 17, 8}, {}},
        // Block numbers truncate toward zero: -1 still lies in block 0.
        {{-1, 0, 16, 16}, {{0, 0}}},
        {{-17, 0, 16, 16}, {}},
        {{0, -16, 16, 16}, {}},
        {{32, 32, 0, 5}, {}},
        {{32, 32, 5, -3}, {}},
        {{0x7fffffff, 0, 0x7fffffff, 1}, {}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect);
        // Empties the map again, so that no blocks carry over from the case before.
        Fit();
        storage.ring().Push(c.rect);
        // True even where no block is activated: the result tells that a rectangle was read, not
        // that the map changed.
        EXPECT_TRUE(map.Update(storage));
        EXPECT_EQ(Active(), c.active);
        EXPECT_EQ(storage.ring().Pending(), 0u);
    }
}

TEST_F(EncoderActiveMapTest, EveryRectangleIsTracedWithItsBlocks) {
    Fit();
    storage.ring().Push({15, 15, 2, 2});
    // Lies outside the map, yet is expected in the log, because the trace comes before the bounds
    // test.
    storage.ring().Push({-16, 0, 16, 16});
    map.Update(storage);
    EXPECT_THAT(sink->texts(), ::testing::ElementsAre(
                                   "Dirty Rect: (x:15, y:15, w:2, h:2) -> activemap: (x:0, y:0, w:2, h:2)",
                                   "Dirty Rect: (x:-16, y:0, w:16, h:16) -> activemap: (x:-1, y:0, w:1, h:1)"));
    EXPECT_EQ(sink->entries()[0].component, "rtc_venc_drect");
}

TEST_F(EncoderActiveMapTest, GrowingRectanglesInEitherOrderActivateTheLargerOne) {
    const std::set<Block> larger = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // In the first order the small rectangle is skipped as covered by the next; in the second it
    // is applied as well, but its block is already active.
    for (const auto& [first, second] : {std::pair<Rect, Rect>{{0, 0, 16, 16}, {0, 0, 32, 32}},
                                        std::pair<Rect, Rect>{{0, 0, 32, 32}, {0, 0, 16, 16}}}) {
        Fit();
        storage.ring().Push(first);
        storage.ring().Push(second);
        map.Update(storage);
        EXPECT_EQ(Active(), larger);
    }
}

TEST_F(EncoderActiveMapTest, RectangleCoveredByOneOutsideTheMapIsStillApplied) {
    // The covering rectangle activates nothing, so it cannot stand in.
    Fit();
    storage.ring().Push({1904, 0, 16, 16});
    // Blocks 118 to 121 cover block 119 of the first rectangle, but end past the last column, 119.
    storage.ring().Push({1888, 0, 64, 16});
    map.Update(storage);
    EXPECT_EQ(Active(), (std::set<Block>{{119, 0}}));
}

TEST_F(EncoderActiveMapTest, AtMostOneRingIsReadPerFrame) {
    Fit();
    for (int i = 0; i < 1500; ++i) storage.ring().Push({0, 0, 16, 16});
    EXPECT_TRUE(map.Update(storage));
    // The first Update reads 1024 and leaves 476, which is within one ring, so nothing is dropped
    // and the second Update reads the rest.
    EXPECT_EQ(storage.ring().Pending(), 1500u - 1024u);
    EXPECT_TRUE(map.Update(storage));
    EXPECT_EQ(storage.ring().Pending(), 0u);
}

TEST_F(EncoderActiveMapTest, BeyondTwoRingsTheOldestSurplusIsDropped) {
    Fit();
    for (int i = 0; i < 2500; ++i) storage.ring().Push({0, 0, 16, 16});
    map.Update(storage);
    // Of 2500 rectangles 1024 are read and 452 more are dropped unread, 1476 in all, which leaves
    // exactly one ring.
    EXPECT_EQ(storage.ring().Pending(), 1024u);
}

}  // namespace
}  // namespace vopa
