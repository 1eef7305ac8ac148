/*
 * Checks what KeyMapper sends to the remote for local keys, focus changes, mouse buttons, group
 * modifiers, key sequences and timers. The recorder attached to the mapper collects the outgoing
 * keys, and TakeKeys empties it, so some tests call it once just to discard the setup. A
 * FakeExtension in the chain notes each event it is shown and can add keys of its own through a
 * callback. Mouse buttons and key sequences run from tables of cases. The log tests change the
 * sinks and levels of the shared Logger and set fixed ones again afterwards.
 */
#include "session/keys/key_mapper.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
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
using Kind = KeyMapper::ExtEventKind;

// An extension that runs a test's function and notes what it was shown.
class FakeExtension : public KeyMapper::KeyMapperExt {
public:
    using Body = std::function<void(KeyMapper&, KeyMapper::ExtEvent&)>;

    // A copy taken as the event arrives, before the body runs, because both the event and the
    // mapper can change afterwards.
    struct Seen {
        Kind kind;
        int32_t mouseButtons;
        std::vector<KeyMapper::KeyEvent> localKeys;
        std::vector<KeyMapper::KeyEvent> preKeys;
    };

    FakeExtension(std::vector<Seen>& seen, Body body = {}) : seen_(seen), body_(std::move(body)) {}

    void Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) override {
        seen_.push_back({event.kind, mapper.mouseButtons(), event.localKeys, event.preKeys});
        if (body_) body_(mapper, event);
    }
    std::unique_ptr<KeyMapperExt> Clone() const override { return std::make_unique<FakeExtension>(seen_, body_); }
    // A type other than 0 keeps this extension out of GetConvertExtensions.
    int32_t GetType() const override { return 9; }
    std::string GetName() const override { return "Fake"; }

private:
    // Borrowed from the test and shared with clones, so it must outlive every Process call.
    std::vector<Seen>& seen_;
    Body body_;
};

class KeyMapperTest : public ::testing::Test {
protected:
    void Press(int32_t rdk) { mapper.ProcessLocalKeys({KeyDown(rdk)}); }
    void Release(int32_t rdk) { mapper.ProcessLocalKeys({KeyUp(rdk)}); }

    KeyMapper mapper;
    // The recorder attaches to the mapper, so the mapper has to be declared first.
    testing::KeyMapperRecorder recorder{mapper};
    std::vector<FakeExtension::Seen> seen;
};

TEST_F(KeyMapperTest, RepeatedPressesAllGoOutWithOneRelease) {
    Press(0x61);
    Press(0x61);
    Press(0x61);
    Release(0x61);
    // The remote no longer holds the key, so this second release is dropped.
    Release(0x61);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(0x61), KeyDown(0x61), KeyDown(0x61), KeyUp(0x61)));
    EXPECT_THAT(mapper.RemoteState().pressedKeys(), IsEmpty());
}

TEST_F(KeyMapperTest, ReleaseOfAKeyPressedBeforeFocusIsNotSent) {
    Release(0x61);
    Release(rdk::Shift_L);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyMapperTest, ReleaseTakesTheCodesOfThePressTheRemoteSaw) {
    mapper.ProcessLocalKeys({{0x41, 0x141, true, 0x1E}});
    // The release has another code and a second field of 0, yet the same scan code. What goes out
    // repeats the 0x41 and 0x141 of the press, so the remote releases the key it holds.
    mapper.ProcessLocalKeys({{0x61, 0, false, 0x1E}});
    EXPECT_THAT(recorder.TakeKeys(),
                ElementsAre(KeyMapper::KeyEvent{0x41, 0x141, true, 0x1E}, KeyMapper::KeyEvent{0x41, 0x141, false, 0x1E}));
}

TEST_F(KeyMapperTest, LosingFocusReleasesWhatTheRemoteHolds) {
    Press(rdk::Control_L);
    Press(0x63);
    recorder.TakeKeys();
    mapper.OnWindowFocusChanged(false);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Control_L), KeyUp(0x63)));
    EXPECT_EQ(mapper.LocalState(), keys::KeyState());
    EXPECT_EQ(mapper.RemoteState(), keys::KeyState());
    mapper.OnWindowFocusChanged(true);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
    // The keys let go of elsewhere are no news.
    Release(0x63);
    Release(rdk::Control_L);
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST_F(KeyMapperTest, FocusReportsOnlyChanges) {
    mapper.AddExtension(std::make_unique<FakeExtension>(seen));
    // The mapper starts out focused, so this is no change.
    mapper.OnWindowFocusChanged(true);
    EXPECT_THAT(seen, IsEmpty());
    mapper.OnWindowFocusChanged(false);
    mapper.OnWindowFocusChanged(false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Kind::FocusChanged);
    EXPECT_FALSE(mapper.focused());
}

// Each entry of `flags` is one OnMouseButtonsChanged call, and a call may cause no event, one or
// two.
struct MouseCase {
    const char* name;
    std::vector<uint16_t> flags;
    std::vector<int32_t> buttonsSeen;  // mouseButtons at each kind-2 event
    int32_t buttonsAfter;
};

class KeyMapperMouseTest : public KeyMapperTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(KeyMapperMouseTest, RunsAChangeOfTheButtonsThroughTheExtensions) {
    mapper.AddExtension(std::make_unique<FakeExtension>(seen));
    for (const uint16_t flags : GetParam().flags) mapper.OnMouseButtonsChanged(flags);
    std::vector<int32_t> buttons;
    for (const auto& event : seen) {
        EXPECT_EQ(event.kind, Kind::MouseButtonsChanged);
        buttons.push_back(event.mouseButtons);
    }
    EXPECT_EQ(buttons, GetParam().buttonsSeen);
    EXPECT_EQ(mapper.mouseButtons(), GetParam().buttonsAfter);
}

// A wheel turn counts as a press and a release in one call: with 0x1 held, bit 0x8 gives 0x9 and
// then 0x1 again. Held buttons add up, so 0x2 followed by 0x4 is seen as 0x6.
INSTANTIATE_TEST_SUITE_P(
    Flags, KeyMapperMouseTest,
    ::testing::Values(MouseCase{"Wheel", {0x200}, {0x8, 0}, 0},
                      MouseCase{"LeftClick", {0x1 | 0x4, 0x2 | 0x4}, {0x1, 0}, 0},
                      MouseCase{"RightHeldMiddlePressed", {0x1 | 0x8, 0x1 | 0x10}, {0x2, 0x6}, 0x6},
                      MouseCase{"WheelWhileHeld", {0x1 | 0x4, 0x20}, {0x1, 0x9, 0x1}, 0x1},
                      // A move with nothing changed is no change.
                      MouseCase{"Move", {0, 0x2 | 0x4}, {}, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(KeyMapperTest, GroupModifiersBecomeLeftKeysInOneInput) {
    mapper.AddExtension(std::make_unique<FakeExtension>(seen));
    // Mask 3 is Shift and Control. Both changes arrive in a single event, and the releases come in
    // the reverse order of the presses.
    mapper.OnGroupModifiersChanged(3);
    mapper.OnGroupModifiersChanged(0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_THAT(seen[0].localKeys, ElementsAre(KeyDown(rdk::Shift_L), KeyDown(rdk::Control_L)));
    EXPECT_THAT(seen[1].localKeys, ElementsAre(KeyUp(rdk::Control_L), KeyUp(rdk::Shift_L)));
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Shift_L), KeyDown(rdk::Control_L), KeyUp(rdk::Control_L),
                                                 KeyUp(rdk::Shift_L)));
}

TEST_F(KeyMapperTest, GroupModifiersKeepTheSideAlreadyHeld) {
    Press(rdk::Shift_R);
    mapper.OnGroupModifiersChanged(keys::kShiftGroup | keys::kAltGroup);
    // Shift_R already covers the Shift group, so only Alt_L is added: 0x02 | 0x10 = 0x12.
    EXPECT_EQ(mapper.LocalState().sideModifiers(), 0x12u);
    mapper.OnGroupModifiersChanged(keys::kAltGroup);
    EXPECT_EQ(mapper.LocalState().sideModifiers(), 0x10u);
}

struct SequenceCase {
    const char* name;
    std::vector<int32_t> held;
    std::vector<int32_t> sequence;
    std::vector<KeyMapper::KeyEvent> sent;
};

class KeyMapperSequenceTest : public KeyMapperTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeyMapperSequenceTest, SendsTheCombinationAndRestoresTheHeldModifiers) {
    for (const int32_t rdk : GetParam().held) Press(rdk);
    recorder.TakeKeys();
    // The sequence may release held modifiers on the way, but must leave the remote with the same
    // side mask.
    const uint32_t heldMask = mapper.RemoteState().sideModifiers();
    mapper.SendKeySequence(GetParam().sequence);
    EXPECT_EQ(recorder.TakeKeys(), GetParam().sent);
    EXPECT_EQ(mapper.RemoteState().sideModifiers(), heldMask);
}

// A sequence with modifiers first lets go of the held ones and presses them again at the end; one
// without modifiers leaves them down. A modifier named twice is pressed once. When a held
// Control_L is also part of the sequence, it is released and pressed anew, then stays down because
// it was held before.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyMapperSequenceTest,
    ::testing::Values(
        SequenceCase{"CtrlAltDel",
                     {},
                     {rdk::Control_L, rdk::Alt_L, rdk::Delete},
                     {KeyDown(rdk::Control_L), KeyDown(rdk::Alt_L), KeyDown(rdk::Delete), KeyUp(rdk::Delete),
                      KeyUp(rdk::Alt_L), KeyUp(rdk::Control_L)}},
        SequenceCase{"ShiftHeldAroundControl",
                     {rdk::Shift_R},
                     {rdk::Control_L, 0x61, rdk::Control_L},
                     {KeyUp(rdk::Shift_R), KeyDown(rdk::Control_L), KeyDown(0x61), KeyUp(0x61), KeyUp(rdk::Control_L),
                      KeyDown(rdk::Shift_R)}},
        SequenceCase{"NoModifiersLeavesHeldOnes", {rdk::Shift_R}, {0x61, 0x62}, {KeyDown(0x61), KeyUp(0x61), KeyDown(0x62), KeyUp(0x62)}},
        // A held key of the sequence is pressed again: everything is sent.
        SequenceCase{"HeldModifierOfTheSequence",
                     {rdk::Control_L},
                     {rdk::Control_L, 0x76},
                     {KeyUp(rdk::Control_L), KeyDown(rdk::Control_L), KeyDown(0x76), KeyUp(0x76)}}),
    [](const auto& info) { return info.param.name; });

// Keys in preKeys go out before the local key, and a key appended to sendKeys goes out after it.
TEST_F(KeyMapperTest, KeysOfExtensionsGoOutFirstInChainOrder) {
    mapper.AddExtension(std::make_unique<FakeExtension>(
        seen, [](KeyMapper&, KeyMapper::ExtEvent& event) { event.preKeys.push_back(KeyDown(rdk::Super_L)); }));
    mapper.AddExtension(std::make_unique<FakeExtension>(seen, [](KeyMapper&, KeyMapper::ExtEvent& event) {
        event.preKeys.push_back(KeyDown(rdk::F1));
        event.sendKeys.push_back(KeyUp(rdk::F1));
    }));
    Press(0x65);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L), KeyDown(rdk::F1), KeyDown(0x65), KeyUp(rdk::F1)));
    ASSERT_EQ(seen.size(), 2u);
    // The snapshot precedes the body, so the second extension sees the first one's key but not its
    // own F1.
    EXPECT_THAT(seen[1].preKeys, ElementsAre(KeyDown(rdk::Super_L)));
}

TEST_F(KeyMapperTest, ConvertExtensionsAreThoseOfTypeZeroAndClearingEndsTheChain) {
    auto first = std::make_unique<KeyConvertExt>(KeyConvertExt::Settings{});
    auto second = std::make_unique<KeyConvertExt>(KeyConvertExt::Settings{});
    const KeyConvertExt* firstPointer = first.get();
    const KeyConvertExt* secondPointer = second.get();
    mapper.AddExtension(std::move(first));
    mapper.AddExtension(std::make_unique<FakeExtension>(seen));
    mapper.AddExtension(std::move(second));
    EXPECT_THAT(mapper.GetConvertExtensions(), ElementsAre(firstPointer, secondPointer));
    mapper.ClearExtensions();
    EXPECT_THAT(mapper.GetConvertExtensions(), IsEmpty());
    Press(0x61);
    EXPECT_THAT(seen, IsEmpty());
}

TEST_F(KeyMapperTest, AppConsumedKeyAndTimersReachTheExtensions) {
    mapper.AddExtension(std::make_unique<FakeExtension>(seen, [](KeyMapper&, KeyMapper::ExtEvent& event) {
        // The id is only compared, never dereferenced, so any pointer value serves.
        if (event.kind == Kind::TimerExpired && event.timerId == reinterpret_cast<void*>(7)) {
            event.preKeys.push_back(KeyDown(rdk::Super_L));
        }
    }));
    mapper.OnAppConsumedKey();
    mapper.OnTimerExpired(reinterpret_cast<void*>(7));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, Kind::AppConsumedKey);
    EXPECT_EQ(seen[1].kind, Kind::TimerExpired);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Super_L)));
}

// Logger is shared by the whole process, so the destructor must undo the setup, or later tests
// would keep this sink and level.
class KeyMapperLogTest : public KeyMapperTest {
protected:
    // Member initialisers run before this body, so `sink` already exists although it is declared
    // last.
    KeyMapperLogTest() { Logger::Instance()->SetSinks({sink}); }
    ~KeyMapperLogTest() override {
        Logger::Instance()->SetSinks({});
        Logger::Instance()->SetLevelRules({Logger::LevelRule("keymap", "info")});
    }

    // Shift goes up before the letter, so the press is 0x51 but the release is 0x71. The mapper
    // then has to rewrite the release, which brings out that log line too. The extension adds 0x7A
    // to each event.
    void TypeWithAnExtensionAdding() {
        mapper.AddExtension(std::make_unique<FakeExtension>(
            seen, [](KeyMapper&, KeyMapper::ExtEvent& event) { event.preKeys.push_back(KeyDown(0x7A)); }));
        Press(rdk::Shift_L);
        Press(0x51);
        Release(rdk::Shift_L);
        Release(0x71);
    }

    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

TEST_F(KeyMapperLogTest, KeyCharactersStayBelowTheDebugLevel) {
    Logger::Instance()->SetLevelRules({Logger::LevelRule("keymap", "debug")});
    TypeWithAnExtensionAdding();
    const auto entries = sink->entries();
    // Without any entry the loop below would pass and prove nothing.
    EXPECT_FALSE(entries.empty());
    for (const auto& entry : entries) {
        EXPECT_GT(entry.level, LogLevel::Sensitive);
        // The opening bracket ties the search to the printed character, so a plain q or z inside a
        // message does not count.
        for (const char* typed : {"(q", "(Q", "(z"}) EXPECT_EQ(entry.text.find(typed), std::string::npos) << entry.text;
    }
}

TEST_F(KeyMapperLogTest, KeyCharactersAreLoggedAtTheSensitiveLevel) {
    Logger::Instance()->SetLevelRules({Logger::LevelRule("keymap", "sensitive")});
    TypeWithAnExtensionAdding();
    const auto texts = sink->texts();
    // The texts must match the log messages letter for letter; sc:0xffffffff is a scan code of -1
    // printed as unsigned hex.
    EXPECT_THAT(texts, ::testing::Contains("Local keys pressed: 0x51(Q sc:0xffffffff) DOWN"));
    EXPECT_THAT(texts, ::testing::Contains("Extension of type 'Fake' added key seq: 0x7a(z sc:0xffffffff) DOWN"));
    EXPECT_THAT(texts, ::testing::Contains(
                           "Modifiying Remote RDK. FROM:0x71(q sc:0xffffffff) UP  TO:0x51(Q sc:0xffffffff) UP"));
    // Finding the text once is not enough: no entry may show the character at another level.
    for (const auto& entry : sink->entries()) {
        if (entry.text.find("(Q") != std::string::npos) {
            EXPECT_EQ(entry.level, LogLevel::Sensitive) << entry.text;
        }
    }
}

}  // namespace
}  // namespace vopa
