#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/audio/audio_stream.h"
#include "media/decoder/session_vp8_decoder.h"
#include "media/pooled_storage_factory.h"
#include "peer/rtc_peer_interface.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/force_disconnect_recorder.h"
#include "transport/ev_buffer_byte_stream.h"
#include "transport/protocol_base.h"
#include "transport/transport_base.h"

namespace vopa::e2e {

// The control session on a connected chain's buffers and what the tests
// watch of it. Made, pumped and destroyed on the session pump, the thread of
// the peer connection it belongs to. It runs on a manual runner and clock:
// its 30 s pings are manual time, everything else is real.
struct ControlSession : sigslot::has_slots<sigslot::single_threaded> {
    ControlSession(const std::shared_ptr<LogComponent>& log, const testing::ManualClock& clock, evbuffer* input,
                   evbuffer* output, std::shared_ptr<RtcPeerInterface> connection)
        : runner(clock),
          peer(std::move(connection)),
          input(input),
          output(output),
          session(std::make_shared<RtcSession>(log, &runner, clock.AsClock())) {
        disconnects.Watch(*session->control());
        session->control()->SignalError.connect(this, &ControlSession::OnError);
        pings = session->control()->OnPing.connect([this](const rtcproto::PingMesg&) { ++peerPings; });
        ready = session->control()->OnControlReady.connect([this] {
            controlReady = true;
            readyAt = std::chrono::steady_clock::now();
        });
        compressionStarted = session->control()->OnCompressionStart.connect(
            [this](const rtcproto::CompressionStart&) { peerCompressionAt = std::chrono::steady_clock::now(); });
        closing = session->control()->OnSessionClosing.connect([this] { sessionClosing = true; });
        closed = peer->Closed.connect([this](RtcPeerInterface::CloseReason reason) { closeReason = reason; });
        tracksAdded = peer->TrackAdded.connect(
            [this](RtcPeerInterface::MediaTrackType type, const std::string& id) { tracks.emplace_back(type, id); });
        // What the session layer gives every session: decoded pictures in
        // pooled storages, VP8 for the linked WebRTC's video engine.
        session->media().SetStorageFactory(std::make_shared<PooledStorageFactory>());
        session->media().SetDecoderMaker(&MakeSessionVP8Decoder);
        peer->SetAudioOutput(audio, TimeVal{});
        session->Start(peer);
        session->stream().SetOutputStream(&this->output);
    }
    ~ControlSession() override {
        for (auto* connection : {&pings, &ready, &closing, &closed, &tracksAdded, &compressionStarted})
            connection->disconnect();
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
    EvBufferByteStream input;
    EvBufferByteStream output;
    std::shared_ptr<RtcSession> session;
    testing::ForceDisconnectRecorder disconnects;
    std::vector<rtcproto::ErrorMesg> peerErrors;
    signals::connection pings, ready, closing, closed, tracksAdded, compressionStarted;
    // When the control became ready, which sends our peer information, and
    // when the peer's CompressionStart, its answer to that, arrived.
    std::optional<std::chrono::steady_clock::time_point> readyAt, peerCompressionAt;
    std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>> tracks;
    // Pulled by the test as the playback would.
    const std::shared_ptr<RDClientAudioStreamPuller> audio = std::make_shared<RDClientAudioStreamPuller>();
    int peerPings = 0;
    bool controlReady = false;
    bool sessionClosing = false;
    bool readable = true;
    std::optional<RtcPeerInterface::CloseReason> closeReason;
};

// Stands in for the protocol client: starts the control session on the
// transport that the session manager hands over, and feeds it what arrives.
class ControlSessionProtocol : public ProtocolBase {
public:
    ControlSessionProtocol(std::shared_ptr<LogComponent> log, const testing::ManualClock& clock)
        : log_(std::move(log)), clock_(clock) {}

    int TransportReady(TransportBase* transport) override {
        evbuffer* input = nullptr;
        evbuffer* output = nullptr;
        transport->GetBuffers(&input, &output);
        std::shared_ptr<RtcPeerInterface> connection = transport->GetPeerConnection();
        if (!input || !output || !connection) return -1;
        session_ = std::make_unique<ControlSession>(log_, clock_, input, output, std::move(connection));
        return 0;
    }
    void Disconnect(bool userInitiated) override { disconnects.push_back(userInitiated); }
    int Consume(evbuffer*, evbuffer*) override {
        if (!session_) return -1;
        session_->Pump();
        return session_->readable ? 0 : -1;
    }

    // Null until a transport was ready; on the session pump.
    ControlSession* session() const { return session_.get(); }
    void End() { session_.reset(); }

    std::vector<bool> disconnects;

private:
    const std::shared_ptr<LogComponent> log_;
    const testing::ManualClock& clock_;
    std::unique_ptr<ControlSession> session_;
};

}  // namespace vopa::e2e
