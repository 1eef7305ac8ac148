/*
 * Declares a WebRTC audio device module that sits between WebRTC's receive side and a local
 * puller. Three kinds of calls meet here, possibly on different threads: packets arriving, the
 * playback pulling, and WebRTC using the device interface. The transport and the ring are shared
 * under mutex_, while the packet time and the puller are atomics that the packet path reads or
 * writes without it. Audio flows once a transport is registered and a puller is set, in either
 * order, and packets keep arriving.
 */
#pragma once

#include <modules/audio_device/include/audio_device.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "base/signals/signal_connections.h"
#include "base/time/time_val.h"
#include "media/audio/audio_ring_buffer.h"
#include "media/audio/audio_stream.h"

namespace vopa {

class LogComponent;

// The audio device module handed to the linked WebRTC. It owns no device:
// device calls get fixed answers, and decoded audio leaves WebRTC only when
// the local playback pulls it, in 10 ms chunks. When no audio packet came
// for longer than the silence threshold, pulls return silence and mark the
// remote audio inactive.
class RtcAudioModule : public webrtc::AudioDeviceModule {
public:
    using Clock = std::function<TimeVal()>;

    // Reference counting is left to rtc::make_ref_counted, through which instances are created.
    // The clock can be replaced, which lets tests decide when silence begins.
    explicit RtcAudioModule(const std::shared_ptr<LogComponent>& parentLog, Clock monotonicClock = &TimeVal::Now);
    ~RtcAudioModule() override;

    // Called from WebRTC's audio receive path for every incoming packet.
    void OnIncomingAudioPacket();
    // Detaches the previous puller; `puller`'s pulls then run PullAudio on
    // the pulling thread while this module lives. An empty pointer detaches.
    void SetAudioOutput(std::shared_ptr<RDClientAudioStreamPuller> puller);
    // `buffer` must hold `frames` frames of `format`. It is filled completely, with audio, silence
    // or both, unless no transport is registered; then it is left alone.
    void PullAudio(const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer);
    // A pull turns silent only when the time since the last packet is greater than `threshold`,
    // not equal to it.
    void SetSilenceThreshold(const TimeVal& threshold) { silenceThreshold_ = threshold; }

    // webrtc::AudioDeviceModule
    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;
    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;
    int16_t PlayoutDevices() override;
    int16_t RecordingDevices() override;
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t SetPlayoutDevice(uint16_t index) override;
    int32_t SetPlayoutDevice(WindowsDeviceType device) override;
    int32_t SetRecordingDevice(uint16_t index) override;
    int32_t SetRecordingDevice(WindowsDeviceType device) override;
    // Here and in the other queries except the four for stereo, the result is 0 and the output
    // variable is not written.
    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override;
    int32_t RecordingIsAvailable(bool* available) override;
    int32_t InitRecording() override;
    bool RecordingIsInitialized() const override;
    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    // Does not follow StartPlayout and StopPlayout; it is false at any time.
    bool Playing() const override;
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override;
    int32_t InitSpeaker() override;
    bool SpeakerIsInitialized() const override;
    int32_t InitMicrophone() override;
    bool MicrophoneIsInitialized() const override;
    int32_t SpeakerVolumeIsAvailable(bool* available) override;
    int32_t SetSpeakerVolume(uint32_t volume) override;
    int32_t SpeakerVolume(uint32_t* volume) const override;
    int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override;
    int32_t MinSpeakerVolume(uint32_t* minVolume) const override;
    int32_t MicrophoneVolumeIsAvailable(bool* available) override;
    int32_t SetMicrophoneVolume(uint32_t volume) override;
    int32_t MicrophoneVolume(uint32_t* volume) const override;
    int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override;
    int32_t MinMicrophoneVolume(uint32_t* minVolume) const override;
    int32_t SpeakerMuteIsAvailable(bool* available) override;
    int32_t SetSpeakerMute(bool enable) override;
    int32_t SpeakerMute(bool* enabled) const override;
    int32_t MicrophoneMuteIsAvailable(bool* available) override;
    int32_t SetMicrophoneMute(bool enable) override;
    int32_t MicrophoneMute(bool* enabled) const override;
    // The four stereo queries write through their pointer without a check, so it must not be null.
    int32_t StereoPlayoutIsAvailable(bool* available) const override;
    // Accepted with 0 but without effect: StereoPlayout still reports true after `false` was set.
    int32_t SetStereoPlayout(bool enable) override;
    int32_t StereoPlayout(bool* enabled) const override;
    int32_t StereoRecordingIsAvailable(bool* available) const override;
    int32_t SetStereoRecording(bool enable) override;
    int32_t StereoRecording(bool* enabled) const override;
    int32_t PlayoutDelay(uint16_t* delayMS) const override;
    bool BuiltInAECIsAvailable() const override;
    bool BuiltInAGCIsAvailable() const override;
    bool BuiltInNSIsAvailable() const override;
    // Gives -1 for `false` as well as for `true`.
    int32_t EnableBuiltInAEC(bool enable) override;
    int32_t EnableBuiltInAGC(bool enable) override;
    int32_t EnableBuiltInNS(bool enable) override;

    // This and kScratchSize also go into the check of each pull's format, so the check and the
    // buffers cannot drift apart.
    static constexpr uint32_t kRingSize = 4096;
    // In bytes. It lies on the pulling thread's stack, so raising it costs stack there.
    static constexpr size_t kScratchSize = 8192;

private:
    class TransportChunks;

    void TraceCall(const char* name) const;
    bool SilentSinceLastPacket() const;

    const std::shared_ptr<LogComponent> log_;
    // Called by the packet path without the mutex and by pulls, so it must bear calls from several
    // threads at once.
    const Clock now_;
    // Guards ring_ as well as transport_.
    mutable std::mutex mutex_;
    webrtc::AudioTransport* transport_ = nullptr;  // guarded by mutex_
    // Can be replaced while packets and pulls use it; each takes its own copy, which keeps the
    // puller alive for that use.
    std::atomic<std::shared_ptr<RDClientAudioStreamPuller>> puller_;
    // Frames of the last chunk that went beyond its request, to be served first by the next pull.
    AudioRingBuffer<kRingSize> ring_;
    // Milliseconds of now_. The initial 0 means that no packet has come yet.
    std::atomic<int64_t> lastPacketMs_{0};
    // Seconds and microseconds, so 150 ms.
    TimeVal silenceThreshold_{0, 150000};
    // Declared last and so destroyed first, while the ring, the mutex and the log that a pull uses
    // still exist.
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
