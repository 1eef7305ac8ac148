// Sessions as a person meets them: a computer record opened with RDSession
// and RDController, whose display window shows on an X server under openbox;
// the window's picture is read back from the X server, keys are typed into it
// with xdotool, and the test host tells what reached it.

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e/session_window_fixture.h"

namespace vopa::e2e {
namespace {

TEST_P(SessionWindowTest, TheWindowShowsTheHostsPictureAndTypedKeysReachTheHost) {
    std::shared_ptr<ServerContact> computer = StartComputer();
    computer->SetInt(keys::kMaxTargetBitrateBPS, 3'000'000);
    Open(computer);
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);

    const auto bitrate = HostReceived("connection_control", 1);
    ASSERT_FALSE(bitrate.empty());
    EXPECT_EQ(bitrate.back()["connection_control"].value("max_target_bitrate_bps", 0u), 3'000'000u)
        << bitrate.back().dump();

    // Typed into the focused window: letters go as text, Shift by its usage;
    // xdotool lets Shift go before the letter.
    ASSERT_TRUE(Activate(WindowId()));
    ASSERT_TRUE(PressKeys({"a", "shift+b"}));
    const std::vector<std::string> expected = {"text a down", "text a up", "key 0x700e1 down", "text B down",
                                               "key 0x700e1 up", "text B up"};
    std::vector<std::string> typed;
    EXPECT_TRUE(WaitOnGui([&] { return (typed = TypedOnHost()).size() >= expected.size(); }));
    EXPECT_EQ(typed, expected);
}

TEST_P(SessionWindowTest, AWrongPasswordAsksAndTheRightOneTypedIntoThePromptStreams) {
    std::shared_ptr<ServerContact> computer = StartComputer();
    computer->SetPassword("wrong");
    Open(computer);
    CredUI& prompt = controller_->credentialsDialog();
    ASSERT_TRUE(WaitOnGui([&] { return prompt.isVisible() && prompt.windowHandle()->isExposed(); }))
        << "the credentials prompt";

    ASSERT_TRUE(Activate(std::to_string(prompt.winId())));
    QLineEdit* password = prompt.findChild<QLineEdit*>("passwordEdit");
    ASSERT_TRUE(password);
    const QPoint field = password->mapTo(&prompt, password->rect().center());
    ASSERT_TRUE(ClickAt(std::to_string(prompt.winId()), field.x(), field.y()));
    ASSERT_TRUE(WaitOnGui([&] { return password->hasFocus(); }));
    ASSERT_TRUE(PressKeys({"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(TypeText("right"));
    ASSERT_TRUE(WaitOnGui([&] { return password->text() == "right"; })) << password->text().toStdString();
    ASSERT_TRUE(PressKeys({"Return"}));

    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);
    EXPECT_TRUE(dialogs_.empty());
}

TEST_P(SessionWindowTest, StoppingWhileFramesFlowAndStartingAgainStreamsIntoTheWindow) {
    Open(StartComputer());
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    for (int round = 0; round < 2; ++round) {
        session_->StopSession();
        EXPECT_EQ(status(), Status::kNotStarted);
        controller_->SetupSession();
        session_->StartSession();
        ASSERT_TRUE(Streams()) << "round " << round;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    EXPECT_GE(ShownPsnr(), 35.0);
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowTest, ::testing::ValuesIn(AllReaches()), ReachName);

TEST_F(VncWindowTest, TheWindowShowsTheServersScreenAndKeysAndThePointerReachAWindowThere) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A grid of two colours: every pixel in its place.
    ASSERT_EQ(testing::RunOnDisplay(server_->display(),
                                    {"xsetroot", "-mod", "5", "7", "-fg", "#ff8000", "-bg", "#3366cc"}),
              0);
    const std::string screen = ServerRgb();
    ASSERT_EQ(screen.size(), 320u * 240u * 3u);
    ASSERT_NE(screen.find("\xff\x80\x00"), std::string::npos) << "the grid's lines";
    ASSERT_NE(screen.find("\x33\x66\xcc"), std::string::npos) << "the grid's ground";
    // The server sends what changed: the new screen comes as the window shows.
    ASSERT_NO_FATAL_FAILURE(ShowAtRemoteSize());
    EXPECT_TRUE(WaitOnGui([&] { return ShownRgb() == screen; })) << "the window shows the server's screen";

    testing::XInputWindow input(server_->display(), "/usr/bin/python3",
                                VOPA_SOURCE_DIR "/protocol/testing/x_input_window.py");
    ASSERT_TRUE(input.Ready()) << "python3-xlib window";
    ASSERT_TRUE(Activate(WindowId()));
    ASSERT_TRUE(PressKeys({"a", "shift+b"}));
    std::vector<std::string> typed;
    // xdotool lets Shift go before the letter, as the window there sees.
    const std::vector<std::string> expected = {"press 0x61", "release 0x61", "press 0xffe1",
                                               "press 0x42", "release 0xffe1", "release 0x62"};
    EXPECT_TRUE(WaitOnGui([&] {
        for (const std::string& line : input.Sync())
            if (line.rfind("press", 0) == 0 || line.rfind("release", 0) == 0) typed.push_back(line);
        return typed.size() >= expected.size();
    }));
    EXPECT_EQ(typed, expected);

    const QPoint origin = PictureOrigin();
    ASSERT_TRUE(ClickAt(WindowId(), origin.x() + 100, origin.y() + 80));
    std::vector<std::string> pointer;
    EXPECT_TRUE(WaitOnGui([&] {
        for (const std::string& line : input.Sync()) pointer.push_back(line);
        return std::find(pointer.begin(), pointer.end(), "button_release 1 100 80") != pointer.end();
    })) << ::testing::PrintToString(pointer);
    EXPECT_NE(std::find(pointer.begin(), pointer.end(), "motion 100 80"), pointer.end()) << ::testing::PrintToString(pointer);
}

}  // namespace
}  // namespace vopa::e2e
