/*
 * Checks the chain's order of work by scripting fake children and comparing three records: the
 * states and events the owner received, the journal of calls made on the children, and the
 * aggregator's log lines. State reports read as type id, state, error, where id 1 is the
 * aggregator itself and states 2, 1 and 0 are connecting, connected and disconnected. Several
 * tests clear the journal or note a count midway, so that only what follows is judged.
 */
#include "transport/transport_aggregator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "transport/testing/fake_transport.h"
#include "transport/testing/recording_handlers.h"

namespace {

using vopa::transport::testing::FakeTransport;
using vopa::transport::testing::RecordingTransportHandler;
using vopa::transport::testing::StateReport;
using vopa::transport::testing::TransportJournal;
using OnConnect = FakeTransport::OnConnect;
using Lines = std::vector<std::string>;

class TransportAggregatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger->SetSinks({sink});
        aggregator.SetUpdateHandler(&handler);
    }

    // The aggregator owns the child; the raw pointer is for scripting it and stays valid as long
    // as the aggregator holds it.
    FakeTransport* Add(int typeId, OnConnect onConnect = OnConnect::Wait, bool carriesBytes = true) {
        auto transport = std::make_unique<FakeTransport>(typeId, journal, onConnect, 0, carriesBytes);
        FakeTransport* raw = transport.get();
        EXPECT_TRUE(aggregator.AddTransport(std::move(transport)));
        return raw;
    }

    // Keeps only lines from "net_tag", the log component the aggregator creates for itself, so
    // output from other components cannot affect a check.
    std::vector<std::string> Logged() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.component == "net_tag") out.push_back(entry.text);
        }
        return out;
    }

    std::shared_ptr<vopa::Logger> logger = vopa::Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    std::shared_ptr<TransportJournal> journal = std::make_shared<TransportJournal>();
    RecordingTransportHandler handler;
    // Declared last and so destroyed first, while the handler it reports to still exists.
    TransportAggregator aggregator{logger->GetComponent("session")};
};

TEST_F(TransportAggregatorTest, EmptyChainConnectsInsideConnect) {
    aggregator.Connect();

    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {1, 1, 0}}));
    EXPECT_TRUE(aggregator.IsConnected());
    // No child ever connected, so current_ is still 0 and there is no top child to ask.
    EXPECT_EQ(aggregator.GetInputBuffer(), nullptr);
    EXPECT_EQ(aggregator.GetPeerConnection(), nullptr);
}

// The first two children succeed inside Connect, so one call from the test runs through both and
// stops at the third, which waits.
TEST_F(TransportAggregatorTest, SynchronousConnectsRecurseAndEachChildGetsTheBuffersBelowIt) {
    FakeTransport* wol = Add(11, OnConnect::Succeed, /*carriesBytes=*/false);
    FakeTransport* tcp = Add(2, OnConnect::Succeed);
    FakeTransport* ssl = Add(3);

    aggregator.Connect();

    // The three disconnects come from the reset at the start of Connect, last child first; only
    // then does the chain start from the bottom.
    EXPECT_EQ(journal->lines(), (Lines{"disconnect 3", "disconnect 2", "disconnect 11", "connect 11", "connect 2",
                                       "connect 3"}));
    EXPECT_EQ(tcp->lowerInput(), nullptr) << "a transport without bytes hands nulls up";
    EXPECT_EQ(ssl->lowerInput(), tcp->GetInputBuffer());
    EXPECT_EQ(ssl->lowerOutput(), tcp->GetOutputBuffer());
    EXPECT_EQ(aggregator.GetState(), kTransportConnecting);
    // current_ is 2 while the third child connects, so the pair comes from index 1.
    EXPECT_EQ(aggregator.GetInputBuffer(), tcp->GetInputBuffer()) << "the pair below the one being connected";

    ssl->FinishConnect();

    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {1, 1, 0}}));
    // The last report raised current_ to 3, which moves the pair up to index 2.
    EXPECT_EQ(aggregator.GetInputBuffer(), ssl->GetInputBuffer());
    EXPECT_EQ(aggregator.GetOutputBuffer(), ssl->GetOutputBuffer());
    EXPECT_EQ(wol->connects(), 1);
}

TEST_F(TransportAggregatorTest, FailureNamesTheChildThenDisconnectsLastToFirstAndASecondFailureIsSilent) {
    FakeTransport* wol = Add(11, OnConnect::Succeed, false);
    FakeTransport* tcp = Add(2);
    FakeTransport* ssl = Add(3);
    aggregator.Connect();
    // Drops the calls made by Connect, leaving only the teardown to compare.
    journal->Clear();

    tcp->Fail(10061);

    // The second report carries id 2, not 1: the failing child is passed up as the source,
    // together with its own error.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {2, 0, 10061}}));
    // The child that failed is disconnected along with the others.
    EXPECT_EQ(journal->lines(), (Lines{"disconnect 3", "disconnect 2", "disconnect 11"}));
    EXPECT_EQ(aggregator.GetState(), kTransportDisconnected);
    // Noted so the late failures can be shown to add neither a report nor a log line.
    const auto loggedAfterFirst = Logged().size();

    ssl->Fail(5);
    wol->Fail(7);

    EXPECT_EQ(handler.states().size(), 2u);
    EXPECT_EQ(Logged().size(), loggedAfterFirst);
    const Lines logged = Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Disconnected transport id:2 error:10061"), logged.end());
}

// Here the failure arrives while ConnectNext is still on the stack, one level inside the
// aggregator's Connect.
TEST_F(TransportAggregatorTest, ASynchronousFailureInsideTheChainEndsItOnce) {
    Add(11, OnConnect::Succeed, false);
    // Built by hand because Add always passes 0 as the error.
    auto failing = std::make_unique<FakeTransport>(2, journal, OnConnect::FailWith, 10060);
    ASSERT_TRUE(aggregator.AddTransport(std::move(failing)));
    FakeTransport* ssl = Add(3);

    aggregator.Connect();

    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {2, 0, 10060}}));
    // The failure ended the attempt, so the child above was never started.
    EXPECT_EQ(ssl->connects(), 0);
}

TEST_F(TransportAggregatorTest, AConnectedReportAfterAFailureIsIgnored) {
    FakeTransport* wol = Add(11, OnConnect::Succeed, false);
    FakeTransport* tcp = Add(2);
    aggregator.Connect();
    tcp->Fail(10061);
    const auto reports = handler.states().size();

    // A connected report from the lowest child would normally start the next one, but the chain is
    // already disconnected.
    wol->FinishConnect();

    EXPECT_EQ(handler.states().size(), reports);
    // Still 1, the connect from before the failure, so the late report did not advance the chain.
    EXPECT_EQ(tcp->connects(), 1);
    const Lines logged = Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Aggregator state is disconnected, not moving forward"),
              logged.end());
}

// Covers the branch for a child that reports connected again after the whole chain is up.
TEST_F(TransportAggregatorTest, AConnectedReportWhileConnectedIsNotLoggedAsDisconnected) {
    Add(11, OnConnect::Succeed, false);
    FakeTransport* tcp = Add(2, OnConnect::Succeed);
    aggregator.Connect();
    ASSERT_TRUE(aggregator.IsConnected());
    const auto reports = handler.states().size();

    // Neither report may change the aggregator's state: connecting is only logged, and connected
    // is logged and ignored.
    tcp->ReportState(kTransportConnecting, 0);
    tcp->ReportState(kTransportConnected, 0);

    EXPECT_EQ(handler.states().size(), reports);
    EXPECT_TRUE(aggregator.IsConnected());
    const Lines logged = Logged();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Aggregator state is disconnected, not moving forward"), 0);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Aggregator already connected, ignoring transport id:2"),
              logged.end());
}

TEST_F(TransportAggregatorTest, DisconnectReportsOnlyFromAnActiveChainButAlwaysDisconnectsChildren) {
    Add(11, OnConnect::Succeed, false);
    Add(2);
    aggregator.Connect();
    journal->Clear();

    aggregator.Disconnect();
    aggregator.Disconnect();

    // The second Disconnect finds the state already disconnected and reports nothing.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {1, 0, 0}}));
    // Two full passes over the children, one for each call, both from the top down.
    EXPECT_EQ(journal->lines(), (Lines{"disconnect 2", "disconnect 11", "disconnect 2", "disconnect 11"}));
}

TEST_F(TransportAggregatorTest, ASecondConnectRestartsTheChainFromTheFirstChild) {
    FakeTransport* wol = Add(11, OnConnect::Succeed, false);
    FakeTransport* tcp = Add(2);
    aggregator.Connect();
    tcp->FinishConnect();

    aggregator.Connect();

    // The disconnected report in the middle comes from the reset inside the second Connect. The
    // list ends at connecting because the upper child waits again.
    EXPECT_EQ(handler.states(),
              (std::vector<StateReport>{{1, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 2, 0}}));
    EXPECT_EQ(wol->connects(), 2);
    EXPECT_EQ(tcp->connects(), 2);
}

// The reports carry id 2, the child's, since the aggregator forwards the event without putting
// itself in as the source.
TEST_F(TransportAggregatorTest, EventsPassUpWithTheChildAsTheTransport) {
    FakeTransport* tcp = Add(2);
    aggregator.Connect();

    tcp->Event(0, "host.example");
    tcp->Event(1, nullptr);

    using vopa::transport::testing::EventReport;
    EXPECT_EQ(handler.events(), (std::vector<EventReport>{{2, 0, "host.example"}, {2, 1, "<null>"}}));
}

TEST_F(TransportAggregatorTest, ASeventeenthChildIsRefused) {
    // Fills all 16 places, with ids 100 to 115, so the next one is refused.
    for (int i = 0; i < TransportAggregator::kMaxTransports; ++i) Add(100 + i);

    EXPECT_FALSE(aggregator.AddTransport(std::make_unique<FakeTransport>(2, journal)));

    EXPECT_EQ(aggregator.TransportCount(), 16);
    const Lines logged = Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Chain already holds 16 transports, refusing transport id:2"),
              logged.end());
    // The refused transport dies with the by-value argument of AddTransport. No disconnect
    // appears, so the children already in the chain were not touched.
    EXPECT_EQ(journal->lines(), (Lines{"destroy 2"})) << "the refused transport is destroyed, the chain untouched";
}

// The aggregator lives in an inner scope, so the handler and journal outlive it and can be read
// after its destructor has run.
TEST(TransportAggregatorLifetimeTest, DestructionReportsAnActiveChainThenDestroysChildrenLastFirst) {
    auto journal = std::make_shared<TransportJournal>();
    RecordingTransportHandler handler;
    {
        TransportAggregator aggregator(vopa::Logger::Create()->GetComponent("session"));
        aggregator.SetUpdateHandler(&handler);
        ASSERT_TRUE(aggregator.AddTransport(std::make_unique<FakeTransport>(11, journal, OnConnect::Succeed, 0, false)));
        ASSERT_TRUE(aggregator.AddTransport(std::make_unique<FakeTransport>(2, journal)));
        aggregator.Connect();
        // From here on the journal holds only what the destructor does.
        journal->Clear();
    }
    // The upper child was still connecting, so the chain goes from connecting straight to
    // disconnected.
    EXPECT_EQ(handler.states(), (std::vector<StateReport>{{1, 2, 0}, {1, 0, 0}}));
    // Every child is disconnected before the first is destroyed, and both passes run last to
    // first.
    EXPECT_EQ(journal->lines(), (Lines{"disconnect 2", "disconnect 11", "destroy 2", "destroy 11"}));
}

}  // namespace
