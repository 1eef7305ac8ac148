/*
 * Runs KeyConvertExt inside a real KeyMapper: local keys go in, and the keys recorded on the way
 * to the remote computer are compared after each input. Each table case sets up one conversion and
 * plays its steps on a single mapper, so a step starts from whatever the earlier ones left held or
 * matched. Separate tests cover loss of focus, two conversions matched at once, and cloning.
 */
#include "session/keys/key_convert_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using keys::RdkOfKeysym;
using Events = std::vector<KeyMapper::KeyEvent>;

// One local input and what the remote computer gets for it.
struct Step {
    // Handed over in one call, so several keys here count as a single input.
    Events local;
    // In sending order; empty when the remote computer must get nothing.
    Events sent;
};

struct ConversionCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    KeyConvertExt::Settings settings;
    std::vector<Step> steps;
};

class KeyConvertExtTest : public ::testing::TestWithParam<ConversionCase> {
protected:
    KeyMapper mapper;
    // Declared after `mapper`, since members are constructed in that order and the recorder is
    // given the mapper.
    testing::KeyMapperRecorder recorder{mapper};
};

TEST_P(KeyConvertExtTest, SendsTheConvertedCombination) {
    mapper.AddExtension(std::make_unique<KeyConvertExt>(GetParam().settings));
    int step = 0;
    for (const Step& s : GetParam().steps) {
        mapper.ProcessLocalKeys(s.local);
        // Keys are taken after every step, so each expected list holds that step's keys alone.
        EXPECT_EQ(recorder.TakeKeys(), s.sent) << "step " << step;
        ++step;
    }
}

// The key is the same on both sides and only the modifier changes, Alt to 0x40, which arrives as
// Super_L. Not persistent, so the match ends when Left is released.
KeyConvertExt::Settings AltLeftToWinLeft() {
    KeyConvertExt::Settings s;
    s.fromGroupModifiers = keys::kAltGroup;
    s.fromRdk = rdk::Left;
    s.toModifiers = 0x40;
    s.toRdk = rdk::Left;
    return s;
}

// Persistent: Alt, 0x10 in the side mask, stays down remotely between two presses of Tab, until
// Win is released.
KeyConvertExt::Settings WinTabToAltTab() {
    KeyConvertExt::Settings s;
    s.fromGroupModifiers = keys::kWinGroup;
    s.fromRdk = rdk::Tab;
    s.toModifiers = 0x10;
    s.toRdk = rdk::Tab;
    s.persistent = true;
    return s;
}

// Has no from-key and no target key, so it matches as soon as Control is held, and the keys
// pressed after that pass through unchanged.
KeyConvertExt::Settings ControlToWin() {
    KeyConvertExt::Settings s;
    s.fromGroupModifiers = keys::kControlGroup;
    s.toModifiers = 0x40;
    s.persistent = true;
    return s;
}

// Leaves fromRdk at 0, so the key is recognized by scan code 0x10 whatever its key code; the case
// below presses it as 0x61.
KeyConvertExt::Settings RightControlScanCodeToCommandQ() {
    KeyConvertExt::Settings s;
    s.fromSideModifiers = 0x08;
    s.fromScanCode = 0x10;
    s.toModifiers = 0x40;
    s.toRdk = 0x71;
    return s;
}

// In the first case the remote mask goes from 0x10 to 0x40 before Left is tapped and back to 0x10
// on its release; by then the match is over, so the Alt release passes through. In the Shift and
// Control case, Control itself is not sent: its press is replaced by Super_L, and its release only
// lifts Super_L. The scan code case likewise keeps 0x61 from the remote computer, on press and on
// release.
INSTANTIATE_TEST_SUITE_P(
    Conversions, KeyConvertExtTest,
    ::testing::Values(
        ConversionCase{"AltLeftBecomesWinLeft",
                       AltLeftToWinLeft(),
                       {{{KeyDown(rdk::Alt_L)}, {KeyDown(rdk::Alt_L)}},
                        {{KeyDown(rdk::Left)},
                         {KeyUp(rdk::Alt_L), KeyDown(rdk::Super_L), KeyDown(rdk::Left), KeyUp(rdk::Left)}},
                        // The match ends; the Left release is no news to the remote computer.
                        {{KeyUp(rdk::Left)}, {KeyUp(rdk::Super_L), KeyDown(rdk::Alt_L)}},
                        {{KeyUp(rdk::Alt_L)}, {KeyUp(rdk::Alt_L)}}}},
        ConversionCase{"ExactConditionRefusesMoreModifiers",
                       AltLeftToWinLeft(),
                       {{{KeyDown(rdk::Alt_L), KeyDown(rdk::Shift_L)}, {KeyDown(rdk::Alt_L), KeyDown(rdk::Shift_L)}},
                        {{KeyDown(rdk::Left)}, {KeyDown(rdk::Left)}}}},
        ConversionCase{"PersistentAltTab",
                       WinTabToAltTab(),
                       {{{KeyDown(rdk::Super_L)}, {KeyDown(rdk::Super_L)}},
                        {{KeyDown(rdk::Tab)},
                         {KeyUp(rdk::Super_L), KeyDown(rdk::Alt_L), KeyDown(rdk::Tab), KeyUp(rdk::Tab)}},
                        {{KeyUp(rdk::Tab)}, {}},
                        {{KeyDown(rdk::Tab)}, {KeyDown(rdk::Tab), KeyUp(rdk::Tab)}},
                        // A held Tab repeats, and so does the switch.
                        {{KeyDown(rdk::Tab)}, {KeyDown(rdk::Tab), KeyUp(rdk::Tab)}},
                        {{KeyUp(rdk::Tab)}, {}},
                        {{KeyUp(rdk::Super_L)}, {KeyUp(rdk::Alt_L)}}}},
        ConversionCase{"SubsetConditionWithMoreModifiersHeld",
                       ControlToWin(),
                       {{{KeyDown(rdk::Shift_L)}, {KeyDown(rdk::Shift_L)}},
                        {{KeyDown(rdk::Control_L)}, {KeyDown(rdk::Super_L)}},
                        {{KeyDown(0x63)}, {KeyDown(0x63)}},
                        {{KeyUp(0x63)}, {KeyUp(0x63)}},
                        {{KeyUp(rdk::Control_L)}, {KeyUp(rdk::Super_L)}},
                        {{KeyUp(rdk::Shift_L)}, {KeyUp(rdk::Shift_L)}}}},
        ConversionCase{"FromKeyByScanCode",
                       RightControlScanCodeToCommandQ(),
                       {{{KeyDown(rdk::Control_R)}, {KeyDown(rdk::Control_R)}},
                        {{KeyDown(0x61, 0x10)},
                         {KeyUp(rdk::Control_R), KeyDown(rdk::Super_L), KeyDown(0x71), KeyUp(0x71)}},
                        {{KeyUp(0x61, 0x10)}, {KeyUp(rdk::Super_L), KeyDown(rdk::Control_R)}}}}),
    [](const auto& info) { return info.param.name; });

TEST(KeyConvertExtMatchTest, MatchedUntilTheInputAfterAndFocusLossReleases) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    mapper.AddExtension(std::make_unique<KeyConvertExt>(WinTabToAltTab()));
    // The extension now belongs to the mapper, so its state is read through the mapper's list.
    const KeyConvertExt* convert = mapper.GetConvertExtensions().front();
    mapper.ProcessLocalKeys({KeyDown(rdk::Super_L)});
    EXPECT_FALSE(convert->IsMatched());
    mapper.ProcessLocalKeys({KeyDown(rdk::Tab)});
    EXPECT_TRUE(convert->IsMatched());
    // Drops the keys sent so far, so that the check below sees only what the loss of focus sends.
    recorder.TakeKeys();
    mapper.OnWindowFocusChanged(false);
    EXPECT_FALSE(convert->IsMatched());
    // Win is still held locally, yet it is not pressed again; Alt just goes up.
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Alt_L)));
    EXPECT_EQ(mapper.RemoteState(), KeyMapper::KeyState());
}

// Both conversions start from Control. The first has already turned it into Win when Left
// completes the second, so the second stores the remote mask 0x40 and not the local Control. When
// Left is released, that mask brings Win back; storing the local modifier would have pressed a
// Control the remote computer had not been holding.
TEST(KeyConvertExtMatchTest, AMatchInsideAnotherRestoresWhatTheRemoteHeld) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    KeyConvertExt::Settings home;
    // toModifiers stays 0, so the remote computer gets the target key with no modifier held, which
    // is why Win goes up before the tap.
    home.fromGroupModifiers = keys::kControlGroup;
    home.fromRdk = rdk::Left;
    home.toRdk = RdkOfKeysym(0xFF50);
    mapper.AddExtension(std::make_unique<KeyConvertExt>(ControlToWin()));
    mapper.AddExtension(std::make_unique<KeyConvertExt>(home));
    mapper.ProcessLocalKeys({KeyDown(rdk::Control_L)});
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L)));
    mapper.ProcessLocalKeys({KeyDown(rdk::Left)});
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Super_L), KeyDown(home.toRdk), KeyUp(home.toRdk)));
    // Win, which the control conversion still wants, comes back; not Control.
    mapper.ProcessLocalKeys({KeyUp(rdk::Left)});
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L)));
    // Only the control conversion is still matched here, and its end lifts Win.
    mapper.ProcessLocalKeys({KeyUp(rdk::Control_L)});
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Super_L)));
}

TEST(KeyConvertExtTest, CloneCopiesTheSettings) {
    const KeyConvertExt convert(WinTabToAltTab());
    const auto copy = convert.Clone();
    EXPECT_EQ(copy->GetType(), 0);
    EXPECT_EQ(copy->GetName(), "Convert");
    // Clone returns the base type, so the settings can be reached only after a cast down.
    EXPECT_EQ(static_cast<KeyConvertExt&>(*copy).settings().toRdk, rdk::Tab);
}

}  // namespace
}  // namespace vopa
