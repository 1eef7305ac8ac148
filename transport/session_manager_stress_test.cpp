// Bytes written into a session's input buffer from other threads, and user
// disconnects from other threads, against the session pump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/wait_for.h"
#include "transport/testing/pumped_session_test.h"

namespace {

using vopa::platform::testing::WaitFor;
using vopa::transport::testing::FakeTransport;

class SessionManagerStressTest : public vopa::transport::testing::PumpedSessionTest {
protected:
    void SetUp() override {
        tcp = AddFake(2);
        StartSession();
    }
    // Starts and completes the connection in one pump task, so the writers find a session that
    // already takes bytes.
    void ConnectSession() {
        OnPump([&] {
            manager->Connect();
            tcp->FinishConnect();
        });
    }

    FakeTransport* tcp = nullptr;
};

TEST_F(SessionManagerStressTest, EveryByteFromOtherThreadsReachesTheProtocol) {
    constexpr int kWriters = 4;
    constexpr int kChunks = 2000;
    ConnectSession();

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < kChunks; ++i) tcp->Receive("0123456789");
        });
    }
    for (auto& writer : writers) writer.join();

    // 4 writers times 2000 chunks times 10 bytes makes 80000. The wait is needed because reads
    // posted by the writers can still be queued after the joins; only the total is checked, as the
    // chunks of different writers may mix.
    EXPECT_TRUE(WaitFor([&] { return protocol.received().size() == kWriters * kChunks * 10u; }));
}

TEST_F(SessionManagerStressTest, AUserDisconnectRacingIncomingBytesEndsTheSessionOnce) {
    for (int round = 0; round < 100; ++round) {
        ConnectSession();
        std::thread writer([&] {
            for (int i = 0; i < 50; ++i) tcp->Receive("bytes");
        });
        std::thread user([&] { manager->Disconnect(); });
        writer.join();
        user.join();
        ASSERT_TRUE(WaitFor([&] { return events.states().back() == kSessionEnded; })) << round;
        // Lets reads left over from this round run out before the next round connects again.
        Settle();
    }
    // One call per round: more would mean an end was reported twice, fewer that a connected
    // session ended silently.
    EXPECT_EQ(protocol.disconnects().size(), 100u);
}

}  // namespace
