// How long sessions take as a person meets them, printed for whoever reads
// the test log, not judged: from StartSession to the first picture in the
// display window, and from a key press in the window to the host's record
// of it, for cloud and direct Corran and for VNC.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include "e2e/session_window_fixture.h"

namespace vopa::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// When the application first delivered a key press, from its making on.
class FirstKeyPress : public QObject {
public:
    FirstKeyPress() { QCoreApplication::instance()->installEventFilter(this); }
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !at) at = Clock::now();
        return false;
    }
};

void Print(const char* reach, Clock::duration toPicture, Clock::duration keyToRecord) {
    std::cout << reach << ": from StartSession to the first picture in the window " << Milliseconds(toPicture)
              << " ms; from a key press in the window to the host's record of it " << Milliseconds(keyToRecord)
              << " ms\n";
}

using SessionWindowTimingTest = SessionWindowTest;

TEST_P(SessionWindowTimingTest, PrintsTheTimeToTheFirstPictureAndOfAKeyToTheHost) {
    std::shared_ptr<ServerContact> computer = StartComputer();
    const Clock::time_point started = Clock::now();
    Open(computer);
    ASSERT_TRUE(WaitOnGui([&] { return Window() && Window()->bitmapReady; })) << "no picture in the window";
    const Clock::duration toPicture = Clock::now() - started;
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());
    ASSERT_TRUE(Focus());

    // The host's port answers the wait as the key's text arrives.
    const FirstKeyPress press;
    auto recorded = std::async(std::launch::async, [this] {
        const auto answer = host_->Run({{"cmd", "wait"}, {"has", "desktop_client.input.text"}, {"timeout", 20}});
        return answer && answer->value("ok", false) ? std::optional(Clock::now()) : std::nullopt;
    });
    ASSERT_TRUE(PressKeys({"a"}));
    ASSERT_TRUE(WaitOnGui([&] { return recorded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::optional<Clock::time_point> arrived = recorded.get();
    ASSERT_TRUE(arrived && press.at) << "the key press and the host's record of it";
    Print(GetParam().name, toPicture, *arrived - *press.at);
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowTimingTest, ::testing::ValuesIn(AllReaches()), ReachName);

using VncWindowTimingTest = VncWindowTest;

TEST_F(VncWindowTimingTest, PrintsTheTimeToTheFirstPictureAndOfAKeyToAWindowThere) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    MakeController(computer_, true);
    const Clock::time_point started = Clock::now();
    session_->StartSession();
    ASSERT_TRUE(WaitOnGui([&] { return Window() && Window()->bitmapReady; })) << "no picture in the window";
    const Clock::duration toPicture = Clock::now() - started;
    ASSERT_NO_FATAL_FAILURE(ShowAtRemoteSize());

    testing::XInputWindow input(server_->display(), "/usr/bin/python3",
                                VOPA_SOURCE_DIR "/protocol/testing/x_input_window.py");
    ASSERT_TRUE(input.Ready()) << "python3-xlib window";
    ASSERT_TRUE(Focus());
    const FirstKeyPress press;
    auto recorded = std::async(std::launch::async, [&input] {
        return input.WaitFor("press 0x61", std::chrono::seconds(20)) ? std::optional(Clock::now()) : std::nullopt;
    });
    ASSERT_TRUE(PressKeys({"a"}));
    ASSERT_TRUE(WaitOnGui([&] { return recorded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::optional<Clock::time_point> arrived = recorded.get();
    ASSERT_TRUE(arrived && press.at) << "the key press and the window's record of it";
    Print("VNC", toPicture, *arrived - *press.at);
}

}  // namespace
}  // namespace vopa::e2e
