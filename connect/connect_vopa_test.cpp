/*
 * Runs a ConnectVopa client against a fake service and checks what it signals, logs and sends. The
 * fixture builds the client on the first Client() call, gives it one token and attaches a recorder
 * that keeps its signals as short texts; a test then makes the service send, end or fault and
 * waits for those texts. The client's timers move only by Advance, while monotonicNow_ is a second
 * clock that a test sets by hand. Because the client works on its own signalling thread, many
 * tests send a last marker message and wait for it before they check that something earlier did
 * not happen.
 */
#include "connect/connect_vopa.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/logging/logger.h"
#include "base/task/thread_runner.h"
#include "base/testing/capture_sink.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/testing/proxy_programs.h"
#include "platform/testing/manual_rtc_clock.h"
#include "proto/testing/hex.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::ManualRtcClock;
using platform::testing::ScopedEnvironment;
using proto::testing::Framed;
using proto::testing::FromHex;
using testing::FakeConnectService;

// What the client emitted, in order, as short texts; tests wait on it.
class SignalRecorder : public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    // Two kinds of signals are connected here. The sigslot ones are tracked by the has_slots base;
    // the others return connection objects, which must be kept in connections_ so that the
    // destructor can cut them.
    explicit SignalRecorder(ConnectVopa& client) {
        client.SignalSigningIn.connect(this, &SignalRecorder::OnSigningIn);
        client.SignalSignOn.connect(this, &SignalRecorder::OnSignOn);
        client.SignalClose.connect(this, &SignalRecorder::OnClose);
        connections_.push_back(client.TokenRevoked.connect([this](const std::string& token) { Add("revoked " + token); }));
        connections_.push_back(client.DeviceNameChanged.connect([this](const std::string& name) { Add("name " + name); }));
        connections_.push_back(client.PresenceAllOffline.connect([this] { Add("all offline"); }));
        client.SignalPeerMessage.connect(this, &SignalRecorder::OnPeerMessage);
        client.SignalServerInfo.connect(this, &SignalRecorder::OnServerInfo);
        client.SignalStatusUpdate.connect(this, &SignalRecorder::OnStatusUpdate);
        client.SignalAuthCompleted.connect(this, &SignalRecorder::OnAuthCompleted);
        connections_.push_back(client.PeerMessageReceived.connect(
            [this](const ConnectInterface::PeerMesg& message) { Add("bridge " + message.connectionId); }));
        connections_.push_back(client.WakeOnLanRequested.connect([this](std::vector<MacAddress> macs) {
            // The text holds the number of addresses and the last byte of the first one, so one
            // address that ends in 9 gives "wake 1 9". The empty check comes first because macs[0]
            // does not exist for an empty list.
            Add("wake " + std::to_string(macs.size()) + (macs.empty() ? "" : " " + std::to_string(macs[0][5])));
        }));
        connections_.push_back(client.AuthTokensUpdated.connect([this](const ConnectTokens& tokens) {
            std::string text = "tokens";
            for (const auto& account : tokens.entries()) text += " " + account.token;
            Add(text);
        }));
        connections_.push_back(client.ConnectedSessionsUpdated.connect(
            [this](const std::string& peerId, const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) {
                Add("sessions " + peerId + " " + std::to_string(sessions.size()));
            }));
        connections_.push_back(client.IceServersUpdated.connect([this](const std::vector<ConnectInterface::IceServer>& servers) {
            Add("ice " + std::to_string(servers.size()));
        }));
    }

    ~SignalRecorder() {
        // TearDown destroys the client before the recorder, so disconnect must accept a connection
        // whose signal is already gone.
        for (auto& connection : connections_) connection.disconnect();
    }

    // Called from the client's callbacks while the test thread may be waiting, hence the lock. It
    // wakes every waiter, and each one checks the whole list again for its own text.
    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Waits until `event` has been seen `count` times.
    bool WaitFor(const std::string& event, size_t count = 1) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first wait, so an event recorded before the call
        // counts too. The count runs over the recorder's whole life: a test that has already seen
        // one "signed on" must ask for 2 to wait for the next. The 20 seconds are real time and do
        // not depend on the manual clock.
        return changed_.wait_for(lock, 20s, [&] {
            return static_cast<size_t>(std::count(events_.begin(), events_.end(), event)) >= count;
        });
    }
    bool WaitForPrefix(const std::string& prefix) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] {
            // rfind with position 0 can match only at the start of the text, so this is a test for
            // the prefix and not a search.
            return std::any_of(events_.begin(), events_.end(), [&](const auto& e) { return e.rfind(prefix, 0) == 0; });
        });
    }
    // Returns a copy made under the lock, so a caller can index it and take iterators while the
    // client keeps adding events.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<ConnectInterface::PeerMesg> peerMessages() const {
        std::lock_guard lock(mutex_);
        return peerMessages_;
    }
    std::vector<ConnectServerInfo> servers() const {
        std::lock_guard lock(mutex_);
        return servers_;
    }
    size_t Count(const std::string& event) const {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
    }

private:
    // Stores the message and its text under one lock, so a test that has seen "peer <id>" also
    // finds the message in peerMessages(). Calling Add here instead would lock mutex_ twice on one
    // thread, which std::mutex does not allow.
    void OnPeerMessage(const ConnectInterface::PeerMesg& message) {
        std::lock_guard lock(mutex_);
        peerMessages_.push_back(message);
        events_.push_back("peer " + message.connectionId);
        changed_.notify_all();
    }
    void OnServerInfo(const ConnectServerInfo& info) {
        std::lock_guard lock(mutex_);
        // Kept in step with the "server" text in the same way as the peer messages, under the same
        // lock.
        servers_.push_back(info);
        events_.push_back("server " + info.serverId);
        changed_.notify_all();
    }
    void OnStatusUpdate(const std::string& peerId, bool online) { Add("status " + peerId + (online ? " on" : " off")); }
    void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info) {
        // The e-mail comes last, so a result without one leaves a trailing space, as in "auth
        // nonce issued ". Tests that wait for the text must include that space.
        Add("auth " + info.state + " " + info.account.token + " " + info.account.email);
    }
    void OnSigningIn() { Add("signing in"); }
    void OnSignOn() { Add("signed on"); }
    void OnClose(int32_t reason, int32_t error) { Add("close " + std::to_string(reason) + " " + std::to_string(error)); }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<ConnectInterface::PeerMesg> peerMessages_;
    std::vector<ConnectServerInfo> servers_;
    std::vector<signals::connection> connections_;
};

// Besides testing revocation this serves as an end marker: the client reports it as "revoked
// <token>", which shows that the messages sent before it have been dealt with.
connect::ConnectServerMesg TokenRevokedMessage(const std::string& token) {
    connect::ConnectServerMesg message;
    message.mutable_token_revoked()->set_token(token);
    return message;
}

// The members depend on their order of declaration: the component comes from logger_, and both the
// trusted certificate file and the endpoints come from service_, which must therefore be built
// before them.
class ConnectVopaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is in place before a client exists, so the log checks also cover what a client
        // writes while it is being built.
        logger_->SetSinks({sink_});
        ASSERT_NE(service_.port(), 0) << "the fake Connect service did not start";
    }
    void TearDown() override {
        client_.reset();
        // The recorder saw everything, the close of the destroyed client included.
        if (HasFailure()) {
            // The log, the client's events and the service's events are printed only for a failed
            // test, to show all sides of the exchange together.
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
            if (recorder_) {
                for (const auto& event : recorder_->events()) std::cerr << "client: " << event << "\n";
            }
            for (const auto& event : service_.events()) std::cerr << "service: " << event.substr(0, 80) << "\n";
        }
    }

    // Builds the client on first use, so a test can change endpoints_ or the environment
    // beforehand. Both callbacks capture the fixture and read its fields when they are called, so
    // the client must not outlive the fixture, and a later change to monotonicNow_ reaches a
    // running client.
    ConnectVopa& Client() {
        if (!client_) {
            client_ = std::make_unique<ConnectVopa>(log_, [this] { return endpoints_; }, [this] { return monotonicNow_; });
            // The recorder is attached before the client gets its tokens or signs on, so no event
            // of the first connection is missed.
            recorder_ = std::make_unique<SignalRecorder>(*client_);
            // The same token that service_ pairs with "viewer", the name under which tests address
            // this client's connection. A test that needs other tokens replaces the list before it
            // signs on.
            client_->UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
        }
        return *client_;
    }
    void SignOnAndWait() {
        Client().SignOn();
        // A failed ASSERT here leaves only this helper, and the test itself goes on. The wait is
        // for the first "signed on", so this helper suits a client's first successful sign-on;
        // later ones are awaited with a count.
        ASSERT_TRUE(recorder_->WaitFor("signed on"));
    }
    // Moves the clock on and lets the client's timers that came due run.
    void Advance(int64_t ms) {
        // The clock moves first and the due timers run after it, on the client's own thread. A
        // timer that the client has not set yet cannot come due, so tests first wait for a log
        // line or an event that shows it is set.
        clock_.AdvanceMilliseconds(ms);
        ASSERT_TRUE(clock_.RunDue(*client_->GetSignalingThread()));
    }
    // An empty blocking call returns only after the signalling thread has worked through the tasks
    // queued before it. It does not wait for data that is still on its way from the service.
    void Flush() { client_->GetSignalingThread()->BlockingCall([] {}); }
    size_t LogCount(const std::string& text) const {
        const auto texts = sink_->texts();
        // Compares whole log texts, not parts of them, so the expected string must match the line
        // exactly.
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    bool WaitForLog(const std::string& text, size_t count = 1) const {
        // Log lines are written while the test thread runs on, so the count is checked repeatedly
        // for up to 20 seconds of real time. It asks for at least `count` lines; tests that need
        // an exact number use LogCount afterwards.
        return platform::testing::WaitFor([&] { return LogCount(text) >= count; }, 20s);
    }

    // Declared before client_, so the clock is there before the client sets its first timer and is
    // still there when the client is destroyed.
    ManualRtcClock clock_;
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("client");
    FakeConnectService service_{{{"viewer", "token-v"}}};
    // SSL_CERT_FILE is where OpenSSL looks for its trusted certificates. Pointing it at the fake
    // service's own file lets the client verify the service as it would a real one.
    ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", service_.caFile()};
    ServiceEndpoints endpoints_{service_.address(), "", "", true, false};
    // Stands still until a test moves it, separately from clock_. The wake-on-LAN throttling test
    // uses it to get past the throttling period.
    TimeVal monotonicNow_{1000, 0};
    std::unique_ptr<ConnectVopa> client_;
    std::unique_ptr<SignalRecorder> recorder_;
};

TEST_F(ConnectVopaTest, SignsOnWithItsTokensAndPingsTheService) {
    // Set before the sign-on because the flag travels in the connect message, where it is checked
    // below.
    Client().SetPeerAuthorizationRequired(true);
    SignOnAndWait();
    // The fake service files the connect message under "-", since the connection has no account
    // name at that point; later messages are found under "viewer".
    const auto connect = service_.NextReceived("-", [](const auto& m) { return m.has_connect(); });
    ASSERT_TRUE(connect);
    EXPECT_EQ(std::vector<std::string>(connect->connect().tokens().begin(), connect->connect().tokens().end()),
              std::vector<std::string>{"token-v"});
    EXPECT_TRUE(connect->connect().peer_authorization());
    EXPECT_EQ(recorder_->events().front(), "signing in");
    EXPECT_TRUE(Client().IsSignedOn());
    EXPECT_EQ(Client().GetSignalingThread()->name(), "ConnectVopa Signaling");

    Advance(ConnectVopa::kPingIntervalMs);
    EXPECT_TRUE(service_.NextReceived("viewer", [](const auto& m) { return m.has_ping(); }));
    EXPECT_TRUE(WaitForLog("<<", 2));  // the sign-on answer's ping, then the answer to ours
}

TEST_F(ConnectVopaTest, ItsSignallingThreadEndsWithItAndItsRunnerNoLongerReachesIt) {
    SignOnAndWait();
    ThreadRunner* runner = Client().GetThreadRunner();
    std::atomic<bool> ran = false;
    // Shows that the runner does reach the thread while the client lives. Without this the check
    // at the end would also pass for a runner that never worked.
    runner->RunSync([&ran] { ran = true; });
    ASSERT_TRUE(ran);
    ran = false;
    // Destroys the client in the middle of the test. The runner pointer is used after this, so the
    // runner object has to stay valid beyond the client; only the thread behind it ends.
    client_.reset();
    // A peer-connection server bound to the runner may still post to it.
    runner->RunAsync([&ran] { ran = true; });
    EXPECT_FALSE(runner->IsCurrentThread());
    EXPECT_FALSE(ran);
}

TEST_F(ConnectVopaTest, FramesSplitAtEveryByteOrMergedAreDispatchedInOrder) {
    SignOnAndWait();
    // This setting applies to the first batch of three frames and is taken back before the second,
    // so both batches go through the same dispatch code with different reads.
    ASSERT_TRUE(service_.SetFault("viewer", "split"));
    connect::ConnectServerMesg renamed;
    renamed.mutable_set_device_name()->set_device_name("desk");
    connect::ConnectServerMesg offline;
    // Calling the mutable accessor is enough: it marks the submessage as present although it has
    // no content. Other tests use the same trick for `connected`, `ice_servers` and
    // `broadcast_send`.
    offline.mutable_presence_all_offline();
    // A zero-length frame is an empty message, and does nothing.
    service_.Send("viewer", {TokenRevokedMessage("one"), connect::ConnectServerMesg(), renamed});
    ASSERT_TRUE(recorder_->WaitFor("name desk"));
    ASSERT_TRUE(service_.SetFault("viewer", "none"));
    service_.Send("viewer", {offline, TokenRevokedMessage("two"), renamed});
    ASSERT_TRUE(recorder_->WaitFor("name desk", 2));

    const auto events = recorder_->events();
    // Six messages were sent and five events are expected, because the empty message gives none:
    // two from the first batch and three from the second. Taking only the tail leaves out the
    // events of the sign-on.
    const std::vector<std::string> tail(events.end() - 5, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"revoked one", "name desk", "all offline", "revoked two", "name desk"}));
}

TEST_F(ConnectVopaTest, ConnectedAndCloseInOneMessageSignOnThenClose) {
    SignOnAndWait();
    connect::ConnectServerMesg both;
    // One message can carry several parts at once. Handling the close first would leave the client
    // signed on after its stream was closed, so the order within a message matters.
    both.mutable_connected();
    both.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_3);
    service_.Send("viewer", {both});
    // The first number is the client's own reason, not the number in the enum's name: REASON_3 is
    // reported as 2 and REASON_2 as 4. The second is the error, 0 for an orderly close.
    ASSERT_TRUE(recorder_->WaitFor("close 2 0"));
    const auto events = recorder_->events();
    // The entry just before the close must be "signed on". The first sign-on is already recorded,
    // so this one comes from the `connected` part of the combined message.
    EXPECT_EQ(events[events.size() - 2], "signed on");
    EXPECT_FALSE(Client().IsSignedOn());
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
}

TEST_F(ConnectVopaTest, FramesBehindACloseInTheSameWriteAreHandled) {
    SignOnAndWait();
    connect::ConnectServerMesg close;
    close.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_3);
    // Both frames go out in one write, so the second may already be in the client's buffer when
    // the close is handled. The client has to work through the buffer to its end instead of
    // dropping it with the stream.
    service_.Send("viewer", {close, TokenRevokedMessage("behind")});
    ASSERT_TRUE(recorder_->WaitFor("close 2 0"));
    EXPECT_TRUE(recorder_->WaitFor("revoked behind"));
}

TEST_F(ConnectVopaTest, FramesThatArriveWithTheEndOfTheStreamAreHandledBeforeTheClose) {
    SignOnAndWait();
    connect::ConnectServerMesg close;
    close.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_2);
    // The connection's end arrives with the frames: the close message still gives its reason.
    service_.End("viewer", Framed(TokenRevokedMessage("last").SerializeAsString()) + Framed(close.SerializeAsString()));
    ASSERT_TRUE(recorder_->WaitFor("close 4 0"));
    // Lets the signalling thread finish what is queued behind the close, so that the last two
    // entries really are the last and the signed-on state has settled.
    Flush();
    auto events = recorder_->events();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"revoked last", "close 4 0"}));
    EXPECT_FALSE(Client().IsSignedOn());

    // A sign-on answer read with the end of its stream: signed on, then closed.
    Advance(20000);
    ASSERT_TRUE(recorder_->WaitFor("signed on", 2));
    connect::ConnectServerMesg connected;
    connected.mutable_connected();
    service_.End("viewer", Framed(connected.SerializeAsString()));
    // A stream that ends without a close message gives reason 0 and error 0.
    ASSERT_TRUE(recorder_->WaitFor("close 0 0"));
    Flush();
    events = recorder_->events();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"signed on", "close 0 0"}));
    EXPECT_FALSE(Client().IsSignedOn());
}

TEST_F(ConnectVopaTest, CloseCodesGiveTheirReasons) {
    SignOnAndWait();
    connect::ConnectServerMesg close;
    close.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_2);
    service_.Send("viewer", {close});
    ASSERT_TRUE(recorder_->WaitFor("close 4 0"));
    Advance(20000);
    ASSERT_TRUE(recorder_->WaitFor("signed on", 2));
    // The connection is dropped without a close message. The result must be reason 0, not the 4
    // left over from the close before it.
    service_.Close("viewer");
    EXPECT_TRUE(recorder_->WaitFor("close 0 0"));
}

TEST_F(ConnectVopaTest, AnUnparsableFrameIsSkippedAndTheFramesBehindItAreHandledAtOnce) {
    SignOnAndWait();
    // The bad bytes sit in a correct frame, so only the parsing fails and the client still knows
    // where the next frame starts. That is why it can skip one message and keep the stream.
    service_.Write("viewer", Framed(FromHex("0a7f00")) + Framed(TokenRevokedMessage("next").SerializeAsString()));
    EXPECT_TRUE(recorder_->WaitFor("revoked next"));
    EXPECT_EQ(LogCount("Unable to parse message from stream - skipping"), 1u);
    EXPECT_TRUE(Client().IsSignedOn());
}

TEST_F(ConnectVopaTest, ARecordThatDoesNotDecryptEndsTheStreamAsAnError) {
    SignOnAndWait();
    service_.Corrupt("viewer");
    ASSERT_TRUE(recorder_->WaitFor("close 10 -1"));
    // Reason 10 is also reported when a name does not resolve or a connection is refused. The
    // missing log line shows that the client did not take this error for one from the resolver.
    EXPECT_EQ(LogCount("Unable to resolve hostname"), 0u);
    EXPECT_FALSE(Client().IsSignedOn());
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
}

TEST_F(ConnectVopaTest, AServiceNameThatDoesNotResolveIsLoggedSo) {
    // The top-level name "invalid" is reserved and never resolves. The endpoint is changed before
    // the first Client() call, so the first attempt already uses it.
    endpoints_.serviceAddr = "service.invalid:443";
    Client().SignOn();
    ASSERT_TRUE(WaitForLog("Unable to resolve hostname"));
    // The log line can appear before the close is recorded. The flush lets the signalling thread
    // finish, so that the last event is the close.
    Flush();
    // The resolver's own code: without a name server it may only say "try again".
    const std::string last = recorder_->events().back();
    EXPECT_TRUE(last == "close 10 " + std::to_string(EAI_NONAME) || last == "close 10 " + std::to_string(EAI_AGAIN))
        << last;
}

TEST_F(ConnectVopaTest, AFrameOverTheLimitEndsTheStream) {
    SignOnAndWait();
    // The length of a frame one byte over the limit, and nothing of the frame.
    service_.Write("viewer", FromHex("81808008"));
    ASSERT_TRUE(recorder_->WaitFor("close 0 0"));
    const auto texts = sink_->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Frame of 16777221 bytes from the service is over the limit of 16777220 - closing"),
              texts.end());
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
}

TEST_F(ConnectVopaTest, ReconnectsQuicklyFiveTimesAfterABackoffResetThenEveryTwentySeconds) {
    // Nothing listens on this port, so each attempt is refused at once and the test controls the
    // pace through the clock alone.
    endpoints_.serviceAddr = "localhost:" + std::to_string(testing::UnusedLoopbackPort());
    Client().ResetReconnectBackoff();
    Client().SignOn();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // Waiting for the nth log line makes sure that the timer is set before the clock moves.
        // After 4999 ms there must still be exactly n sign-ins and n disconnects; the last
        // millisecond then starts attempt n + 1.
        ASSERT_TRUE(WaitForLog("Scheduling next reconnect in 5 seconds", attempt)) << attempt;
        Advance(4999);
        EXPECT_TRUE(recorder_->WaitFor("signing in", attempt));
        EXPECT_EQ(LogCount("Unexpected disconnect"), static_cast<size_t>(attempt));
        Advance(1);
    }
    ASSERT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
    // Six closes: the first attempt and the five quick retries. The sixth failure is the first to
    // be followed by the long delay.
    EXPECT_TRUE(recorder_->WaitFor("close 10 10061", 6));  // ECONNREFUSED as WSAECONNREFUSED
    // A further failure must keep the delay at 20 seconds, neither growing nor going back to 5.
    Advance(20000);
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds", 2));
}

TEST_F(ConnectVopaTest, SignOffClosesWithoutReconnecting) {
    SignOnAndWait();
    Client().SignOff();
    // Checked without waiting, so SignOff has to clear the signed-on state before it returns, even
    // though the close event is awaited afterwards.
    EXPECT_FALSE(Client().IsSignedOn());
    ASSERT_TRUE(recorder_->WaitFor("close 0 0"));
    // Six times the long reconnect delay. A reconnect timer left running would come due here and
    // show up as a second "signing in".
    Advance(120000);
    Flush();
    EXPECT_EQ(LogCount("User initiated disconnect"), 1u);
    EXPECT_EQ(LogCount("Unexpected disconnect"), 0u);
    const auto events = recorder_->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "signing in"), 1);
}

TEST_F(ConnectVopaTest, SilenceOverTheLimitReconnectsAndTheNextPingCountsFromTheNewStream) {
    SignOnAndWait();
    // The silence counts from the sign-on answer's last frame, its ping, which
    // may be read after the answer's first.
    ASSERT_TRUE(WaitForLog("<<"));
    ASSERT_TRUE(service_.SetFault("viewer", "silence"));
    for (int ping = 1; ping <= 5; ++ping) Advance(ConnectVopa::kPingIntervalMs);  // 295 s: still in bounds
    EXPECT_EQ(LogCount("Server ping timeout - reconnecting"), 0u);
    // The sixth interval brings the silence to 354 seconds, which is over the limit, while the 295
    // seconds after five were not.
    Advance(ConnectVopa::kPingIntervalMs);
    ASSERT_TRUE(WaitForLog("Server ping timeout - reconnecting"));
    ASSERT_TRUE(recorder_->WaitFor("signed on", 2));
    // If the silence were still counted from the old stream, this step would cause a second
    // time-out. Instead it brings an ordinary ping, and the time-out count stays at 1.
    Advance(ConnectVopa::kPingIntervalMs);
    EXPECT_TRUE(service_.NextReceived("viewer", [](const auto& m) { return m.has_ping(); }));
    EXPECT_EQ(LogCount("Server ping timeout - reconnecting"), 1u);
}

TEST_F(ConnectVopaTest, AServiceThatNeverSignsOnIsTriedAgainAfterTheSignOnTimeout) {
    // A separate service that has the fault from its start, so it reads the sign-on but does not
    // answer it. The fixture's own service is not used by this client.
    FakeConnectService silent({{"viewer", "token-v"}}, {"--fault", "silence"});
    ASSERT_NE(silent.port(), 0);
    endpoints_.serviceAddr = silent.address();
    // Replaces the fixture's certificate file for this test, and does so before the client is
    // built. Without it the client would refuse the connection and not get as far as waiting for
    // an answer.
    ScopedEnvironment trustSilentCa("SSL_CERT_FILE", silent.caFile());
    Client().SignOn();
    // This is the service's event, not the client's: the connect message has been read, but the
    // client still counts as not signed on.
    ASSERT_TRUE(silent.WaitForEvent("signed_on viewer"));
    Flush();  // the service may read the sign-on before the client has armed its ping timer
    Advance(ConnectVopa::kPingIntervalMs);  // the stream is open: a ping, not a time-out
    EXPECT_TRUE(silent.NextReceived("viewer", [](const auto& m) { return m.has_ping(); }));
    // Together with the ping interval above this adds up to exactly kSignOnTimeoutMs, so the
    // time-out must fire at the limit and not only after it.
    Advance(ConnectVopa::kSignOnTimeoutMs - ConnectVopa::kPingIntervalMs);
    EXPECT_TRUE(WaitForLog("Server sign on timeout - reconnecting"));
    EXPECT_TRUE(recorder_->WaitFor("signing in", 2));
    EXPECT_EQ(LogCount("Server ping timeout - reconnecting"), 0u);
}

TEST_F(ConnectVopaTest, MessagesWrittenWhileTheStreamIsDownAreReportedLost) {
    // SignOn was not called, so there is no stream. This message and the revocation below are
    // dropped and not kept for a later connection.
    Client().SendPeerSignal("host", "connection", "offer", "", false);
    Client().RevokeAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
    Flush();
    // One line for each lost message, at info level.
    size_t lost = 0;
    for (const auto& entry : sink_->entries()) {
        if (entry.text == "Error writing to stream") {
            EXPECT_EQ(entry.level, LogLevel::Info);
            ++lost;
        }
    }
    EXPECT_EQ(lost, 2u);
    // The revoked token was part of a lost message. Neither the loss nor anything else may put it
    // in the log.
    for (const auto& text : sink_->texts()) EXPECT_EQ(text.find("token-v"), std::string::npos) << text;
}

TEST_F(ConnectVopaTest, ACertificateForAnotherHostNameIsRefused) {
    // The same service on the same port, reached by its IP address. Its certificate is trusted as
    // in the other tests, so only the check of the name can turn it down.
    endpoints_.serviceAddr = "127.0.0.1:" + std::to_string(service_.port());
    Client().SignOn();
    ASSERT_TRUE(recorder_->WaitForPrefix("close "));
    const auto events = recorder_->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "signed on"), 0);
    // The service must not have seen a sign-on at all: the client has to break off before it sends
    // its token. This waits for something that should not happen, hence the short time.
    EXPECT_FALSE(service_.WaitForEvent("signed_on viewer", 100ms));
}

TEST_F(ConnectVopaTest, SignsOnThroughAnHttpsProxy) {
    testing::TinyProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start";
    // Set before the sign-on, so that the first connection already goes to the proxy.
    Client().SetProxySettings({ConnectProxyType::Https, "127.0.0.1:" + std::to_string(proxy.port()), "", ""});
    EXPECT_TRUE(WaitForLog("Setting proxy to: https://127.0.0.1:" + std::to_string(proxy.port()) + "/"));
    SignOnAndWait();
}

TEST_F(ConnectVopaTest, SignsOnThroughASocks5ProxyWithItsCredentialsOnly) {
    testing::MicroSocks proxy("alice", "s3cret");
    ASSERT_NE(proxy.port(), 0) << "microsocks did not start";
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    Client().SetProxySettings({ConnectProxyType::Socks5, address, "alice", "wrong"});
    Client().SignOn();
    // Only the prefix is awaited, because the numbers of the close do not matter here.
    ASSERT_TRUE(recorder_->WaitForPrefix("close "));
    EXPECT_FALSE(Client().IsSignedOn());
    Client().SetProxySettings({ConnectProxyType::Socks5, address, "alice", "s3cret"});
    // The same client signs on again with the right password, so new proxy settings must take
    // effect for a client that has already failed once.
    SignOnAndWait();
    // The user name and password are masked in the log. Both settings therefore give the same
    // line, which is why it is expected twice.
    EXPECT_EQ(LogCount("Setting proxy to: socks5://XXXX:XXXX@" + address + "/"), 2u);
}


// Builds a peer signal as the service relays it: the payload is serialized first and then put into
// the outer message as bytes. An empty code and a false flag are left out altogether, so the
// client sees absent fields and not empty ones.
connect::ConnectServerMesg Incoming(const std::string& peerId, const std::string& connectionId,
                                    const std::string& authCode, bool flagged) {
    connect::ConnectVopaMesg payload;
    payload.mutable_peer_signal()->set_connection_id(connectionId);
    payload.mutable_peer_signal()->set_data("data of " + connectionId);
    if (!authCode.empty()) payload.mutable_peer_signal()->set_auth_code(authCode);
    connect::ConnectServerMesg message;
    message.mutable_incoming()->set_sender_id(peerId);
    message.mutable_incoming()->set_payload(payload.SerializeAsString());
    if (flagged) message.mutable_incoming()->set_requires_authorization(true);
    return message;
}

// A presence blob has its own length in front, like a frame on the stream. A bare serialized
// payload would not be read as one.
std::string PresenceBlob(const connect::ConnectVopaMesg& payload) {
    return Framed(payload.SerializeAsString());
}

ConnectTokens Tokens(const std::vector<std::string>& tokens) {
    std::vector<SignedInAccount> accounts;
    for (const auto& token : tokens) accounts.emplace_back("", token, "", "", "", "", TimeVal{});
    return ConnectTokens(accounts);
}

bool IsSend(const connect::ConnectClientMesg& m) { return m.has_send(); }

TEST_F(ConnectVopaTest, FlaggedPeerSignalsPassTheAuthorisationSets) {
    // The rule behind the table: an unflagged signal passes whatever else it carries, and a
    // flagged one needs an authorised pair or a known code. For example c4 is flagged with an
    // unknown code and is dropped, while c7 is the same but passes because its pair was
    // authorised.
    const struct {
        bool flagged;
        bool pairAuthorized;
        std::string code;
        bool passes;
    } cases[] = {
        {false, false, "", true},      {false, false, "unknown", true}, {false, true, "", true},
        {true, false, "", false},      {true, false, "unknown", false}, {true, false, "known", true},
        {true, true, "", true},        {true, true, "unknown", true},   {true, true, "known", true},
    };
    Client().SetPeerAuthorizationRequired(true);
    Client().AddAuthorizedCode("known");
    std::vector<connect::ConnectServerMesg> messages;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string connection = "c" + std::to_string(i);
        // Each case has its own connection id, so authorising one pair cannot let the signal of
        // another case through.
        if (cases[i].pairAuthorized) Client().AddAuthorizedConnection("host", connection);
        messages.push_back(Incoming("host", connection, cases[i].code, cases[i].flagged));
    }
    // A known code authorised its pair: that pair's next flagged signal needs none.
    messages.push_back(Incoming("host", "c5", "", true));
    messages.push_back(Incoming("host", "end", "", false));
    SignOnAndWait();
    service_.Send("viewer", messages);
    ASSERT_TRUE(recorder_->WaitFor("peer end"));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string connection = "c" + std::to_string(i);
        // Case 5 passed by its code and was followed by a second signal without one, so it is
        // expected twice. A dropped case must give no event at all.
        EXPECT_EQ(recorder_->Count("peer " + connection), cases[i].passes ? (i == 5 ? 2u : 1u) : 0u) << connection;
        EXPECT_EQ(recorder_->Count("bridge " + connection), recorder_->Count("peer " + connection)) << connection;
    }
    // The two dropped cases are c3, without a code, and c4, with an unknown one.
    EXPECT_EQ(LogCount("Got unauthorized message from peer: host"), 2u);
    EXPECT_EQ(LogCount("Dropping unauthorized message from peer: peer:host, connId:c3"), 1u);
    const auto passed = recorder_->peerMessages();
    const auto flaggedByCode = std::find_if(passed.begin(), passed.end(), [](const auto& m) { return m.connectionId == "c5"; });
    ASSERT_NE(flaggedByCode, passed.end());
    // The search finds the first of the two c5 signals, the one that carried the code, and its
    // code and flag must reach the receiver unchanged.
    EXPECT_EQ(*flaggedByCode, (ConnectInterface::PeerMesg{"host", "c5", "data of c5", "known", true}));
}

TEST_F(ConnectVopaTest, APeerSignalIsHandledBeforeThePresenceOfTheSameMessage) {
    SignOnAndWait();
    connect::ConnectServerMesg both = Incoming("host", "c1", "", false);
    both.mutable_presence()->set_peer_id("host");
    both.mutable_presence()->set_online(true);
    service_.Send("viewer", {both});
    // The status is the later of the two events, so once it is there the signal must be there as
    // well, and their positions can be compared.
    ASSERT_TRUE(recorder_->WaitFor("status host on"));
    const auto events = recorder_->events();
    const auto signal = std::find(events.begin(), events.end(), "peer c1");
    ASSERT_NE(signal, events.end());
    EXPECT_LT(signal - events.begin(), std::find(events.begin(), events.end(), "status host on") - events.begin());
}

TEST_F(ConnectVopaTest, WithoutPeerAuthorisationFlaggedSignalsAreDropped) {
    // Even a known code does not help: while peer authorisation is not switched on, a flagged
    // signal is dropped before its code can count.
    Client().AddAuthorizedCode("known");
    SignOnAndWait();
    service_.Send("viewer", {Incoming("host", "c1", "known", true), Incoming("host", "end", "", false)});
    ASSERT_TRUE(recorder_->WaitFor("peer end"));
    EXPECT_EQ(recorder_->Count("peer c1"), 0u);
    EXPECT_EQ(LogCount("Dropping message - server should not be sending these"), 1u);
}

TEST_F(ConnectVopaTest, PairsThatJoinToOneTextAreAuthorisedApart) {
    Client().SetPeerAuthorizationRequired(true);
    // Joined without a separator, the pairs "a" + "bc" and "ab" + "c" both give "abc". Authorising
    // one must not authorise the other, so the two parts have to be kept distinct.
    Client().AddAuthorizedConnection("ab", "c");
    Client().AddAuthorizedConnection("", "c");  // ignored
    SignOnAndWait();
    service_.Send("viewer", {Incoming("a", "bc", "", true), Incoming("ab", "c", "", true), Incoming("", "c", "", true),
                             Incoming("x", "end", "", false)});
    ASSERT_TRUE(recorder_->WaitFor("peer end"));
    EXPECT_EQ(recorder_->Count("peer bc"), 0u);
    // Exactly one: the signal from "ab". One from the empty peer would have the same text and
    // raise the count to 2.
    EXPECT_EQ(recorder_->Count("peer c"), 1u);
}

TEST_F(ConnectVopaTest, APairKeepsTheFirstCodeItCameWithUntilItIsRemoved) {
    SignOnAndWait();
    // Neither signal is flagged, and still the pair's code is remembered. The second code does not
    // replace the first.
    service_.Send("viewer", {Incoming("host", "c1", "first", false), Incoming("host", "c1", "second", false)});
    ASSERT_TRUE(recorder_->WaitFor("peer c1", 2));
    EXPECT_EQ(Client().GetConnectionAuthCode("host", "c1"), "first");
    // "hos" + "tc1" joins to the same text as "host" + "c1", so this lookup must find nothing.
    EXPECT_EQ(Client().GetConnectionAuthCode("hos", "tc1"), "");
    // Removing the pair also forgets its code, which lets the next signal store "second".
    Client().RemoveAuthorizedConnection("host", "c1");
    EXPECT_EQ(Client().GetConnectionAuthCode("host", "c1"), "");
    service_.Send("viewer", {Incoming("host", "c1", "second", false)});
    ASSERT_TRUE(recorder_->WaitFor("peer c1", 3));
    EXPECT_EQ(Client().GetConnectionAuthCode("host", "c1"), "second");
}

TEST_F(ConnectVopaTest, IncomingSignalsKeepTheSendersDetails) {
    SignOnAndWait();
    auto withDetails = Incoming("host", "c1", "", false);
    withDetails.mutable_incoming()->mutable_sender_info()->set_email("owner@example.test");
    withDetails.mutable_incoming()->mutable_sender_info()->set_team_name("Team");
    connect::ConnectServerMesg withoutId = Incoming("", "c2", "", false);
    // Incoming has set an empty id, which protobuf still treats as present. Clearing it makes the
    // field absent, and that is the case tested here.
    withoutId.mutable_incoming()->clear_sender_id();
    connect::ConnectServerMesg withoutData;
    withoutData.mutable_incoming()->set_sender_id("host");
    connect::ConnectServerMesg garbled;
    garbled.mutable_incoming()->set_sender_id("host");
    garbled.mutable_incoming()->set_payload(FromHex("0a7f00"));
    // The good message goes last, so its event shows that the three bad ones have been handled and
    // that none of them stopped the stream.
    service_.Send("viewer", {withoutId, withoutData, garbled, withDetails});
    ASSERT_TRUE(recorder_->WaitFor("peer c1"));
    EXPECT_EQ(LogCount("Got a client message without a client id"), 1u);
    EXPECT_EQ(LogCount("Empty data from client: host"), 1u);
    EXPECT_EQ(LogCount("Unable to parse incomming message from client: host"), 1u);

    connect::ConnectServerMesgPeerInfo details;
    EXPECT_FALSE(Client().GetPeerInfo("stranger", &details));
    ASSERT_TRUE(Client().GetPeerInfo("host", &details));
    EXPECT_EQ(details.team_name(), "Team");
    EXPECT_EQ(Client().GetBridgeInfo("host").kind, ConnectPeerBridge::Kind::ConnectService);
    EXPECT_EQ(Client().GetBridgeInfo("host").peerInfo.email(), "owner@example.test");

    // Sender details without an e-mail leave nothing to be found for that peer: the earlier entry
    // is gone afterwards, and the lookup fails without writing to its output.
    auto emptied = Incoming("host", "c3", "", false);
    emptied.mutable_incoming()->mutable_sender_info()->set_team_name("no e-mail");
    service_.Send("viewer", {emptied});
    ASSERT_TRUE(recorder_->WaitFor("peer c3"));
    EXPECT_FALSE(Client().GetPeerInfo("host", &details));
    EXPECT_EQ(details.team_name(), "Team");  // untouched
}

TEST_F(ConnectVopaTest, SentPeerSignalsCarryTheirPayloadAndFlag) {
    SignOnAndWait();
    Client().SendPeerSignal("host", "c1", "offer", "code", true);
    Client().SendPeerSignal("host", "c2", "answer", "", false);
    // Successive calls return successive messages, so this also checks that the signals went out
    // in the order of the calls.
    const auto first = service_.NextReceived("viewer", IsSend);
    const auto second = service_.NextReceived("viewer", IsSend);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->send().target(), "host");
    EXPECT_TRUE(first->send().requires_authorization());
    // A false flag is not sent as false but left out, and an empty code is treated the same way
    // below.
    EXPECT_FALSE(second->send().has_requires_authorization());
    connect::ConnectVopaMesg payload;
    ASSERT_TRUE(payload.ParseFromString(first->send().payload()));
    EXPECT_EQ(payload.peer_signal().connection_id(), "c1");
    EXPECT_EQ(payload.peer_signal().data(), "offer");
    EXPECT_EQ(payload.peer_signal().auth_code(), "code");
    ASSERT_TRUE(payload.ParseFromString(second->send().payload()));
    EXPECT_FALSE(payload.peer_signal().has_auth_code());
}

TEST_F(ConnectVopaTest, ReceivedPresenceBecomesServerRecords) {
    connect::ConnectVopaMesg payload;
    auto& list = *payload.mutable_server_list();
    auto& server = *list.add_servers();
    server.set_tunnel_id("rtc");
    server.set_name("Desk");
    list.add_servers()->set_tunnel_id("rdp");
    // Of the three addresses only this one has the six bytes of a MAC address. Those with five and
    // seven bytes must be dropped without losing the list or its servers.
    list.add_mac_addresses(std::string("\x01\x02\x03\x04\x05\x06", 6));
    list.add_mac_addresses(std::string(5, '\x07'));
    list.add_mac_addresses(std::string(7, '\x07'));
    payload.mutable_connected_sessions()->add_sessions()->set_session_id("s1");
    connect::ConnectServerMesg presence;
    presence.mutable_presence()->set_peer_id("host");
    presence.mutable_presence()->set_online(true);
    presence.mutable_presence()->set_presence_blob(PresenceBlob(payload));
    connect::ConnectServerMesg bare;
    bare.mutable_presence()->set_peer_id("other");
    // A copy of the bare presence, so both speak for "other" and leave the online field unset,
    // which is why "status other off" is expected twice.
    connect::ConnectServerMesg broken = bare;
    // The blob stops short of the length given at its start, so its content cannot be read. The
    // online status of the same message must still be reported.
    broken.mutable_presence()->set_presence_blob(FromHex("05 0a"));

    SignOnAndWait();
    service_.Send("viewer", {presence, bare, broken, TokenRevokedMessage("end")});
    ASSERT_TRUE(recorder_->WaitFor("revoked end"));
    const auto servers = recorder_->servers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].serverId, "rtc");
    EXPECT_EQ(servers[0].name, "Desk");
    EXPECT_EQ(servers[0].peerId, "host");
    EXPECT_EQ(servers[0].macAddresses, (std::vector<MacAddress>{{1, 2, 3, 4, 5, 6}}));
    // No type was set on the received server, and the record still comes out with the single type
    // 1.
    EXPECT_EQ(servers[0].serverTypes, std::vector<int32_t>{1});
    EXPECT_EQ(servers[1].serverId, "rdp");
    EXPECT_EQ(LogCount("Bad mac address size!"), 2u);  // once per list, not per server
    EXPECT_EQ(recorder_->Count("sessions host 1"), 1u);
    EXPECT_EQ(recorder_->Count("status other off"), 2u);
    EXPECT_EQ(LogCount("Unable to get server info from presence info"), 1u);
}

TEST_F(ConnectVopaTest, PresenceIsPublishedWhenSignedOnAndChanged) {
    ConnectServerInfo server;
    server.serverId = "rtc";
    server.properties = {{"version", "1"}};
    const MacAddress mac{1, 2, 3, 4, 5, 6};
    // Given before the sign-on, so this list travels inside the connect message and not in a
    // presence message of its own.
    Client().UpdateServerList({server}, {mac}, true);
    SignOnAndWait();
    const auto connect = service_.NextReceived("-", [](const auto& m) { return m.has_connect(); });
    ASSERT_TRUE(connect);
    connect::ConnectVopaMesg sent;
    const std::string blob = connect->connect().presence_blob();
    ASSERT_TRUE(sent.ParseFromString(blob.substr(1)));  // behind a one-byte length
    // The cast through unsigned char keeps a first byte above 127 from turning negative before the
    // comparison.
    EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(blob[0])), blob.size() - 1);
    ASSERT_EQ(sent.server_list().servers_size(), 1);
    EXPECT_EQ(sent.server_list().servers(0).tunnel_id(), "rtc");
    EXPECT_EQ(sent.server_list().servers(0).properties(0).key(), "version");
    EXPECT_EQ(sent.server_list().mac_addresses(0), std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(sent.server_list().rtc_versions_size(), 2);

    Client().UpdateServerList({server}, {mac}, true);  // the same again: nothing to send
    // A marker sent right after the unchanged list. If the list had been sent again, its presence
    // message would come first and the next check would find that instead of the signal.
    Client().SendPeerSignal("host", "marker", "", "", false);
    const auto next = service_.NextReceived("viewer", [](const auto& m) { return m.has_send() || m.has_presence_info(); });
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->has_send());

    server.properties["version"] = "2";
    Client().UpdateServerList({server}, {mac}, false);
    const auto changed = service_.NextReceived("viewer", [](const auto& m) { return m.has_presence_info(); });
    ASSERT_TRUE(changed);
    ASSERT_TRUE(sent.ParseFromString(changed->presence_info().presence_blob().substr(1)));
    EXPECT_EQ(sent.server_list().servers(0).properties(0).value(), "2");
    // The last argument of UpdateServerList decides this count: two versions with true, one with
    // false.
    EXPECT_EQ(sent.server_list().rtc_versions_size(), 1);

    // This one value is already as long as the whole presence may be, so with the other fields
    // around it the blob must exceed the limit. The failure is logged.
    server.properties["big"] = std::string(ConnectVopa::kMaxPresenceSize, 'x');
    Client().UpdateServerList({server}, {mac}, false);
    EXPECT_TRUE(WaitForLog("Could not create presence info"));
}

TEST_F(ConnectVopaTest, WakeOnLanRequestsAreThrottledPerMac) {
    const MacAddress a{1, 1, 1, 1, 1, 1};
    const MacAddress b{2, 2, 2, 2, 2, 2};
    Client().SendWakeOnLan({a});  // signed off: dropped
    SignOnAndWait();
    // The first two requests go out and the third is held back, which accounts for the single
    // throttling line. The request made while signed off does not count against the address.
    for (int i = 0; i < 3; ++i) Client().SendWakeOnLan({a});
    // The list is sent with both addresses, although the first is being throttled: one address
    // that may still be sent is enough for the whole request.
    Client().SendWakeOnLan({a, b});
    const auto isBroadcast = [](const connect::ConnectClientMesg& m) { return m.has_broadcast_send(); };
    std::vector<size_t> macCounts;
    for (int i = 0; i < 3; ++i) {
        const auto broadcast = service_.NextReceived("viewer", isBroadcast);
        ASSERT_TRUE(broadcast) << i;
        connect::ConnectVopaMesg payload;
        ASSERT_TRUE(payload.ParseFromString(broadcast->broadcast_send().payload()));
        macCounts.push_back(static_cast<size_t>(payload.send_wol().mac_addresses_size()));
    }
    EXPECT_EQ(macCounts, (std::vector<size_t>{1, 1, 2}));
    EXPECT_EQ(LogCount("Ignoring wol broadcast request due to throttling"), 1u);
    // Moves the client's monotonic clock just past 60 seconds, after which the address may be sent
    // again. The timer clock plays no part here.
    monotonicNow_ = monotonicNow_ + TimeVal{60, 1};
    Client().SendWakeOnLan({a});
    EXPECT_TRUE(service_.NextReceived("viewer", isBroadcast));
}

TEST_F(ConnectVopaTest, ReceivedWakeOnLanRequestsKeepTheirGoodMacs) {
    connect::ConnectVopaMesg payload;
    payload.mutable_send_wol()->add_mac_addresses(std::string(6, '\x09'));
    payload.mutable_send_wol()->add_mac_addresses(std::string(5, '\x09'));
    connect::ConnectServerMesg broadcast;
    broadcast.mutable_broadcast_send()->set_payload(payload.SerializeAsString());
    connect::ConnectServerMesg empty;
    empty.mutable_broadcast_send();
    connect::ConnectVopaMesg signalOnly;
    signalOnly.mutable_peer_signal()->set_connection_id("c1");
    connect::ConnectServerMesg other;
    other.mutable_broadcast_send()->set_payload(signalOnly.SerializeAsString());
    SignOnAndWait();
    // The three broadcasts take different paths: no payload, a payload without a wake request, and
    // a real one. All count as broadcasts, but only the last as a wake request.
    service_.Send("viewer", {empty, other, broadcast});
    // One address is left of the two, since the one with five bytes is dropped, and its last byte
    // is 9.
    ASSERT_TRUE(recorder_->WaitFor("wake 1 9"));
    EXPECT_EQ(LogCount("Empty broadcast message"), 1u);
    EXPECT_EQ(LogCount("Got broadcast mesg"), 3u);
    EXPECT_EQ(LogCount("Got wol request"), 1u);
    EXPECT_EQ(LogCount("Bad mac address size!"), 1u);
}

TEST_F(ConnectVopaTest, TokensAreSentOnlyWhenTheyChange) {
    connect::ClientInfo info;
    info.set_version("1.2.3");
    Client().SetClientInfo(info);
    // Replaces the single token that Client() set up. The client is not signed on yet, so the new
    // list goes out with the connect message.
    Client().UpdateAuthTokens(Tokens({"token-v", "token-w"}));
    SignOnAndWait();
    const auto connect = service_.NextReceived("-", [](const auto& m) { return m.has_connect(); });
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->connect().client_info().version(), "1.2.3");
    EXPECT_EQ(connect->connect().tokens_size(), 2);
    // The comparison ignores the order. As with presence, the marker behind it would be overtaken
    // by an update if one had been sent.
    Client().UpdateAuthTokens(Tokens({"token-w", "token-v"}));  // another order, same tokens
    Client().SendPeerSignal("host", "marker", "", "", false);
    const auto isUpdateOrSend = [](const connect::ConnectClientMesg& m) { return m.has_send() || m.has_update_tokens(); };
    const auto next = service_.NextReceived("viewer", isUpdateOrSend);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->has_send());

    // One token was exchanged, and the update carries the complete new list, not only the
    // difference. It repeats the client info as well.
    Client().UpdateAuthTokens(Tokens({"token-v", "token-x"}));
    const auto update = service_.NextReceived("viewer", isUpdateOrSend);
    ASSERT_TRUE(update && update->has_update_tokens());
    EXPECT_EQ(std::vector<std::string>(update->update_tokens().tokens().begin(), update->update_tokens().tokens().end()),
              (std::vector<std::string>{"token-v", "token-x"}));
    EXPECT_EQ(update->update_tokens().client_info().version(), "1.2.3");
}

TEST_F(ConnectVopaTest, ServiceTokensAndSignInResultsAreReported) {
    SignOnAndWait();
    connect::ConnectServerMesg tokens;
    tokens.mutable_update_tokens()->add_tokens("fresh-1");
    tokens.mutable_update_tokens()->add_tokens("fresh-2");
    connect::ConnectServerMesg completed;
    completed.mutable_auth_completed()->set_state("nonce");
    completed.mutable_auth_completed()->set_token("issued");
    service_.Send("viewer", {tokens, completed});
    // The sign-in result was sent after the tokens, so once it is reported the token event must be
    // there too.
    ASSERT_TRUE(recorder_->WaitFor("auth nonce issued "));
    EXPECT_EQ(recorder_->Count("tokens fresh-1 fresh-2"), 1u);
    Flush();
    // The service's two tokens replace the one the client signed on with; had they been added to
    // it, there would be three.
    ASSERT_EQ(Client().GetAuthTokens().entries().size(), 2u);
    // Tokens that come from the service must stay out of the log, just like those the client
    // sends.
    for (const auto& text : sink_->texts()) {
        EXPECT_EQ(text.find("fresh-1"), std::string::npos) << text;
        EXPECT_EQ(text.find("issued"), std::string::npos) << text;
    }
}

TEST_F(ConnectVopaTest, IceServersComeWithTheSignOnAndAfter) {
    SignOnAndWait();
    connect::ConnectServerMesg servers;
    auto& server = *servers.mutable_ice_servers()->add_servers();
    server.set_url("turn:127.0.0.1:3478");
    server.set_username("user");
    server.set_password("secret");
    connect::ConnectServerMesg cleared;
    cleared.mutable_ice_servers();
    service_.Send("viewer", {servers});
    ASSERT_TRUE(recorder_->WaitFor("ice 1"));
    // Lets the signalling thread finish with the message before the stored list is read back.
    Flush();
    EXPECT_EQ(Client().GetIceServers(),
              (std::vector<ConnectInterface::IceServer>{{"turn:127.0.0.1:3478", "user", "secret"}}));
    // The message carries an empty list, which is not the same as none: it clears the servers and
    // is reported as "ice 0".
    service_.Send("viewer", {cleared});
    ASSERT_TRUE(recorder_->WaitFor("ice 0"));
}

}  // namespace
}  // namespace vopa
