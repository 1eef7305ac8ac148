/*
 * Drives the deferring extension through a real mapper and checks which keys and timer requests
 * come out. The fixture holds back the modifiers in mask 0xF0 with a delay of 300 ms, and the
 * recorder works with a runner on a manual clock, so Wait decides when a timer runs. TakeKeys and
 * TakeTimerRequests empty what they return, so each check sees only what came since the last one.
 * The last two tests build their own mapper, to put a conversion in front or to use a delay of
 * zero.
 */
#include "session/keys/key_mod_defer_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/modifier_tables.h"
#include "session/keys/remote_key_code.h"
#include "session/keys/testing/key_mapper_recorder.h"

namespace vopa {
namespace {

namespace rdk = keys::rdk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KeyDown;
using testing::KeyUp;

constexpr uint16_t kLeftDown = KeyMapper::kMousePressed | KeyMapper::kMouseLeft;
constexpr uint16_t kLeftUp = KeyMapper::kMouseReleased | KeyMapper::kMouseLeft;

class KeyModDeferExtTest : public ::testing::Test {
protected:
    KeyModDeferExtTest() { mapper.AddExtension(std::make_unique<KeyModDeferExt>(0xF0, 300)); }

    void Press(int32_t rdk) { mapper.ProcessLocalKeys({KeyDown(rdk)}); }
    void Release(int32_t rdk) { mapper.ProcessLocalKeys({KeyUp(rdk)}); }
    void Wait(uint64_t ms) { runner.RunFor(clock, TimeVal::FromMilliseconds(ms)); }

    // The runner uses the clock, and the recorder uses both the mapper and the runner, so the
    // members must stay in this order.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder{mapper, &runner};
};

TEST_F(KeyModDeferExtTest, ALoneWinTapGoesOutWhenTheTimerRuns) {
    Press(rdk::Super_L);
    Release(rdk::Super_L);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
    const auto requests = recorder.TakeTimerRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].schedule);
    EXPECT_EQ(requests[0].delayMs, 300u);
    // One millisecond short of the delay of 300, so the tap must not be out yet.
    Wait(299);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
    Wait(1);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L), KeyUp(rdk::Super_L)));
    // The extension clears the id when the timer expires, so sending the tap asks for no cancel.
    EXPECT_THAT(recorder.TakeTimerRequests(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, AKeyPressedWithWinGetsWinFirst) {
    Press(rdk::Super_L);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
    Press(0x65);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L), KeyDown(0x65)));
    // Win is still down locally, so the extension stays in PassingThrough and both releases go
    // straight out.
    Release(0x65);
    Release(rdk::Super_L);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(0x65), KeyUp(rdk::Super_L)));
    // Back to holding back once nothing is held.
    Press(rdk::Alt_L);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, AClickWithAltGetsAltFirst) {
    Press(rdk::Alt_L);
    mapper.OnMouseButtonsChanged(kLeftDown);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Alt_L)));
    mapper.OnMouseButtonsChanged(kLeftUp);
    // The button release has returned the extension to idle with an empty snapshot, so this is a
    // plain release and starts no timer.
    Release(rdk::Alt_L);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Alt_L)));
}

TEST_F(KeyModDeferExtTest, FocusLostWhileHoldingBackDropsTheModifier) {
    Press(rdk::Alt_L);
    mapper.OnWindowFocusChanged(false);
    mapper.OnWindowFocusChanged(true);
    // Neither the mapper nor the extension remembers the press, so no release is sent and no timer
    // starts.
    Release(rdk::Alt_L);
    Wait(1000);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, FocusLostWhileWaitingCancelsTheTimer) {
    Press(rdk::Super_R);
    Release(rdk::Super_R);
    ASSERT_EQ(recorder.PendingTimers(), 1u);
    mapper.OnWindowFocusChanged(false);
    EXPECT_EQ(recorder.PendingTimers(), 0u);
    Wait(1000);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, AKeyWhileWaitingSendsTheTapAtOnce) {
    Press(rdk::Super_L);
    Release(rdk::Super_L);
    Press(0x61);
    // The tap is completed before 0x61, so that key reaches the remote without Win.
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L), KeyUp(rdk::Super_L), KeyDown(0x61)));
    EXPECT_EQ(recorder.PendingTimers(), 0u);
    Wait(1000);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, OtherModifiersAreNotHeldBack) {
    Press(rdk::Control_L);
    Press(rdk::Shift_R);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Control_L), KeyDown(rdk::Shift_R)));
}

TEST_F(KeyModDeferExtTest, AMenuShortcutDropsTheHeldBackModifier) {
    Press(rdk::Alt_L);
    mapper.OnAppConsumedKey();
    Release(rdk::Alt_L);
    Wait(1000);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyModDeferExtTest, APendingTimerIsCancelledWhenTheChainGoes) {
    Press(rdk::Super_L);
    Release(rdk::Super_L);
    // Drops the scheduling request, leaving only the cancel from the extension's destructor to
    // count.
    recorder.TakeTimerRequests();
    mapper.ClearExtensions();
    const auto requests = recorder.TakeTimerRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].schedule);
    EXPECT_EQ(recorder.PendingTimers(), 0u);
}

TEST(KeyModDeferExtConversionTest, AConversionUsesTheHeldBackAltAndDropsIt) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    KeyConvertExt::Settings settings;
    settings.fromGroupModifiers = keys::kAltGroup;
    settings.fromRdk = rdk::Left;
    settings.toModifiers = 0x40;
    settings.toRdk = rdk::Left;
    // The conversion must run first, since the deferring extension looks at keyConsumed when its
    // turn comes.
    mapper.AddExtension(std::make_unique<KeyConvertExt>(settings));
    mapper.AddExtension(std::make_unique<KeyModDeferExt>(0xF0, 300));
    mapper.ProcessLocalKeys({KeyDown(rdk::Alt_L)});
    mapper.ProcessLocalKeys({KeyDown(rdk::Left)});
    mapper.ProcessLocalKeys({KeyUp(rdk::Left)});
    // The snapshot still shows Alt, but conversionSeen_ makes this release reset the state instead
    // of starting a timer.
    mapper.ProcessLocalKeys({KeyUp(rdk::Alt_L)});
    EXPECT_THAT(recorder.TakeKeys(),
                ElementsAre(KeyDown(rdk::Super_L), KeyDown(rdk::Left), KeyUp(rdk::Left), KeyUp(rdk::Super_L)));
    EXPECT_THAT(recorder.TakeTimerRequests(), IsEmpty());
}

TEST(KeyModDeferExtCloneTest, CloneKeepsTheSettingsButNoTimer) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    auto defer = std::make_unique<KeyModDeferExt>(0xF0, 0);
    auto copy = defer->Clone();
    EXPECT_EQ(copy->GetType(), 1);
    EXPECT_EQ(copy->GetName(), "Defer");
    // Without a delay a lone tap goes out as soon as the key is up.
    mapper.AddExtension(std::move(copy));
    mapper.ProcessLocalKeys({KeyDown(rdk::Alt_R)});
    mapper.ProcessLocalKeys({KeyUp(rdk::Alt_R)});
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Alt_R), KeyUp(rdk::Alt_R)));
    EXPECT_THAT(recorder.TakeTimerRequests(), IsEmpty());
}

}  // namespace
}  // namespace vopa
