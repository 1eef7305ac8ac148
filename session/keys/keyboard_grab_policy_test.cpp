/*
 * Drives the policy through its setters and checks the exact sequence of GrabChanged values, where
 * true is a grab and false a release. The fixture records each signal in `changes`, so a repeated
 * or needless signal fails a test just as a lacking one does. The debugger's presence is a plain
 * flag that a test can switch midway.
 */
#include "session/keys/keyboard_grab_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KeyboardGrabPolicyTest : public ::testing::Test {
protected:
    KeyboardGrabPolicyTest() {
        connection_ = policy.GrabChanged.connect([this](bool grab) { changes.push_back(grab); });
    }
    ~KeyboardGrabPolicyTest() override { connection_.disconnect(); }

    // Meets every condition except activation, so a following SetWindowActive(true) is what starts
    // the grab.
    void Ready() {
        policy.SetPictureShown(true);
        policy.SetWindowsShortcuts(true);
    }

    bool debugger = false;
    // The lambda reads `debugger` at each call, so changing the flag takes effect at the next
    // attempt to grab.
    KeyboardGrabPolicy policy{[this] { return debugger; }};
    std::vector<bool> changes;

private:
    signals::connection connection_;
};

TEST_F(KeyboardGrabPolicyTest, GrabsOnlyWhileActiveWithShortcutsAndAPicture) {
    policy.SetWindowActive(true);
    policy.SetWindowsShortcuts(true);
    EXPECT_THAT(changes, IsEmpty());
    policy.SetPictureShown(true);
    EXPECT_THAT(changes, ElementsAre(true));
    EXPECT_TRUE(policy.grabbed());
    // The wanted state already equals the grabbed one, so Update returns without a signal.
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, ElementsAre(true));
}

// One way to lose the grab; `name` becomes the test's suffix, so it must be unique and fit for a
// googletest name.
struct ReleaseCase {
    const char* name;
    std::function<void(KeyboardGrabPolicy&)> change;
};

class KeyboardGrabPolicyReleaseTest : public KeyboardGrabPolicyTest,
                                      public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(KeyboardGrabPolicyReleaseTest, ReleasesAndGrabsAgainOnlyIfTheWindowLives) {
    Ready();
    policy.SetWindowActive(true);
    // Each change alone breaks one condition of a running grab, which gives exactly one release.
    GetParam().change(policy);
    EXPECT_THAT(changes, ElementsAre(true, false));
    EXPECT_FALSE(policy.grabbed());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeyboardGrabPolicyReleaseTest,
    ::testing::Values(ReleaseCase{"Deactivated", [](KeyboardGrabPolicy& p) { p.SetWindowActive(false); }},
                      ReleaseCase{"ShortcutsOff", [](KeyboardGrabPolicy& p) { p.SetWindowsShortcuts(false); }},
                      ReleaseCase{"PictureGone", [](KeyboardGrabPolicy& p) { p.SetPictureShown(false); }},
                      ReleaseCase{"Closed", [](KeyboardGrabPolicy& p) { p.WindowClosed(); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(KeyboardGrabPolicyTest, ClaimedKeysGrabWithShortcutsOffUntilTheClaimEndsOrTheWindowGoes) {
    policy.SetKeysClaimed(true);
    EXPECT_THAT(changes, IsEmpty()) << "an inactive window claims nothing";
    // The earlier claim was dropped rather than kept for later, so activation finds no reason to
    // grab.
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, IsEmpty());
    policy.SetKeysClaimed(true);
    policy.SetKeysClaimed(false);
    EXPECT_THAT(changes, ElementsAre(true, false));

    // Going inactive forgets the claim: coming back grabs nothing.
    policy.SetKeysClaimed(true);
    policy.SetWindowActive(false);
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, ElementsAre(true, false, true, false));
    EXPECT_FALSE(policy.grabbed());
}

TEST_F(KeyboardGrabPolicyTest, AClosedWindowNeverGrabsAgain) {
    Ready();
    policy.WindowClosed();
    // The closed flag outweighs the other conditions, all of which now hold.
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, IsEmpty());
}

TEST_F(KeyboardGrabPolicyTest, NoGrabWhileADebuggerIsAttached) {
    debugger = true;
    Ready();
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_FALSE(policy.grabbed());
    // Asked again at the next chance to grab.
    debugger = false;
    // Nothing was grabbed, so going inactive emits no release; the activation after it is the new
    // chance to grab.
    policy.SetWindowActive(false);
    policy.SetWindowActive(true);
    EXPECT_THAT(changes, ElementsAre(true));
}

}  // namespace
}  // namespace vopa
