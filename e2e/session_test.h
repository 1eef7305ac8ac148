#pragma once

// A session to the aiortc test host as the application makes one: a chain
// of transports under the session manager on the session pump, with the
// control session started on the connected chain by a stand-in for the
// protocol client. The cloud and the direct fixture build the chains.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "e2e/control_session_protocol.h"
#include "e2e/decoded_frames.h"
#include "platform/testing/xrtc_media.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "session/session_pump.h"
#include "transport/identity/connect_identity.h"
#include "transport/session_manager.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace vopa::e2e {

using namespace std::chrono_literals;

class SessionTest : public ::testing::Test {
protected:
    // The device's Connect identity, which every peer connection presents.
    struct Identity {
        Identity() { ok = GenerateConnectIdentity(&certificate, &key); }
        bool ok = false;
        std::string certificate;
        std::string key;
    };

    void SetUp() override { ASSERT_TRUE(identity_.ok) << "no Connect identity"; }
    void TearDown() override {
        EXPECT_TRUE(sessionPump().Stop([&] {
            manager_.reset();
            chain_.reset();
            protocol_.End();
        }));
        // Statistics parses on the pool hold a log component until their
        // results are posted to the session's thread.
        platform::testing::WaitFor([&] { return logger_->ComponentCount() <= componentsBeforeSession_; }, 3s);
        if (host_) host_->Terminate();
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        for (const auto& line : hostLines_) std::cerr << "host: " << line << "\n";
    }

    // The session pump, the thread of the chain and of its peer connection.
    virtual SessionPump& sessionPump() = 0;
    MessagePump& pump() { return sessionPump().pump(); }
    // False when the pump did not run it.
    bool RunOnSessionPump(const std::function<void()>& task) { return pump().TryRunSync(task); }
    // The test host's command line with `options`, and whether a line it
    // reported says that it can be reached.
    virtual std::vector<std::string> HostCommand(const std::vector<std::string>& options) = 0;
    virtual bool HostReady(const std::string& line) = 0;
    // The chain to the host; on the session pump.
    virtual std::unique_ptr<TransportAggregator> MakeChain() = 0;

    void StartHost(const std::vector<std::string>& options = {}) {
        host_ = std::make_unique<platform::testing::LineProcess>(HostCommand(options));
        ASSERT_TRUE(host_->started());
        ASSERT_TRUE(WaitUntil(nullptr, [&](const std::string& line) { return HostReady(line); }));
    }
    void StartSession() {
        componentsBeforeSession_ = logger_->ComponentCount();
        ASSERT_TRUE(RunOnSessionPump([&] {
            chain_ = MakeChain();
            ASSERT_TRUE(chain_);
            manager_ = std::make_unique<SessionManager>(log_);
            manager_->Init(&protocol_, chain_.get(), &pump(), &events_);
            manager_->Connect();
        }));
    }
    // The host, the chain and the control session, up to the host's peer
    // information: from there the session takes peer signals in-band.
    void ConnectSession(const std::vector<std::string>& hostOptions) {
        ASSERT_NO_FATAL_FAILURE(StartHost(hostOptions));
        ASSERT_NO_FATAL_FAILURE(StartSession());
        ASSERT_TRUE(WaitUntil([](ControlSession& control) {
            return control.controlReady && control.session->peerInfo().supports_peer_signal();
        }, nullptr, 40s)) << "the host's peer information";
    }

    // Pumps the control session, once there is one, until `done` holds on its
    // thread or `hostLine` holds for a line the host reported. The host's
    // lines are matched in order, each once: a wait for a line reads on from
    // the one the last such wait matched, whatever other waits read since.
    bool WaitUntil(const std::function<bool(ControlSession&)>& done,
                   const std::function<bool(const std::string&)>& hostLine = nullptr,
                   std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (; hostLine && matchedHostLines_ < hostLines_.size(); ++matchedHostLines_) {
                if (hostLine(hostLines_[matchedHostLines_])) {
                    ++matchedHostLines_;
                    return true;
                }
            }
            bool held = false;
            RunOnSessionPump([&] {
                ControlSession* control = protocol_.session();
                if (!control) return;
                control->Pump();
                held = done && done(*control);
            });
            if (held) return true;
            if (const auto line = host_->ReadLine(20ms)) hostLines_.push_back(*line);
        }
        return false;
    }
    bool WaitForHostEvent(const std::string& event, std::chrono::milliseconds limit = 30s) {
        return WaitUntil(nullptr, [&](const std::string& line) { return line == event; }, limit);
    }
    // Moves the control session's clock on, running what falls due on the way.
    void AdvanceSessionClock(const TimeVal& by) {
        EXPECT_TRUE(RunOnSessionPump([&] { protocol_.session()->runner.RunFor(clock_, by); }));
    }
    // Reads what the control session saw, on its thread.
    template <typename F>
    auto Session(F read) {
        decltype(read(std::declval<ControlSession&>())) result{};
        EXPECT_TRUE(RunOnSessionPump([&] { result = read(*protocol_.session()); }));
        return result;
    }
    int PeerPings() {
        return Session([](ControlSession& control) { return control.peerPings; });
    }

    // Both sides switch the control stream to zstd, and their pings keep
    // passing: ours on every 30 s of session time, the host's as it sends them.
    void ExpectZstdAndPingsBothWays() {
        ASSERT_TRUE(WaitForHostEvent("control_received compression_start"));
        ASSERT_TRUE(WaitUntil([](ControlSession& control) {
            return control.session->stream().decompressing() && control.session->stream().compressing();
        })) << "zstd both ways";
        for (int round = 0; round < 2; ++round) {
            AdvanceSessionClock(TimeVal{30, 0});
            ASSERT_TRUE(WaitForHostEvent("control_received ping")) << "our zstd-framed ping, round " << round;
            const int seen = PeerPings();
            ASSERT_TRUE(WaitUntil([&](ControlSession& control) { return control.peerPings > seen; }))
                << "the host's zstd-framed pings";
        }
        Session([](ControlSession& control) {
            EXPECT_TRUE(control.disconnects.errors.empty());
            EXPECT_TRUE(control.readable);
            EXPECT_EQ(control.peer->GetState(), RtcPeerInterface::kStateConnected);
            return true;
        });
        EXPECT_EQ(manager_->GetState(), kSessionConnected);
    }

    // Asks the host for its desktop, as the protocol client does once the
    // session is up; the host adds its tracks and offers them in-band.
    void RequestDesktop() {
        EXPECT_TRUE(RunOnSessionPump([&] {
            rtcproto::ControlPeer request;
            request.mutable_desktop_client()->mutable_add_media_stream();
            protocol_.session()->session->control()->Send(request);
        }));
    }
    // Watches the pictures of the host's desktop video track once it arrived.
    std::shared_ptr<DecodedFrames> WatchDesktopVideo() {
        EXPECT_TRUE(WaitUntil([](ControlSession& control) {
            return control.tracks.size() == 2;
        })) << "the host's desktop tracks";
        std::shared_ptr<DecodedFrames> decoded;
        EXPECT_TRUE(RunOnSessionPump([&] {
            if (RtcPeerInterface::FrameSignal* frames = protocol_.session()->peer->FindMediaTrack("desktop", "desktopvideo"))
                decoded = DecodedFrames::Watch(*frames);
        }));
        return decoded;
    }
    // The host's video decodes to its colour bars and its tone plays at 440 Hz.
    void ExpectDesktopMedia() {
        RequestDesktop();
        const std::shared_ptr<DecodedFrames> decoded = WatchDesktopVideo();
        ASSERT_TRUE(decoded) << "no frame signal for the desktop video";
        Session([](ControlSession& control) {
            std::sort(control.tracks.begin(), control.tracks.end());
            EXPECT_EQ(control.tracks, (std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>{
                                          {RtcPeerInterface::kMediaTrackAudio, "desktopaudio"},
                                          {RtcPeerInterface::kMediaTrackVideo, "desktopvideo"}}));
            return true;
        });
        ASSERT_TRUE(WaitUntil([&](ControlSession&) { return decoded->count() >= 30 && decoded->Last(); }))
            << "decoded pictures: " << decoded->count();
        const std::optional<I420Picture> picture = decoded->Last();
        ASSERT_EQ(picture->width, 320);
        ASSERT_EQ(picture->height, 240);
        EXPECT_GE(Psnr(*picture, ColourBars(320, 240)), 35.0);

        // The tone, pulled at a sound card's pace while the session runs.
        const std::shared_ptr<RDClientAudioStreamPuller> audio = Session([](ControlSession& control) { return control.audio; });
        EXPECT_TRUE(audio->active.Get());
        const RDClientAudioStreamDescription format{1, 48000, 16, 2};
        std::vector<int16_t> played;
        auto next = std::chrono::steady_clock::now();
        for (int chunk = 0; chunk < 150; ++chunk) {
            std::vector<int16_t> buffer(480 * 2);
            audio->pull(format, 480, buffer.data());
            played.insert(played.end(), buffer.begin(), buffer.end());
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
        const std::vector<int16_t> settled(played.end() - 48000 * 2, played.end());
        EXPECT_GT(platform::testing::RootMeanSquare(settled), 1000);
        for (int32_t channel : {0, 1})
            EXPECT_NEAR(platform::testing::ToneFrequency(settled, 2, channel, 48000), 440, 10);
    }

    platform::testing::ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = [this] {
        logger_->SetSinks({sink_});
        return logger_->GetComponent("rdsess");
    }();
    testing::ManualClock clock_;
    const Identity identity_;
    std::unique_ptr<platform::testing::LineProcess> host_;
    std::vector<std::string> hostLines_;
    size_t matchedHostLines_ = 0;
    ControlSessionProtocol protocol_{log_, clock_};
    transport::testing::RecordingSessionHandler events_;
    std::unique_ptr<TransportAggregator> chain_;
    std::unique_ptr<SessionManager> manager_;
    size_t componentsBeforeSession_ = 0;
};

}  // namespace vopa::e2e
