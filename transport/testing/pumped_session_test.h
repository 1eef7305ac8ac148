#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "transport/session_manager.h"
#include "transport/testing/fake_transport.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace vopa::transport::testing {

// A session manager over a chain of fake transports on a real libevent
// pump: the test adds its transports, then calls StartSession.
class PumpedSessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        pump.Quit();
        manager.reset();
        aggregator.reset();
    }

    FakeTransport* AddFake(int typeId, FakeTransport::OnConnect onConnect = FakeTransport::OnConnect::Wait,
                           bool carriesBytes = true) {
        auto owned = std::make_unique<FakeTransport>(typeId, journal, onConnect, 0, carriesBytes);
        FakeTransport* transport = owned.get();
        EXPECT_TRUE(aggregator->AddTransport(std::move(owned)));
        return transport;
    }
    void StartSession() {
        manager->Init(&protocol, aggregator.get(), &pump, &events);
        pump.Start();
    }
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump.TryRunSync(task)); }
    // Tasks posted so far have run once a later one has.
    void Settle() { OnPump([] {}); }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::LogComponent> log = logger->GetComponent("rdsess");
    std::shared_ptr<TransportJournal> journal = std::make_shared<TransportJournal>();
    MessagePumpLibevent pump{log};
    FakeProtocol protocol;
    RecordingSessionHandler events;
    std::unique_ptr<TransportAggregator> aggregator = std::make_unique<TransportAggregator>(log);
    std::unique_ptr<SessionManager> manager = std::make_unique<SessionManager>(log);
};

}  // namespace vopa::transport::testing
