/*
 * Passes audio from a track to a library source for as long as the object lives. The constructor
 * joins the track's sinks, OnData wraps each delivery, and the destructor leaves; the held
 * reference keeps the track alive until then.
 */
#include "peer/bridge_rtc_audio_track_to_audio_track_source.h"

#include <utility>

namespace vopa {

Bridge_RtcAudioTrackToAudioTrackSource::Bridge_RtcAudioTrackToAudioTrackSource(
    std::string trackId, rtc::scoped_refptr<webrtc::AudioTrackInterface> track, xrtc::AudioSource source)
    : trackId_(std::move(trackId)), track_(std::move(track)), source_(std::move(source)) {
    // Comes after the members are set, since OnData may use source_ once the sink is added.
    track_->AddSink(this);
}

Bridge_RtcAudioTrackToAudioTrackSource::~Bridge_RtcAudioTrackToAudioTrackSource() { track_->RemoveSink(this); }

void Bridge_RtcAudioTrackToAudioTrackSource::OnData(const void* samples, int bitsPerSample, int sampleRate,
                                                    size_t channels, size_t frames) {
    XRTC_AudioData data{};
    data.samples = samples;
    data.bits_per_sample = bitsPerSample;
    data.sample_rate = sampleRate;
    data.channels = channels;
    data.frames = frames;
    // Stamped on arrival here, as OnData receives no capture time.
    data.timestamp_ms = XRTC_AudioSink_GetCurrentTimestampMillis();
    source_.SendData(data);
}

}  // namespace vopa
