/*
 * Answers the playback's pull requests with PCM from the engine's audio device module. A request
 * first drains what an earlier one left in the ring, then takes 10 ms chunks straight into the
 * caller's buffer; a last partial chunk goes through a scratch buffer and its surplus into the
 * ring. It all runs on the thread that emits `pull`.
 */
#include "media/audio/pc2_audio_puller.h"

#include "base/logging/log.h"
#include "media/audio/audio_pull.h"

namespace vopa {

// One 10 ms chunk of the engine's playout mix per Pull.
class Pc2AudioPuller::EngineChunks {
public:
    // Keeps references to `format` and `log`, so it must not outlive the PullAudio call that
    // builds it.
    EngineChunks(XRTC_VopaAudioDeviceModuleOpaque* module, const RDClientAudioStreamDescription& format,
                 const AudioPull& pull, const std::shared_ptr<LogComponent>& log)
        : module_(module), format_(format), chunkFrames_(pull.chunkFrames), log_(log) {}

    bool Pull(uint8_t* out) const {
        if (XRTC_AudioDeviceModule_Pull(module_, static_cast<int32_t>(format_.bitsPerSample),
                                        static_cast<int32_t>(format_.sampleRate),
                                        static_cast<int32_t>(format_.channels), static_cast<int32_t>(chunkFrames_),
                                        out)) {
            return true;
        }
        VOPA_LOG_ERROR(log_, "Pull audio failed");
        return false;
    }
    void PulledDirectly(uint32_t framesLeft) const {
        VOPA_LOG_TRACE(log_, "Pulled render data directly. Left: {}, Pulled: {}", framesLeft, chunkFrames_);
    }
    void PulledLeftover(uint32_t framesLeft) const {
        VOPA_LOG_TRACE(log_, "Pulled leftover frames. Left: {}, Pulled: {}", framesLeft, chunkFrames_);
    }

private:
    XRTC_VopaAudioDeviceModuleOpaque* const module_;
    const RDClientAudioStreamDescription& format_;
    const uint32_t chunkFrames_;
    const std::shared_ptr<LogComponent>& log_;
};

Pc2AudioPuller::Pc2AudioPuller(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("pc2_audiop")) {}

void Pc2AudioPuller::SetAudioOutput(std::shared_ptr<RDClientAudioStreamPuller> puller) {
    // Disconnected while `puller_` still holds the old puller, and with it the signal.
    connections_.DisconnectAll(false);
    puller_ = std::move(puller);
    if (!puller_) return;
    connections_.ConnectSameThread(puller_->pull, [this](const RDClientAudioStreamDescription& format,
                                                         uint32_t frames, void* buffer) {
        PullAudio(format, frames, buffer);
    });
}

void Pc2AudioPuller::PullAudio(const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer) {
    // Without a module the request ends before `buffer` is touched, so its old content stays.
    if (!module_) return;
    AudioPull pull(format, frames, buffer);
    // The ring is the tighter limit: 48 kHz 16-bit stereo needs 480 * 4 = 1920 bytes a chunk and
    // fits, while 96 kHz with 8 channels needs 960 * 16 = 15360 and gets silence.
    if (!FitsChunkedPull(pull, kScratchSize, kRingSize)) {
        pull.FillRestWithSilence();
        return;
    }
    const uint32_t leftovers = TakeLeftovers(ring_, pull);
    if (leftovers > 0) VOPA_LOG_TRACE(log_, "We have leftover frames: {}", leftovers);
    uint8_t scratch[kScratchSize];
    EngineChunks chunks(module_.get(), format, pull, log_);
    PullChunks(ring_, pull, scratch, chunks);
}

}  // namespace vopa
