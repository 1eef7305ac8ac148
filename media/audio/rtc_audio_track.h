#pragma once

#include <api/media_stream_interface.h>
#include <pc/local_audio_source.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/audio_stream.h"

namespace vopa {

class LogComponent;

// The source WebRTC asks a local audio track for; it captures nothing.
class RtcAudioSource : public webrtc::LocalAudioSource {
public:
    explicit RtcAudioSource(const std::shared_ptr<LogComponent>& parentLog);
    ~RtcAudioSource() override;

    SourceState state() const override;
    void SetVolume(double volume) override;
    void RegisterAudioObserver(AudioObserver* observer) override;
    void UnregisterAudioObserver(AudioObserver* observer) override;
    void RegisterObserver(webrtc::ObserverInterface* observer) override;
    void UnregisterObserver(webrtc::ObserverInterface* observer) override;

private:
    const std::shared_ptr<LogComponent> log_;
};

// A local audio track fed from the session's audio producer: DeliverPcm
// cuts what the producer's ring holds into 10 ms chunks and hands each to
// every sink WebRTC registered.
class RtcAudioTrack : public webrtc::AudioTrackInterface {
public:
    RtcAudioTrack(const std::shared_ptr<LogComponent>& parentLog, std::string id);
    ~RtcAudioTrack() override;

    // Takes whole chunks out of `ring`; a partial chunk waits for the next call.
    void DeliverPcm(const PCMAudioFormat& format, PcmRing& ring);

    std::string kind() const override;
    std::string id() const override;
    bool enabled() const override;
    bool set_enabled(bool enable) override;
    TrackState state() const override;
    webrtc::AudioSourceInterface* GetSource() const override;
    void AddSink(webrtc::AudioTrackSinkInterface* sink) override;
    void RemoveSink(webrtc::AudioTrackSinkInterface* sink) override;
    bool GetSignalLevel(int* level) override;
    rtc::scoped_refptr<webrtc::AudioProcessorInterface> GetAudioProcessor() override;
    void RegisterObserver(webrtc::ObserverInterface* observer) override;
    void UnregisterObserver(webrtc::ObserverInterface* observer) override;

    static constexpr uint32_t kScratchSize = 32768;

private:
    void TraceCall(const char* name) const;

    const std::shared_ptr<LogComponent> log_;
    const std::string id_;
    const rtc::scoped_refptr<RtcAudioSource> source_;
    std::mutex sinkMutex_;
    std::vector<webrtc::AudioTrackSinkInterface*> sinks_;  // not owned; duplicates allowed
};

}  // namespace vopa
