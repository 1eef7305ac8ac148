#pragma once

#include <string>

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "peer/xrtc/tracks.h"

namespace vopa {

// Feeds the samples of a local audio track of libwebrtc into a library
// audio source, as they come: nothing is buffered or converted. On the
// track's audio thread.
class Bridge_RtcAudioTrackToAudioTrackSource : public webrtc::AudioTrackSinkInterface {
public:
    Bridge_RtcAudioTrackToAudioTrackSource(std::string trackId, rtc::scoped_refptr<webrtc::AudioTrackInterface> track,
                                           xrtc::AudioSource source);
    // Leaves the track's sinks first, so the track never calls a gone bridge.
    ~Bridge_RtcAudioTrackToAudioTrackSource() override;
    Bridge_RtcAudioTrackToAudioTrackSource(const Bridge_RtcAudioTrackToAudioTrackSource&) = delete;
    Bridge_RtcAudioTrackToAudioTrackSource& operator=(const Bridge_RtcAudioTrackToAudioTrackSource&) = delete;

    void OnData(const void* samples, int bitsPerSample, int sampleRate, size_t channels, size_t frames) override;

    const std::string& trackId() const { return trackId_; }

private:
    const std::string trackId_;
    const rtc::scoped_refptr<webrtc::AudioTrackInterface> track_;
    xrtc::AudioSource source_;
};

}  // namespace vopa
