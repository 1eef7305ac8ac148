/*
 * Checks how the manager turns a chain's reports into session states, protocol calls and a kept id
 * and error. Steps wrapped in OnPump run on the pump's thread, where the manager acts inline;
 * calls made straight from the test's thread take the posted path, so WaitFor or Settle comes
 * before their results are read. In the expected ids, 2 is the TCP child and 1 the chain itself.
 */
#include "transport/session_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/wait_for.h"
#include "transport/testing/pumped_session_test.h"

namespace {

using vopa::platform::testing::WaitFor;
using vopa::transport::testing::EventReport;
using vopa::transport::testing::FakeTransport;
using OnConnect = FakeTransport::OnConnect;
using States = std::vector<_SessionState>;

// A chain of wake-on-LAN (connects at once) and TCP (connects when the test
// says) under a session manager on a real libevent pump.
class SessionManagerTest : public vopa::transport::testing::PumpedSessionTest {
protected:
    void SetUp() override {
        logger->SetSinks({sink});
        // Connects at once and carries no bytes, so the session's progress and data depend on the
        // TCP child alone.
        AddFake(11, OnConnect::Succeed, /*carriesBytes=*/false);
        tcp = AddFake(2);
        StartSession();
    }

    void ConnectSession() {
        OnPump([&] {
            manager->Connect();
            tcp->FinishConnect();
        });
    }
    _SessionState State() {
        _SessionState state = kSessionEnded;
        OnPump([&] { state = manager->GetState(); });
        return state;
    }
    // Picks the manager's own lines by the component name its constructor gives the log. Levels
    // are numbers: the tests find info lines at 40, errors at 60 and trace at 20.
    std::vector<std::string> Logged(int level) const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.component == "net_sess" && entry.level == level) out.push_back(entry.text);
        }
        return out;
    }

    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    FakeTransport* tcp = nullptr;
};

TEST_F(SessionManagerTest, ConnectedChainReachesConnectedAndHandsOverBytesThatCameBeforeTheProtocolWasReady) {
    OnPump([&] {
        manager->Connect();
        // Nothing is hooked to the input yet, so these bytes just wait in the buffer until the
        // first Consume on connecting.
        tcp->Receive("early");
        tcp->FinishConnect();
    });

    EXPECT_EQ(events.states(), (States{kSessionConnecting, kSessionConnected}));
    EXPECT_EQ(protocol.readyCalls(), 1);
    EXPECT_EQ(protocol.received(), "early");

    tcp->Receive("late");  // from the test's thread: posted to the pump
    EXPECT_TRUE(WaitFor([&] { return protocol.received() == "earlylate"; }));
    // The protocol has the bytes before the manager adds them to its count, so the count is read
    // only after settling: 5 for "early" plus 4 for "late" is 9.
    Settle();
    OnPump([&] { EXPECT_EQ(manager->GetBytesConsumed(), 9u); });
}

TEST_F(SessionManagerTest, WhatTheProtocolWritesGoesToTheTransportsOutput) {
    protocol.SetReply("pong");
    ConnectSession();
    tcp->Receive("ping");
    // The first call came on connecting, with an empty input, and the second with "ping". The
    // reply is written on both, hence "pongpong".
    EXPECT_TRUE(WaitFor([&] { return protocol.consumeCalls() == 2; }));
    Settle();

    EXPECT_EQ(tcp->TakeSent(), "pongpong");
}

TEST_F(SessionManagerTest, TheFailingChildsIdAndErrorEndTheSession) {
    ConnectSession();
    OnPump([&] { tcp->Fail(10060); });

    EXPECT_EQ(events.states(), (States{kSessionConnecting, kSessionConnected, kSessionEnded}));
    OnPump([&] {
        EXPECT_EQ(manager->GetFailingTransportId(), 2);
        EXPECT_EQ(manager->GetErrorCode(), 10060);
    });
    EXPECT_EQ(protocol.disconnects(), std::vector<bool>{false});
}

TEST_F(SessionManagerTest, AFailureWhileConnectingDoesNotTellTheProtocol) {
    OnPump([&] {
        manager->Connect();
        // The session is still connecting here, so the protocol client, which was never given the
        // transport, hears of no disconnect.
        tcp->Fail(10061);
    });

    EXPECT_EQ(events.states(), (States{kSessionConnecting, kSessionEnded}));
    EXPECT_TRUE(protocol.disconnects().empty());
    OnPump([&] { EXPECT_EQ(manager->GetErrorCode(), 10061); });
}

TEST_F(SessionManagerTest, UserDisconnectFromAnotherThreadEndsWithTheChainsOwnIdAndNoError) {
    ConnectSession();

    // Off the pump's thread the disconnect is posted, but the user flag is set at once, so the
    // protocol is told true.
    manager->Disconnect();
    Settle();

    EXPECT_EQ(protocol.disconnects(), std::vector<bool>{true});
    EXPECT_EQ(State(), kSessionEnded);
    OnPump([&] {
        EXPECT_EQ(manager->GetFailingTransportId(), 1);
        EXPECT_EQ(manager->GetErrorCode(), 0);
    });
}

TEST_F(SessionManagerTest, DisconnectWhenEndedDoesNothingAndTheNextConnectClearsTheUserFlag) {
    // With the session ended this only sets the user flag. The next Connect has to clear it, or
    // the failure below would be reported as the user's doing.
    manager->Disconnect();
    Settle();
    EXPECT_TRUE(events.states().empty());

    ConnectSession();
    OnPump([&] { tcp->Fail(10054); });
    EXPECT_EQ(protocol.disconnects(), std::vector<bool>{false});
}

TEST_F(SessionManagerTest, ConnectWhileConnectedOnlyLogs) {
    ConnectSession();
    // Connect logs before it looks at the state, so the line appears twice while the transport is
    // connected once.
    OnPump([&] { manager->Connect(); });

    EXPECT_EQ(events.states(), (States{kSessionConnecting, kSessionConnected}));
    EXPECT_EQ(tcp->connects(), 1);
    const auto info = Logged(40);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Connecting..."), 2);
}

TEST_F(SessionManagerTest, AReconnectAfterAnEndPassesConnectingNotReconnecting) {
    ConnectSession();
    OnPump([&] { tcp->Fail(10054); });
    // The first end put the state back to kSessionEnded, and from there a connecting transport
    // means Connecting; Reconnecting follows only from Connected.
    ConnectSession();

    EXPECT_EQ(events.states(), (States{kSessionConnecting, kSessionConnected, kSessionEnded, kSessionConnecting,
                                       kSessionConnected}));
}

TEST_F(SessionManagerTest, ATransportReportingConnectingAgainMakesTheSessionReconnecting) {
    ConnectSession();
    OnPump([&] {
        // Reported to the manager directly, in the chain's name, while the session is connected.
        manager->OnTransportStateChanged(aggregator.get(), kTransportConnecting, 0);
    });
    EXPECT_EQ(State(), kSessionReconnecting);
    EXPECT_EQ(events.states().back(), kSessionReconnecting);
}

// One way for the protocol client to fail: its answer to TransportReady, its answer to the first
// Consume, or, with failLater, a bad answer to bytes that come once the session is connected.
struct ProtocolFailureCase {
    const char* label;
    int readyResult;
    int firstConsumeResult;
    bool failLater;
    const char* logged;
};
// GoogleTest finds this by argument type and prints the label instead of the struct's raw bytes.
void PrintTo(const ProtocolFailureCase& c, std::ostream* out) { *out << c.label; }

class SessionManagerProtocolFailureTest : public SessionManagerTest,
                                          public ::testing::WithParamInterface<ProtocolFailureCase> {};

// A refused transport or refused bytes end the session with a code of its
// own, never as the "1.0" of an ordinary disconnect.
TEST_P(SessionManagerProtocolFailureTest, EndsTheSessionWithTheProtocolFailureCode) {
    const auto& param = GetParam();
    protocol.SetReadyResult(param.readyResult);
    protocol.SetConsumeResult(param.firstConsumeResult);
    ConnectSession();
    if (param.failLater) {
        protocol.SetConsumeResult(-7);
        tcp->Receive("bad bytes");
        // Call 1 was the one made on connecting, so call 2 is the one that gets the bad bytes.
        ASSERT_TRUE(WaitFor([&] { return protocol.consumeCalls() == 2; }));
    }
    Settle();
    // A later failure takes two posted tasks, the read and then the disconnect it posts; the
    // second Settle leaves time for the latter.
    Settle();

    EXPECT_EQ(State(), kSessionEnded);
    OnPump([&] {
        EXPECT_EQ(manager->GetFailingTransportId(), 1);
        EXPECT_EQ(manager->GetErrorCode(), SessionManager::kProtocolFailedError);
    });
    // The state is already Connected when the protocol is asked, so even a refused transport ends
    // with a Disconnect call, not marked as the user's.
    EXPECT_EQ(protocol.disconnects(), std::vector<bool>{false});
    const auto errors = Logged(60);
    EXPECT_NE(std::find(errors.begin(), errors.end(), param.logged), errors.end());
}

// Each case fails with its own number, so the logged text shows which call failed. The labels
// become part of the test names and must be unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, SessionManagerProtocolFailureTest,
    ::testing::Values(ProtocolFailureCase{"ready", -1, 0, false, "TransportReady failed: -1"},
                      ProtocolFailureCase{"first_consume", 0, -2, false, "Consume failed: -2"},
                      ProtocolFailureCase{"later_consume", 0, 0, true, "Consume failed: -7"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SessionManagerTest, ARefusedTransportIsNotFedBytes) {
    protocol.SetReadyResult(-1);
    OnPump([&] {
        manager->Connect();
        tcp->Receive("never read");
        // The refusal comes before the input is hooked or consumed, so the waiting bytes stay
        // unread.
        tcp->FinishConnect();
    });
    Settle();
    EXPECT_EQ(protocol.consumeCalls(), 0);
}

TEST_F(SessionManagerTest, TransportEventsReachTheOwnerWithTheChild) {
    OnPump([&] {
        manager->Connect();
        tcp->Event(0, "host.example");
    });
    EXPECT_EQ(events.events(), (std::vector<EventReport>{{2, 0, "host.example"}}));
}

TEST_F(SessionManagerTest, BytesConsumedAreLoggedInWholeKilobytes) {
    logger->SetLevelRules({vopa::LevelRule("net_sess", "trace")});
    ConnectSession();
    tcp->Receive(std::string(1023, 'a'));
    // Waiting here keeps the two reads apart; otherwise the first could take all 1024 bytes and
    // log 1kb as well.
    ASSERT_TRUE(WaitFor([&] { return protocol.received().size() == 1023; }));
    tcp->Receive("b");
    ASSERT_TRUE(WaitFor([&] { return protocol.received().size() == 1024; }));
    Settle();

    const auto trace = Logged(20);
    // The Consume on connecting logs no total, so there is one line per Receive: 1023 / 1024 gives
    // 0, and one more byte gives 1.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "Total bytes consumed: 0kb");
    EXPECT_EQ(trace[1], "Total bytes consumed: 1kb");
}

TEST(SessionStateNameTest, NamesComeFromTheTwoLowBits) {
    EXPECT_STREQ(SessionStateName(kSessionEnded), "Ended");
    EXPECT_STREQ(SessionStateName(kSessionConnecting), "Connecting");
    EXPECT_STREQ(SessionStateName(kSessionReconnecting), "Reconnecting");
    EXPECT_STREQ(SessionStateName(kSessionConnected), "Connected");
    // 7 is no declared state, but 7 & 3 is 3, the index of "Connected".
    EXPECT_STREQ(SessionStateName(static_cast<_SessionState>(7)), "Connected");
}

}  // namespace
