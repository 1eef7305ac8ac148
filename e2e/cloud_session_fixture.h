#pragma once

// A cloud session against the aiortc test host: the client's Connect wrapper
// and the host both signed on to the fake Connect service on 127.0.0.1, a
// tunnel to the host opened through the wrapper's server, and the control
// session on the tunnel's stream behind the bridge to buffers that the
// session's transport hands its protocol client.
//
// The session runs on a manual runner and clock served on the Connect
// client's signalling thread, the thread of the peer connection it belongs
// to: its 30 s pings are manual time, everything else is real.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/wrapper/connect_wrapper.h"
#include "peer/testing/der_identity.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/force_disconnect_recorder.h"
#include "transport/lan/ev_buffer_byte_stream.h"
#include "transport/lan/rtc_stream_transport.h"

namespace vopa::e2e {

using namespace std::chrono_literals;

// The control session of one tunnel and what the tests watch of it. Made,
// pumped and destroyed on the peer connection's thread.
struct TunnelSession : sigslot::has_slots<sigslot::single_threaded> {
    TunnelSession(const std::shared_ptr<LogComponent>& log, const testing::ManualClock& clock,
                  rtc::scoped_refptr<ConnectStreamInterface> stream, std::shared_ptr<RtcPeerInterface> connection)
        : runner(clock),
          peer(std::move(connection)),
          transport(std::move(stream), peer->GetThreadRunner()),
          input(transport.GetBuffers().first),
          output(transport.GetBuffers().second),
          session(std::make_shared<RtcSession>(log, &runner, clock.AsClock())) {
        disconnects.Watch(*session->control());
        session->control()->SignalError.connect(this, &TunnelSession::OnError);
        pings = session->control()->OnPing.connect([this](const rtcproto::PingMesg&) { ++peerPings; });
        ready = session->control()->OnControlReady.connect([this] { controlReady = true; });
        closing = session->control()->OnSessionClosing.connect([this] { sessionClosing = true; });
        closed = peer->Closed.connect([this](RtcPeerInterface::CloseReason reason) { closeReason = reason; });
        session->Start(peer);
        session->stream().SetOutputStream(&output);
    }
    ~TunnelSession() override {
        for (auto* connection : {&pings, &ready, &closing, &closed}) connection->disconnect();
        session.reset();
    }

    // Hands what arrived to the session and runs its due tasks.
    void Pump() {
        if (readable && input.Available() > 0) readable = session->stream().Consume(input);
        runner.RunPending();
    }
    void OnError(RtcControl*, rtcproto::ErrorMesg& error) { peerErrors.push_back(error); }

    testing::ManualThreadRunner runner;
    std::shared_ptr<RtcPeerInterface> peer;
    RtcStreamTransport transport;
    EvBufferByteStream input;
    EvBufferByteStream output;
    std::shared_ptr<RtcSession> session;
    testing::ForceDisconnectRecorder disconnects;
    std::vector<rtcproto::ErrorMesg> peerErrors;
    signals::connection pings, ready, closing, closed;
    int peerPings = 0;
    bool controlReady = false;
    bool sessionClosing = false;
    bool readable = true;
    std::optional<RtcPeerInterface::CloseReason> closeReason;
};

class CloudSessionTest : public ::testing::Test {
protected:
    // `serviceOptions`: the fake service's own (ICE servers, faults).
    explicit CloudSessionTest(const std::vector<std::string>& serviceOptions = {})
        : service_({{"viewer", "token-v"}, {"host", "token-h"}}, serviceOptions) {}
    template <typename F>
    auto OnSignalingThread(F work) {
        return wrapper_.connect().GetSignalingThread()->BlockingCall(work);
    }
    // Reads what the session saw, on its thread.
    template <typename F>
    auto Session(F read) {
        return OnSignalingThread([&] { return read(*tunnel_); });
    }

    ~CloudSessionTest() override {
        if (tunnel_) OnSignalingThread([&] { tunnel_.reset(); });
        // Statistics parses on the pool hold a log component until their
        // results are posted to the session's runner.
        platform::testing::WaitFor([&] { return logger_->ComponentCount() <= componentsBeforeSession_; });
        // The host runs until it is stopped, not until its input closes.
        if (host_) host_->Terminate();
    }
    void TearDown() override {
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        for (const auto& line : hostLines_) std::cerr << "host: " << line << "\n";
    }

    // Starts the host signed on to the service, with the test host's `options`.
    void StartHost(const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--service-port",
                                           std::to_string(service_.port()), "--ca", service_.caFile(),
                                           "--token", "token-h"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        host_ = std::make_unique<platform::testing::LineProcess>(arguments);
        ASSERT_TRUE(host_->started());
        ASSERT_TRUE(WaitForHostEvent("signed_on"));
    }

    void SignOn() {
        const testing::DerIdentity identity = testing::MakeDerIdentity();
        wrapper_.server().identityCertificate = identity.certificate;
        wrapper_.server().identityKey = identity.key;
        wrapper_.connect().UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
        wrapper_.connect().SignOn();
        ASSERT_TRUE(WaitForSignOn());
    }
    bool WaitForSignOn() {
        return platform::testing::WaitFor(
            [&] { return OnSignalingThread([&] { return wrapper_.connect().IsSignedOn(); }); }, 20s);
    }

    // A tunnel to the host with the control session on it.
    void OpenSession(bool useRtcV2 = true) {
        const auto stream = wrapper_.server().CreateTunnel(log_, "host", "rtc", useRtcV2, "", {});
        ASSERT_TRUE(stream);
        const auto connection = wrapper_.server().FindPeerConnection(stream);
        ASSERT_TRUE(connection);
        componentsBeforeSession_ = logger_->ComponentCount();
        OnSignalingThread([&] { tunnel_ = std::make_unique<TunnelSession>(log_, clock_, stream, connection); });
    }

    // The host, the sign-on and the session, up to the host's peer
    // information: from there the session takes peer signals in-band.
    void ConnectSession(const std::vector<std::string>& hostOptions, bool useRtcV2 = true) {
        ASSERT_NO_FATAL_FAILURE(StartHost(hostOptions));
        ASSERT_NO_FATAL_FAILURE(SignOn());
        ASSERT_NO_FATAL_FAILURE(OpenSession(useRtcV2));
        ASSERT_TRUE(WaitUntil([](TunnelSession& tunnel) {
            return tunnel.controlReady && tunnel.session->peerInfo().supports_peer_signal();
        })) << "the host's peer information";
    }
    int PeerPings() {
        return Session([](TunnelSession& tunnel) { return tunnel.peerPings; });
    }

    // Pumps the session, once there is one, until `done` holds on its thread
    // or, given a host event, until the host reports it.
    bool WaitUntil(const std::function<bool(TunnelSession&)>& done, const std::string& hostEvent = "",
                   std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (tunnel_ && OnSignalingThread([&] {
                    tunnel_->Pump();
                    return done && done(*tunnel_);
                }))
                return true;
            if (const auto line = host_->ReadLine(20ms)) {
                hostLines_.push_back(*line);
                if (!hostEvent.empty() && *line == hostEvent) return true;
            }
        }
        return false;
    }
    bool WaitForHostEvent(const std::string& event, std::chrono::milliseconds limit = 30s) {
        return WaitUntil(nullptr, event, limit);
    }
    // Moves the session's clock on, running what falls due on the way.
    void AdvanceSessionClock(const TimeVal& by) {
        OnSignalingThread([&] { tunnel_->runner.RunFor(clock_, by); });
    }

    platform::testing::ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = [this] {
        logger_->SetSinks({sink_});
        return logger_->GetComponent("e2e");
    }();
    testing::FakeConnectService service_;
    platform::testing::ScopedEnvironment trustTestCa_{"SSL_CERT_FILE", service_.caFile()};
    std::unique_ptr<platform::testing::LineProcess> host_;
    std::vector<std::string> hostLines_;
    testing::ManualClock clock_;
    testing::ManualThreadRunner gui_{clock_};
    ConnectWrapper wrapper_{log_, &gui_, [this] { return ServiceEndpoints{service_.address(), "", "", true, false}; },
                            [] { return std::string("viewer"); }};
    size_t componentsBeforeSession_ = 0;
    std::unique_ptr<TunnelSession> tunnel_;
};

}  // namespace vopa::e2e
