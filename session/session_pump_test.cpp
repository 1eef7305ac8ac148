/*
 * Runs the same two tests against the three pump kinds. One checks which thread a task lands on
 * and whether an event base is there. The other checks that Stop runs its teardown on the pump
 * thread, refuses later tasks and leaves the signalling thread running.
 */
#include "session/session_pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/logging/logger.h"
#include "base/rtc/message_pump_rtc.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

class SessionPumpTest : public ::testing::TestWithParam<MessagePumpKind> {
protected:
    // The signalling thread runs for the libevent kinds too, so that their tasks can be shown not
    // to land on it.
    SessionPumpTest() { signaling->Start(); }

    std::shared_ptr<LogComponent> log = Logger::Create()->GetComponent("rdsess");
    std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
};

TEST_P(SessionPumpTest, RunsTasksOnAThreadOfItsKind) {
    SessionPump pump(GetParam(), log, signaling.get());
    std::thread::id ranOn;
    bool onSignaling = false;
    // The call waits for the task, so the captured locals are written before they are read below.
    ASSERT_TRUE(pump.pump().TryRunSync([&] {
        ranOn = std::this_thread::get_id();
        onSignaling = signaling->IsCurrent();
    }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(onSignaling, GetParam() == MessagePumpKind::Rtc);
    EXPECT_EQ(pump.pump().GetEventBase() != nullptr, GetParam() != MessagePumpKind::Rtc) << "sockets need a loop";
    EXPECT_EQ(pump.rtcPump() != nullptr, GetParam() != MessagePumpKind::Libevent);
    // rtcPump() has to be another view of the same pump, not a second one.
    if (pump.rtcPump()) EXPECT_EQ(static_cast<MessagePump*>(pump.rtcPump()), &pump.pump());
    EXPECT_EQ(pump.kind(), GetParam());
}

TEST_P(SessionPumpTest, StopTearsDownOnThePumpThreadThenRunsNothingMore) {
    SessionPump pump(GetParam(), log, signaling.get());
    bool tornDownOnPump = false;
    EXPECT_TRUE(pump.Stop([&] { tornDownOnPump = pump.pump().IsPumpThread(); }));
    EXPECT_TRUE(tornDownOnPump);
    bool ran = false;
    // The pump has quit, so the task must be refused and the flag stay false.
    EXPECT_FALSE(pump.pump().TryRunSync([&] { ran = true; }));
    EXPECT_FALSE(ran);
    // The Connect client's thread goes on serving it.
    EXPECT_TRUE(signaling->BlockingCall([] { return true; }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionPumpTest,
                         ::testing::Values(MessagePumpKind::Rtc, MessagePumpKind::RtcWithLibevent,
                                           MessagePumpKind::Libevent));

}  // namespace
}  // namespace vopa
