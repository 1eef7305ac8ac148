/*
 * Drives the login transport on a real pump thread with a manual clock and a fake Connect client.
 * Connect and Disconnect run on the pump, while sign-on signals come from the pump, the test
 * thread or a separate thread. The handler records state changes and events, and the tests compare
 * the whole record, so an extra or late report fails them too.
 */
#include "transport/cloud/jingle_login_transport.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/testing/manual_clock.h"
#include "connect/testing/fake_connect_interface.h"
#include "transport/testing/recording_handlers.h"

namespace {

using vopa::transport::testing::EventReport;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;

// A client that finishes signing on just after its state was read.
class SignsOnWhileAsked : public vopa::testing::FakeConnectInterface {
public:
    // Connect asks this after it has hooked up the signal. The first call emits the signal on the
    // pump thread, which ends the wait at once, and then still answers false. Connect must
    // therefore look at its own state again before it starts a sign-on.
    bool IsSignedOn() const override {
        const bool was = signedOn;
        if (!was) {
            auto* self = const_cast<SignsOnWhileAsked*>(this);
            self->signedOn = true;
            self->SignalSignOn();
        }
        return was;
    }
};

class JingleLoginTransportTest : public ::testing::Test {
protected:
    // Transports are local to the tests, so they are gone before TearDown stops the pump.
    void SetUp() override { pump.Start(); }
    void TearDown() override { pump.Quit(); }

    std::unique_ptr<JingleLoginTransport> MakeTransport(vopa::ConnectInterface* client,
                                                        vopa::TimeVal timeout = vopa::TimeVal::FromMilliseconds(
                                                            JingleLoginTransport::kDefaultSignOnTimeoutMs)) {
        auto transport = std::make_unique<JingleLoginTransport>(client, &pump, timeout);
        transport->SetUpdateHandler(&handler);
        return transport;
    }
    // Waits until the task has run, so a test can look at the results right after it.
    void OnPump(const std::function<void()>& task) { ASSERT_TRUE(pump.TryRunSync(task)); }
    // Tasks posted so far have run once a later one has.
    void Settle() { OnPump([] {}); }

    // Moves the pump's clock on; what fell due runs at the next post.
    void Advance(uint64_t ms) {
        clock.AdvanceMilliseconds(ms);
        Settle();
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    vopa::testing::ManualClock clock;
    // Built from the logger and the clock, so both must be declared before it.
    MessagePumpLibevent pump{logger->GetComponent("rdsess"), clock.AsClock()};
    vopa::testing::FakeConnectInterface connect;
    RecordingTransportHandler handler;
};

constexpr int kLogin = kJingleLoginTransportId;

TEST_F(JingleLoginTransportTest, AlreadySignedOnConnectsWithoutWaiting) {
    connect.signedOn = true;
    auto transport = MakeTransport(&connect);
    OnPump([&] { transport->Connect(); });
    // A report holds the transport, the state and the error. State 2 is connecting, 1 connected
    // and 0 disconnected.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}, {kLogin, 1, 0}}));
    // Connect returns as soon as it finds the client signed on, before it reaches the event
    // notification.
    EXPECT_TRUE(handler.events().empty());
    EXPECT_EQ(connect.signOnCalls, 0);
    OnPump([&] { transport->Disconnect(); });
}

TEST_F(JingleLoginTransportTest, SignedOffAsksToSignOnAndConnectsOnTheSignalFromAnotherThread) {
    auto transport = MakeTransport(&connect);
    OnPump([&] { transport->Connect(); });
    // The fake client starts signed off, so Connect asks for a sign-on, posts the time-out and
    // sends event 0 while the state stays at 2.
    EXPECT_EQ(connect.signOnCalls, 1);
    EXPECT_EQ(handler.events(), (std::vector<EventReport>{{kLogin, 0, "<null>"}}));
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}}));

    // Off the pump thread OnSignedOn posts the end of the wait. The join makes sure that the post
    // is queued before Settle adds its own.
    std::thread([&] { connect.SignalSignOn(); }).join();
    Settle();
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}, {kLogin, 1, 0}}));

    // One sign-on completes one wait: a later one changes nothing.
    std::thread([&] { connect.SignalSignOn(); }).join();
    Settle();
    EXPECT_EQ(handler.states().size(), 2u);
    OnPump([&] { transport->Disconnect(); });
}

TEST_F(JingleLoginTransportTest, ASignOnJustAfterTheStateWasReadIsNotMissed) {
    // Declared before the transport, whose destructor still disconnects from the client's signal.
    SignsOnWhileAsked racing;
    auto transport = MakeTransport(&racing, vopa::TimeVal::FromMilliseconds(200));
    OnPump([&] { transport->Connect(); });
    Settle();
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}, {kLogin, 1, 0}}));
    // 300 ms is past the 200 ms limit, but Connect saw the state change and returned before
    // posting a time-out.
    Advance(300);
    EXPECT_EQ(handler.states().size(), 2u) << "the ended wait must not time out";
    OnPump([&] { transport->Disconnect(); });
}

TEST_F(JingleLoginTransportTest, AWaitWithoutSignOnFailsAfterTheTimeout) {
    auto transport = MakeTransport(&connect, vopa::TimeVal::FromMilliseconds(50));
    OnPump([&] { transport->Connect(); });
    // 49 ms leaves the 50 ms wait running; the single millisecond after it reaches the limit
    // exactly.
    Advance(49);
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}})) << "not before the timeout";
    Advance(1);
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{
                                    {kLogin, 2, 0}, {kLogin, 0, JingleLoginTransport::kSignOnTimedOutError}}));
    // The failed wait no longer listens.
    connect.SignalSignOn();
    // The signal is still connected, so OnSignedOn runs, but the wait's token is gone and no
    // further state is reported.
    Settle();
    EXPECT_EQ(handler.states().size(), 2u);
}

TEST_F(JingleLoginTransportTest, AfterDisconnectTheSignalAndTheTimeoutChangeNothing) {
    auto transport = MakeTransport(&connect, vopa::TimeVal::FromMilliseconds(50));
    // Both calls run in one pump task, so the time-out is already posted when Disconnect drops the
    // token it depends on.
    OnPump([&] {
        transport->Connect();
        transport->Disconnect();
    });
    connect.SignalSignOn();
    Advance(150);
    // Disconnecting on request reports error 0, unlike a time-out, and moving 150 ms on adds
    // nothing.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{kLogin, 2, 0}, {kLogin, 0, 0}}));
    EXPECT_TRUE(connect.SignalSignOn.is_empty());
}

TEST_F(JingleLoginTransportTest, CarriesNoBytes) {
    auto transport = MakeTransport(&connect);
    EXPECT_EQ(transport->GetInputBuffer(), nullptr);
    EXPECT_EQ(transport->GetOutputBuffer(), nullptr);
    // The literal pins the value of the type id, which the other tests use by name.
    EXPECT_EQ(transport->GetTypeId(), 5);
}

}  // namespace
