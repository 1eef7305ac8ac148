#pragma once

#include <memory>

#include "base/signals/signal_connections.h"
#include "media/audio/audio_ring_buffer.h"
#include "media/audio/audio_stream.h"
#include "peer/xrtc/tracks.h"

namespace vopa {

class LogComponent;

// The audio source of a PeerConnection2: serves the playback's pulls from
// the xrtc engine's playout mix in 10 ms chunks, keeping what a request did
// not take for the next one.
class Pc2AudioPuller {
public:
    explicit Pc2AudioPuller(const std::shared_ptr<LogComponent>& parentLog);

    // The engine's audio device that the peer connection factory plays into.
    void SetAudioDeviceModule(xrtc::VopaAudioDeviceModule module) { module_ = std::move(module); }
    // Detaches the previous puller; `puller`'s pulls then run PullAudio on
    // the pulling thread while this lives. An empty pointer detaches.
    void SetAudioOutput(std::shared_ptr<RDClientAudioStreamPuller> puller);
    void PullAudio(const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer);

    static constexpr uint32_t kRingSize = 8192;
    static constexpr size_t kScratchSize = 98304;

private:
    class EngineChunks;

    AudioRingBuffer<kRingSize> ring_;
    std::shared_ptr<RDClientAudioStreamPuller> puller_;
    xrtc::VopaAudioDeviceModule module_;
    const std::shared_ptr<LogComponent> log_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
