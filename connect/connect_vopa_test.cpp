#include "connect/connect_vopa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/logging/logger.h"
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
    explicit SignalRecorder(ConnectVopa& client) {
        client.SignalSigningIn.connect(this, &SignalRecorder::OnSigningIn);
        client.SignalSignOn.connect(this, &SignalRecorder::OnSignOn);
        client.SignalClose.connect(this, &SignalRecorder::OnClose);
        connections_.push_back(client.TokenRevoked.connect([this](const std::string& token) { Add("revoked " + token); }));
        connections_.push_back(client.DeviceNameChanged.connect([this](const std::string& name) { Add("name " + name); }));
        connections_.push_back(client.PresenceAllOffline.connect([this] { Add("all offline"); }));
    }

    ~SignalRecorder() {
        for (auto& connection : connections_) connection.disconnect();
    }

    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Waits until `event` has been seen `count` times.
    bool WaitFor(const std::string& event, size_t count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return std::count(events_.begin(), events_.end(), event) >= count; });
    }
    bool WaitForPrefix(const std::string& prefix) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const auto& e) { return e.rfind(prefix, 0) == 0; });
        });
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void OnSigningIn() { Add("signing in"); }
    void OnSignOn() { Add("signed on"); }
    void OnClose(int32_t reason, int32_t error) { Add("close " + std::to_string(reason) + " " + std::to_string(error)); }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<signals::connection> connections_;
};

connect::ConnectServerMesg TokenRevokedMessage(const std::string& token) {
    connect::ConnectServerMesg message;
    message.mutable_token_revoked()->set_token(token);
    return message;
}

class ConnectVopaTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        ASSERT_NE(service_.port(), 0) << "the fake Connect service did not start";
    }
    void TearDown() override {
        client_.reset();
        // The recorder saw everything, the close of the destroyed client included.
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
            if (recorder_) {
                for (const auto& event : recorder_->events()) std::cerr << "client: " << event << "\n";
            }
            for (const auto& event : service_.events()) std::cerr << "service: " << event.substr(0, 80) << "\n";
        }
    }

    ConnectVopa& Client() {
        if (!client_) {
            client_ = std::make_unique<ConnectVopa>(log_, [this] { return endpoints_; });
            recorder_ = std::make_unique<SignalRecorder>(*client_);
            client_->UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
        }
        return *client_;
    }
    void SignOnAndWait() {
        Client().SignOn();
        ASSERT_TRUE(recorder_->WaitFor("signed on"));
    }
    // Moves the clock on and lets the client's timers that came due run.
    void Advance(int64_t ms) {
        clock_.AdvanceMilliseconds(ms);
        ASSERT_TRUE(clock_.RunDue(*client_->GetSignalingThread()));
    }
    void Flush() { client_->GetSignalingThread()->BlockingCall([] {}); }
    size_t LogCount(const std::string& text) const {
        const auto texts = sink_->texts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    bool WaitForLog(const std::string& text, size_t count = 1) const {
        return platform::testing::WaitFor([&] { return LogCount(text) >= count; }, 20s);
    }

    ManualRtcClock clock_;
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("client");
    FakeConnectService service_{{{"viewer", "token-v"}}};
    ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", service_.caFile()};
    ServiceEndpoints endpoints_{service_.address(), "", "", true, false};
    std::unique_ptr<ConnectVopa> client_;
    std::unique_ptr<SignalRecorder> recorder_;
};

TEST_F(ConnectVopaTest, SignsOnWithItsTokensAndPingsTheService) {
    Client().SetPeerAuthorizationRequired(true);
    SignOnAndWait();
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

TEST_F(ConnectVopaTest, FramesSplitAtEveryByteOrMergedAreDispatchedInOrder) {
    SignOnAndWait();
    ASSERT_TRUE(service_.SetFault("viewer", "split"));
    connect::ConnectServerMesg renamed;
    renamed.mutable_set_device_name()->set_device_name("desk");
    connect::ConnectServerMesg offline;
    offline.mutable_presence_all_offline();
    // A zero-length frame is an empty message, and does nothing.
    service_.Send("viewer", {TokenRevokedMessage("one"), connect::ConnectServerMesg(), renamed});
    ASSERT_TRUE(recorder_->WaitFor("name desk"));
    ASSERT_TRUE(service_.SetFault("viewer", "none"));
    service_.Send("viewer", {offline, TokenRevokedMessage("two"), renamed});
    ASSERT_TRUE(recorder_->WaitFor("name desk", 2));

    const auto events = recorder_->events();
    const std::vector<std::string> tail(events.end() - 5, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"revoked one", "name desk", "all offline", "revoked two", "name desk"}));
}

TEST_F(ConnectVopaTest, ConnectedAndCloseInOneMessageSignOnThenClose) {
    SignOnAndWait();
    connect::ConnectServerMesg both;
    both.mutable_connected();
    both.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_3);
    service_.Send("viewer", {both});
    ASSERT_TRUE(recorder_->WaitFor("close 2 0"));
    const auto events = recorder_->events();
    EXPECT_EQ(events[events.size() - 2], "signed on");
    EXPECT_FALSE(Client().IsSignedOn());
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
}

TEST_F(ConnectVopaTest, CloseCodesGiveTheirReasons) {
    SignOnAndWait();
    connect::ConnectServerMesg close;
    close.mutable_close()->set_reason(connect::ConnectServerMesgClose::REASON_2);
    service_.Send("viewer", {close});
    ASSERT_TRUE(recorder_->WaitFor("close 4 0"));
    Advance(20000);
    ASSERT_TRUE(recorder_->WaitFor("signed on", 2));
    service_.Close("viewer");
    EXPECT_TRUE(recorder_->WaitFor("close 0 0"));
}

TEST_F(ConnectVopaTest, AnUnparsableFrameIsSkippedAndTheFramesBehindItAreHandledAtOnce) {
    SignOnAndWait();
    service_.Write("viewer", Framed(FromHex("0a7f00")) + Framed(TokenRevokedMessage("next").SerializeAsString()));
    EXPECT_TRUE(recorder_->WaitFor("revoked next"));
    EXPECT_EQ(LogCount("Unable to parse message from stream - skipping"), 1u);
    EXPECT_TRUE(Client().IsSignedOn());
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
    endpoints_.serviceAddr = "localhost:" + std::to_string(testing::UnusedLoopbackPort());
    Client().ResetReconnectBackoff();
    Client().SignOn();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(WaitForLog("Scheduling next reconnect in 5 seconds", attempt)) << attempt;
        Advance(4999);
        EXPECT_TRUE(recorder_->WaitFor("signing in", attempt));
        EXPECT_EQ(LogCount("Unexpected disconnect"), static_cast<size_t>(attempt));
        Advance(1);
    }
    ASSERT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds"));
    EXPECT_TRUE(recorder_->WaitFor("close 10 111", 6));  // ECONNREFUSED
    Advance(20000);
    EXPECT_TRUE(WaitForLog("Scheduling next reconnect in 20 seconds", 2));
}

TEST_F(ConnectVopaTest, SignOffClosesWithoutReconnecting) {
    SignOnAndWait();
    Client().SignOff();
    EXPECT_FALSE(Client().IsSignedOn());
    ASSERT_TRUE(recorder_->WaitFor("close 0 0"));
    Advance(120000);
    Flush();
    EXPECT_EQ(LogCount("User initiated disconnect"), 1u);
    EXPECT_EQ(LogCount("Unexpected disconnect"), 0u);
    const auto events = recorder_->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "signing in"), 1);
}

TEST_F(ConnectVopaTest, SilenceOverTheLimitReconnectsAndTheNextPingCountsFromTheNewStream) {
    SignOnAndWait();
    ASSERT_TRUE(service_.SetFault("viewer", "silence"));
    for (int ping = 1; ping <= 5; ++ping) Advance(ConnectVopa::kPingIntervalMs);  // 295 s: still in bounds
    EXPECT_EQ(LogCount("Server ping timeout - reconnecting"), 0u);
    Advance(ConnectVopa::kPingIntervalMs);
    ASSERT_TRUE(WaitForLog("Server ping timeout - reconnecting"));
    ASSERT_TRUE(recorder_->WaitFor("signed on", 2));
    Advance(ConnectVopa::kPingIntervalMs);
    EXPECT_TRUE(service_.NextReceived("viewer", [](const auto& m) { return m.has_ping(); }));
    EXPECT_EQ(LogCount("Server ping timeout - reconnecting"), 1u);
}

TEST_F(ConnectVopaTest, MessagesWrittenWhileTheStreamIsDownAreReportedLost) {
    Client().SendPeerSignal("host", "connection", "offer", "", false);
    Client().RevokeAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
    Flush();
    EXPECT_EQ(LogCount("Error writing to stream - the peer signal message is lost"), 1u);
    EXPECT_EQ(LogCount("Error writing to stream - the token revocation message is lost"), 1u);
    for (const auto& text : sink_->texts()) EXPECT_EQ(text.find("token-v"), std::string::npos) << text;
}

TEST_F(ConnectVopaTest, ACertificateForAnotherHostNameIsRefused) {
    endpoints_.serviceAddr = "127.0.0.1:" + std::to_string(service_.port());
    Client().SignOn();
    ASSERT_TRUE(recorder_->WaitForPrefix("close "));
    const auto events = recorder_->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "signed on"), 0);
    EXPECT_FALSE(service_.WaitForEvent("signed_on viewer", 100ms));
}

TEST_F(ConnectVopaTest, SignsOnThroughAnHttpsProxy) {
    testing::TinyProxy proxy;
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start";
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
    ASSERT_TRUE(recorder_->WaitForPrefix("close "));
    EXPECT_FALSE(Client().IsSignedOn());
    Client().SetProxySettings({ConnectProxyType::Socks5, address, "alice", "s3cret"});
    SignOnAndWait();
    EXPECT_EQ(LogCount("Setting proxy to: socks5://XXXX:XXXX@" + address + "/"), 2u);
}

}  // namespace
}  // namespace vopa
