/*
 * Serves the local playback's pulls with audio mixed by WebRTC and answers WebRTC's device calls
 * without any device. SetAudioOutput connects a puller's signal to PullAudio, which takes leftover
 * frames from the ring first, then either ends in silence or fetches 10 ms chunks from the
 * registered transport through TransportChunks. What the last chunk has too much goes back into
 * the ring for the next pull. Incoming packets only leave a time stamp and mark the puller active;
 * the pull side compares that stamp with the clock. Until a transport is registered, pulls do
 * nothing.
 */
#include "media/audio/rtc_audio_module.h"

#include "base/logging/log.h"
#include "media/audio/audio_pull.h"

namespace vopa {

// One 10 ms chunk of WebRTC's mixed playout audio per Pull.
class RtcAudioModule::TransportChunks {
public:
    // Keeps references to the format, the log and the transport, so an object must not outlive the
    // PullAudio call that made it.
    TransportChunks(webrtc::AudioTransport& transport, const RDClientAudioStreamDescription& format,
                    const AudioPull& pull, const std::shared_ptr<LogComponent>& log)
        : transport_(transport), format_(format), chunkFrames_(pull.chunkFrames), log_(log) {}

    // `out` needs room for a whole chunk: at 48000 Hz, 16 bits and two channels that is 480 frames
    // of 4 bytes, 1920 bytes. The transport reports no failure, so the result is always true.
    bool Pull(uint8_t* out) {
        transport_.PullRenderData(static_cast<int>(format_.bitsPerSample), static_cast<int>(format_.sampleRate),
                                  format_.channels, chunkFrames_, out, &elapsedMs_, &ntpMs_);
        return true;
    }
    void PulledDirectly(uint32_t framesLeft) const {
        VOPA_LOG_TRACE(log_, "Pulled render data directly. Frames left: {}, pulled: {} elapsed: {}, ntp: {}",
                       framesLeft, chunkFrames_, elapsedMs_, ntpMs_);
    }
    void PulledLeftover(uint32_t framesLeft) const {
        VOPA_LOG_TRACE(log_, "Pulled leftover frames. Frames left: {}, pulled: {} elapsed: {}, ntp: {}", framesLeft,
                       chunkFrames_, elapsedMs_, ntpMs_);
    }

private:
    webrtc::AudioTransport& transport_;
    const RDClientAudioStreamDescription& format_;
    const uint32_t chunkFrames_;
    const std::shared_ptr<LogComponent>& log_;
    // Both times are those of the latest Pull, and 0 before the first. They are kept only for the
    // trace lines.
    int64_t elapsedMs_ = 0;
    int64_t ntpMs_ = 0;
};

// The child component's name, "audiom", is what level rules use to turn on the traces of this
// module.
RtcAudioModule::RtcAudioModule(const std::shared_ptr<LogComponent>& parentLog, Clock monotonicClock)
    : log_(parentLog->CreateChild("audiom")), now_(std::move(monotonicClock)) {
    TraceCall("RtcAudioModule");
}

RtcAudioModule::~RtcAudioModule() = default;

void RtcAudioModule::OnIncomingAudioPacket() {
    // The time is stored before the puller becomes active, so a pull set off by the activation
    // already finds the new packet and does not turn silent at once. mutex_ is not taken here, so
    // storing the time does not wait for a pull in progress.
    lastPacketMs_.exchange(now_().WholeMilliseconds());
    // One load into a local: the pointer cannot become empty between the test and the use, and the
    // puller stays alive meanwhile.
    if (const auto puller = puller_.load()) puller->active = true;
    VOPA_LOG_TRACE(log_, "Incomming audio packet");
}

void RtcAudioModule::SetAudioOutput(std::shared_ptr<RDClientAudioStreamPuller> puller) {
    // The old connection goes first, so two pullers never feed from the ring side by side. The old
    // puller's active flag stays as it was.
    connections_.DisconnectAll(false);
    puller_.store(puller);
    // Without a puller, packets still update the time stamp, so a puller attached soon afterwards
    // gets audio straight away.
    if (!puller) return;
    // The handler holds a plain `this`, so the connection must end before the module does.
    connections_.ConnectSameThread(puller->pull,
                                   [this](const RDClientAudioStreamDescription& format, uint32_t frames,
                                          void* buffer) { PullAudio(format, frames, buffer); });
}

void RtcAudioModule::PullAudio(const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer) {
    // Held for the whole pull, including the call into WebRTC. It keeps the ring to one pull at a
    // time and the transport in place until the pull ends. The mutex is not recursive, so the
    // transport must not call RegisterAudioCallback from within the pull.
    std::lock_guard lock(mutex_);
    // The caller's buffer stays untouched in this case; it is not even filled with silence.
    if (!transport_) return;
    AudioPull pull(format, frames, buffer);
    VOPA_LOG_TRACE(log_, "Pulling audio requested frames: {}, webrtcframes: {}", frames, pull.chunkFrames);
    // Tested before the ring is touched, so a refused format costs no leftovers. At 50 Hz, for
    // example, 10 ms hold no whole frame, and 384000 Hz with eight 16-bit channels needs 61440
    // bytes per chunk, far beyond the scratch buffer.
    if (!FitsChunkedPull(pull, kScratchSize, kRingSize)) {
        pull.FillRestWithSilence();
        return;
    }
    // Leftovers come before the silence check so that the end of the last audio is still heard.
    // With 100 frames in the ring, a silent pull of 240 gives those 100 and then 140 of silence.
    const uint32_t leftovers = TakeLeftovers(ring_, pull);
    if (leftovers > 0) VOPA_LOG_TRACE(log_, "We have leftover frames: {}", leftovers);

    if (SilentSinceLastPacket()) {
        if (const auto puller = puller_.load()) puller->active = false;
        // Drops what this pull had no room for. With 300 frames left and 240 asked for, the other
        // 60 would otherwise play in front of the next audio, however much later that came.
        ring_.Reset();
        pull.FillRestWithSilence();
        VOPA_LOG_TRACE(log_, "Returning silence");
        return;
    }
    // Holds one chunk that does not fit the rest of the request. With an empty ring, 1000 frames
    // at 48000 Hz take two chunks directly; the third supplies 40 frames and leaves 440 in the
    // ring.
    uint8_t scratch[kScratchSize];
    TransportChunks chunks(*transport_, format, pull, log_);
    PullChunks(ring_, pull, scratch, chunks);
}

bool RtcAudioModule::SilentSinceLastPacket() const {
    // Before the first packet the stamp is 0, so the module counts as silent once the clock is
    // past the threshold.
    const TimeVal lastPacket = TimeVal::FromMilliseconds(static_cast<uint64_t>(lastPacketMs_.load()));
    const TimeVal now = now_();
    // The values are unsigned, so the comparison keeps a stamp later than `now` from wrapping to a
    // huge elapsed time; it counts as 0.
    const uint64_t elapsed = now > lastPacket ? now.TotalMicroseconds() - lastPacket.TotalMicroseconds() : 0;
    // Exactly the threshold is not yet silence: by default 150 ms still plays and 151 ms does not.
    return elapsed > silenceThreshold_.TotalMicroseconds();
}

void RtcAudioModule::TraceCall(const char* name) const {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioModule::{}", name);
}

// Waits for a pull in progress, so after it returns the previous transport is no longer used. A
// null pointer detaches. The module does not own the transport, which must stay valid until it is
// replaced.
int32_t RtcAudioModule::RegisterAudioCallback(webrtc::AudioTransport* audioCallback) {
    TraceCall("RegisterAudioCallback");
    std::lock_guard lock(mutex_);
    transport_ = audioCallback;
    return 0;
}

// The device calls: each traces its name and gives a fixed answer.
#define VOPA_FIXED_ANSWER(signature, name, answer) \
    signature {                                    \
        TraceCall(name);                           \
        return answer;                             \
    }

// The parameters have no names because nothing reads or writes them: a query such as
// PlayoutIsAvailable returns 0 and leaves the caller's variable as it was. The answers keep no
// state either, so Playing stays false after StartPlayout has returned 0. Both overloads of
// SetPlayoutDevice trace the same name, as do those of SetRecordingDevice. The built-in effects
// are reported as missing, and enabling one gives -1.
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::ActiveAudioLayer(AudioLayer*) const, "ActiveAudioLayer", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::Init(), "Init", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::Terminate(), "Terminate", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::Initialized() const, "Initialized", true)
VOPA_FIXED_ANSWER(int16_t RtcAudioModule::PlayoutDevices(), "PlayoutDevices", 0)
VOPA_FIXED_ANSWER(int16_t RtcAudioModule::RecordingDevices(), "RecordingDevices", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::PlayoutDeviceName(uint16_t, char*, char*), "PlayoutDeviceName", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::RecordingDeviceName(uint16_t, char*, char*), "RecordingDeviceName", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetPlayoutDevice(uint16_t), "SetPlayoutDevice", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetPlayoutDevice(WindowsDeviceType), "SetPlayoutDevice", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetRecordingDevice(uint16_t), "SetRecordingDevice", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetRecordingDevice(WindowsDeviceType), "SetRecordingDevice", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::PlayoutIsAvailable(bool*), "PlayoutIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::InitPlayout(), "InitPlayout", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::PlayoutIsInitialized() const, "PlayoutIsInitialized", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::RecordingIsAvailable(bool*), "RecordingIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::InitRecording(), "InitRecording", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::RecordingIsInitialized() const, "RecordingIsInitialized", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::StartPlayout(), "StartPlayout", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::StopPlayout(), "StopPlayout", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::Playing() const, "Playing", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::StartRecording(), "StartRecording", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::StopRecording(), "StopRecording", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::Recording() const, "Recording", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::InitSpeaker(), "InitSpeaker", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::SpeakerIsInitialized() const, "SpeakerIsInitialized", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::InitMicrophone(), "InitMicrophone", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::MicrophoneIsInitialized() const, "MicrophoneIsInitialized", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SpeakerVolumeIsAvailable(bool*), "SpeakerVolumeIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetSpeakerVolume(uint32_t), "SetSpeakerVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SpeakerVolume(uint32_t*) const, "SpeakerVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MaxSpeakerVolume(uint32_t*) const, "MaxSpeakerVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MinSpeakerVolume(uint32_t*) const, "MinSpeakerVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MicrophoneVolumeIsAvailable(bool*), "MicrophoneVolumeIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetMicrophoneVolume(uint32_t), "SetMicrophoneVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MicrophoneVolume(uint32_t*) const, "MicrophoneVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MinMicrophoneVolume(uint32_t*) const, "MinMicrophoneVolume", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SpeakerMuteIsAvailable(bool*), "SpeakerMuteIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetSpeakerMute(bool), "SetSpeakerMute", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SpeakerMute(bool*) const, "SpeakerMute", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MicrophoneMuteIsAvailable(bool*), "MicrophoneMuteIsAvailable", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetMicrophoneMute(bool), "SetMicrophoneMute", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::MicrophoneMute(bool*) const, "MicrophoneMute", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetStereoPlayout(bool), "SetStereoPlayout", 0)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::SetStereoRecording(bool), "SetStereoRecording", 0)
VOPA_FIXED_ANSWER(bool RtcAudioModule::BuiltInAECIsAvailable() const, "BuiltInAECIsAvailable", false)
VOPA_FIXED_ANSWER(bool RtcAudioModule::BuiltInAGCIsAvailable() const, "BuiltInAGCIsAvailable", false)
VOPA_FIXED_ANSWER(bool RtcAudioModule::BuiltInNSIsAvailable() const, "BuiltInNSIsAvailable", false)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::EnableBuiltInAEC(bool), "EnableBuiltInAEC", -1)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::EnableBuiltInAGC(bool), "EnableBuiltInAGC", -1)
VOPA_FIXED_ANSWER(int32_t RtcAudioModule::EnableBuiltInNS(bool), "EnableBuiltInNS", -1)

#undef VOPA_FIXED_ANSWER

// Stereo is always available and on.
#define VOPA_ALWAYS_TRUE(signature, name) \
    signature {                           \
        TraceCall(name);                  \
        *flag = true;                     \
        return 0;                         \
    }

VOPA_ALWAYS_TRUE(int32_t RtcAudioModule::StereoPlayoutIsAvailable(bool* flag) const, "StereoPlayoutIsAvailable")
VOPA_ALWAYS_TRUE(int32_t RtcAudioModule::StereoPlayout(bool* flag) const, "StereoPlayout")
VOPA_ALWAYS_TRUE(int32_t RtcAudioModule::StereoRecordingIsAvailable(bool* flag) const, "StereoRecordingIsAvailable")
VOPA_ALWAYS_TRUE(int32_t RtcAudioModule::StereoRecording(bool* flag) const, "StereoRecording")

#undef VOPA_ALWAYS_TRUE

// Answered without a trace, as WebRTC asks for them on every playout cycle.
int32_t RtcAudioModule::MaxMicrophoneVolume(uint32_t*) const { return 0; }
// The delay is not written, so the caller keeps the value it passed in.
int32_t RtcAudioModule::PlayoutDelay(uint16_t*) const { return 0; }

}  // namespace vopa
