/*
 * Presses keys with xdotool on an X server started for the test and compares what the reader
 * reports. A second test covers a display that cannot be opened.
 */
#include "platform/x11/x11_keyboard_state.h"

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"

namespace vopa::platform {
namespace {

class X11KeyboardStateTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.ok()) << "Xvfb did not start"; }

    // Returns void because the fatal ASSERT macros need it; a failure leaves only this helper, not
    // the calling test.
    static void Key(const std::string& action, const std::string& key) {
        const auto result = testing::RunProgram({"xdotool", action, key});
        ASSERT_TRUE(result) << "xdotool is missing";
        ASSERT_EQ(result->exitCode, 0);
    }

    // The server must be declared before the environment guard, which takes its display name.
    // Destruction runs in reverse, so the guard ends while the server still exists.
    testing::PrivateXServer server;
    testing::ScopedEnvironment display{"DISPLAY", server.display()};
};

TEST_F(X11KeyboardStateTest, ReadsCapsLockAndShiftFromTheServer) {
    X11KeyboardState state;
    ASSERT_TRUE(state.ok());
    auto locks = state.Read();
    ASSERT_TRUE(locks);
    EXPECT_FALSE(locks->capsLockOn);
    EXPECT_FALSE(locks->shiftDown);
    // "key" presses and releases, which leaves Caps Lock locked, while "keydown" keeps Shift held
    // until the "keyup" below.
    Key("key", "Caps_Lock");
    Key("keydown", "Shift_L");
    locks = state.Read();
    ASSERT_TRUE(locks);
    EXPECT_TRUE(locks->capsLockOn);
    EXPECT_TRUE(locks->shiftDown);
    Key("keyup", "Shift_L");
    Key("key", "Caps_Lock");
    EXPECT_FALSE(state.Read()->capsLockOn);
    EXPECT_FALSE(state.Read()->shiftDown);
}

TEST(X11KeyboardStateNoDisplayTest, WithoutADisplayThereIsNoState) {
    testing::ScopedEnvironment display("DISPLAY", ":999999");
    X11KeyboardState state;
    EXPECT_FALSE(state.ok());
    EXPECT_FALSE(state.Read());
}

}  // namespace
}  // namespace vopa::platform
