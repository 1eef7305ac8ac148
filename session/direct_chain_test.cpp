// A direct computer's whole chain (wake-on-LAN, TCP, TLS and the LAN peer
// transport) against the aiortc test host listening with TLS on 127.0.0.1:
// the LAN hello picks the back-end and the tunnel to the host carries the
// host's control stream to us and our ping to the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/rtc/message_pump_rtc_with_libevent.h"
#include "base/testing/capture_sink.h"
#include "peer/testing/der_identity.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"
#include "session/direct_chain.h"
#include "transport/lan/local_peer_transport_factory.h"
#include "transport/session_manager.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using platform::testing::LineProcess;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;
using platform::testing::WaitFor;
using transport::testing::FakeProtocol;
using transport::testing::RecordingSessionHandler;

// Compared with whole log texts and expected to be absent, so it must follow the log's wording
// exactly: an outdated text would let those checks pass without testing anything.
constexpr char kTimeoutLine[] = "Timeout waiting for server, using rtc1";

// Runs a real host process and a session against it. A test calls StartHost first, as that learns
// the port StartSession connects to. The chain and the manager live on the pump's thread, while
// the test thread waits on the host's output and the log.
class DirectChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_->SetSinks({sink_});
        const testing::DerIdentity identity = testing::MakeDerIdentity();
        // Set before any chain is made, because MakeDirectChain gets its peer transport from this
        // same factory.
        GetLocalPeerTransportFactory().SetIdentity(identity.certificate, identity.key);
        rtcproto::ControlPeer ping;
        // Touching the field is enough to make the message a ping, though nothing is filled in.
        ping.mutable_ping();
        protocol_.SetReply(*proto::EncodeFrame(ping));
    }
    void TearDown() override {
        // The pump is not running when a test failed before StartSession, and then there is no
        // chain or manager to destroy.
        if (pump_.IsRunning()) {
            EXPECT_TRUE(pump_.TryRunSync([&] {
                // The manager goes first, as it was given a plain pointer to the chain. Both are
                // destroyed on the pump's thread, to which the chain's server is bound, so this
                // has to happen before the pump quits.
                manager_.reset();
                chain_.reset();
            }));
            pump_.Quit();
        }
        if (host_) host_->Terminate();
        if (HasFailure()) {
            for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
            for (const auto& line : hostLines_) std::cerr << "host: " << line << "\n";
        }
    }

    // The host on a port of the system's choice, with `options`.
    void StartHost(const std::vector<std::string>& options) {
        // The module is found through the PYTHONPATH set by the fixture, and the host lays its
        // certificates in the directory that SSL_CERT_FILE points into.
        std::vector<std::string> arguments{"/usr/bin/python3", "-m",         "test_host",
                                           "--lan-port",       "0",          "--cert-dir",
                                           certificates_.path()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        host_ = std::make_unique<LineProcess>(arguments);
        ASSERT_TRUE(host_->started());
        std::optional<std::string> port;
        ASSERT_TRUE(WaitForHost([&](const std::string& line) {
            // The prefix "lan_port " is nine characters long, so "lan_port 40123" leaves "40123".
            // Other lines leave the port unset and the wait goes on.
            if (line.rfind("lan_port ", 0) == 0) port = line.substr(9);
            return port.has_value();
        }));
        port_ = static_cast<uint16_t>(std::stoi(*port));
    }
    // Wake-on-LAN without addresses (nothing is broadcast), TCP and TLS to
    // the host, and the LAN peer transport on top, driven by a session.
    void StartSession() {
        pump_.Start();
        ASSERT_TRUE(pump_.TryRunSync([&] {
            const std::shared_ptr<LogComponent> log = logger_->GetComponent("rdsess");
            DirectChainTarget target;
            target.host = "127.0.0.1";
            target.port = port_;
            // The connection goes to the address above, while TLS is given this name for the host.
            target.tls.hostName = "localhost";
            chain_ = MakeDirectChain(log, target, &pump_);
            // A failure here leaves only the lambda, but still before the manager is handed a null
            // chain.
            ASSERT_TRUE(chain_);
            manager_ = std::make_unique<SessionManager>(log);
            // The manager gets plain pointers to members of the fixture, which therefore have to
            // outlive it.
            manager_->Init(&protocol_, chain_.get(), &pump_, &events_);
            manager_->Connect();
        }));
    }

    // Reads the host's lines until one satisfies the predicate or 30 seconds have passed. Lines
    // are consumed on the way, so a later wait does not see those an earlier one skipped; waits
    // must follow the order in which the host prints.
    bool WaitForHost(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Waiting a second at a time lets the deadline be checked while the host is silent;
            // the total can run over by about that second.
            const std::optional<std::string> line = host_->ReadLine(1s);
            if (!line) continue;
            // Kept whether it matches or not, for TearDown to print after a failure.
            hostLines_.push_back(*line);
            if (done(*line)) return true;
        }
        return false;
    }
    bool WaitForHostEvent(const std::string& event) {
        return WaitForHost([&](const std::string& line) { return line == event; });
    }
    // The first control message the host sent through the tunnel.
    std::optional<rtcproto::ControlPeer> FirstControlMessage() {
        rtcproto::ControlPeer message;
        // A local copy, so that the span below stays valid while the frame is parsed.
        const std::string received = protocol_.received();
        const auto read =
            proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(received.data()), received.size()), message);
        // A frame that has not fully arrived gives nothing, so callers can poll until it has.
        if (read.status != proto::FrameStatus::Parsed) return std::nullopt;
        return message;
    }
    std::vector<std::string> Logged() const { return sink_->texts(); }
    size_t CountLogged(const std::string& text) const {
        const std::vector<std::string> texts = Logged();
        // Counts texts equal to the whole string, not those that merely contain it.
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    // Declared before the variable below, whose value is built from this directory's path.
    ScopedTempDir certificates_;
    // The host's certificate is issued by the CA it lays beside it.
    ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", certificates_.Child("ca.pem")};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink_ = std::make_shared<vopa::testing::CaptureSink>();
    std::unique_ptr<LineProcess> host_;
    std::vector<std::string> hostLines_;
    uint16_t port_ = 0;
    FakeProtocol protocol_;
    RecordingSessionHandler events_;
    // Declared before the chain and the manager, which use it: members are destroyed in reverse
    // order, so the pump would go last.
    MessagePumpRtcWithLibevent pump_;
    std::unique_ptr<TransportAggregator> chain_;
    std::unique_ptr<SessionManager> manager_;
};

TEST_F(DirectChainTest, TheHelloPicksRtcv2AndTheTunnelCarriesBytesBothWays) {
    ASSERT_NO_FATAL_FAILURE(StartHost({}));
    ASSERT_NO_FATAL_FAILURE(StartSession());

    // The host's message has to pass through every layer of the chain, so its arrival shows that
    // the whole chain is up.
    ASSERT_TRUE(WaitFor([&] { return FirstControlMessage().has_value(); }, 30s)) << "the host's control stream";
    EXPECT_TRUE(FirstControlMessage()->has_peer_info());
    EXPECT_TRUE(WaitForHostEvent("control_received ping")) << "our ping through the tunnel";
    EXPECT_EQ(manager_->GetState(), kSessionConnected);
    bool rtcv2 = false;
    // The chain is asked on the pump's thread, where it lives, and only the answer is carried back
    // to the test.
    ASSERT_TRUE(pump_.TryRunSync([&] {
        const std::shared_ptr<RtcPeerInterface> connection = chain_->GetPeerConnection();
        rtcv2 = connection && connection->HasRtcV2Features();
    }));
    EXPECT_TRUE(rtcv2) << "the session's connection is an rtcv2 one";

    // Exactly one hello and one tunnel: a second attempt would fail the test even if it succeeded.
    EXPECT_EQ(CountLogged("Received server hello. Server suports rtcv2: true"), 1u);
    EXPECT_EQ(CountLogged("Creating tunnel via: rtcv2"), 1u);
    EXPECT_EQ(CountLogged(kTimeoutLine), 0u);
}

TEST_F(DirectChainTest, AHostWithoutRtcv2MakesTheHelloPickRtcv1WithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(StartHost({"--no-rtcv2"}));
    ASSERT_NO_FATAL_FAILURE(StartSession());

    ASSERT_TRUE(WaitFor([&] { return CountLogged("Creating tunnel via: rtcv1") > 0; }, 20s));
    // One snapshot for both searches, so that their iterators can be compared and later log lines
    // change nothing.
    const std::vector<std::string> texts = Logged();
    const auto hello = std::find(texts.begin(), texts.end(), "Received server hello. Server suports rtcv2: false");
    const auto tunnel = std::find(texts.begin(), texts.end(), "Creating tunnel via: rtcv1");
    // The wait above ensures that the tunnel line is there. A missing hello gives the end of the
    // list, which is not before the tunnel, so this fails then too.
    EXPECT_LT(hello, tunnel) << "the tunnel follows the hello";
    // Counted only up to the tunnel line, since the point is that the choice was made by the hello
    // and not by a timeout.
    EXPECT_EQ(std::count(texts.begin(), tunnel, std::string(kTimeoutLine)), 0);
    EXPECT_EQ(CountLogged("Creating tunnel via: rtcv2"), 0u);
}

}  // namespace
}  // namespace vopa
