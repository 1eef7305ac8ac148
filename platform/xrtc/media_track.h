#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "api/media_stream_interface.h"
#include "api/make_ref_counted.h"
#include "api/notifier.h"
#include "api/scoped_refptr.h"
// libwebrtc's media/ shares its name with our media layer.
#include <media/base/adapted_video_track_source.h>
#include "platform/xrtc/object.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {

// Local video the program delivers frame by frame.
class ProgramVideoSource : public rtc::AdaptedVideoTrackSource {
public:
    void Deliver(const webrtc::VideoFrame& frame) { OnFrame(frame); }
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

// Local audio the program sends in pieces, handed to the tracks' sinks as
// it comes.
class ProgramAudioSource : public webrtc::Notifier<webrtc::AudioSourceInterface> {
public:
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    void AddSink(webrtc::AudioTrackSinkInterface* sink) override;
    void RemoveSink(webrtc::AudioTrackSinkInterface* sink) override;
    void Send(const XRTC_AudioData& data);

private:
    std::mutex mutex_;
    std::vector<webrtc::AudioTrackSinkInterface*> sinks_;
};

}  // namespace vopa::platform::xrtc

struct XRTC_VideoTrackOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_VideoTrackOpaque(rtc::scoped_refptr<webrtc::VideoTrackInterface> video) : track(std::move(video)) {}
    const rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
};

struct XRTC_AudioTrackOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_AudioTrackOpaque(rtc::scoped_refptr<webrtc::AudioTrackInterface> audio) : track(std::move(audio)) {}
    const rtc::scoped_refptr<webrtc::AudioTrackInterface> track;
};

struct XRTC_MediaStreamTrackOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_MediaStreamTrackOpaque(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> media);
    // A remote track under the id its sender gave it.
    XRTC_MediaStreamTrackOpaque(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> media, const std::string& senderId);
    const rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track;
    const rtc::scoped_refptr<XRTC_StringOpaque> id;
    // Lent by XRTC_VideoTrack_From_MediaStreamTrack; null for audio.
    const rtc::scoped_refptr<XRTC_VideoTrackOpaque> video;
};

struct XRTC_VideoTrackSourceOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_VideoTrackSourceOpaque(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> video)
        : source(std::move(video)) {}
    const rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source;
    // Set for a source the program feeds.
    rtc::scoped_refptr<vopa::platform::xrtc::ProgramVideoSource> program;
};

struct XRTC_AudioSourceOpaque final : vopa::platform::xrtc::Object {
    const rtc::scoped_refptr<vopa::platform::xrtc::ProgramAudioSource> source =
        rtc::make_ref_counted<vopa::platform::xrtc::ProgramAudioSource>();
};
