// Bytes written into a session's input buffer from other threads, and user
// disconnects from other threads, against the session pump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "platform/testing/wait_for.h"
#include "transport/session_manager.h"
#include "transport/testing/fake_transport.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace {

using vopa::platform::testing::WaitFor;
using vopa::transport::testing::FakeProtocol;
using vopa::transport::testing::FakeTransport;
using vopa::transport::testing::RecordingSessionHandler;
using vopa::transport::testing::TransportJournal;

class SessionManagerStressTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<FakeTransport>(2, std::make_shared<TransportJournal>());
        tcp = owned.get();
        ASSERT_TRUE(aggregator->AddTransport(std::move(owned)));
        manager->Init(&protocol, aggregator.get(), &pump, &events);
        pump.Start();
    }
    void TearDown() override {
        pump.Quit();
        manager.reset();
        aggregator.reset();
    }
    void ConnectSession() {
        ASSERT_TRUE(pump.TryRunSync([&] {
            manager->Connect();
            tcp->FinishConnect();
        }));
    }

    std::shared_ptr<vopa::LogComponent> log = vopa::Logger::Create()->GetComponent("stress");
    MessagePumpLibevent pump{log};
    FakeProtocol protocol;
    RecordingSessionHandler events;
    std::unique_ptr<TransportAggregator> aggregator = std::make_unique<TransportAggregator>(log);
    std::unique_ptr<SessionManager> manager = std::make_unique<SessionManager>(log);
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
        ASSERT_TRUE(pump.TryRunSync([] {}));
    }
    EXPECT_EQ(protocol.disconnects().size(), 100u);
}

}  // namespace
