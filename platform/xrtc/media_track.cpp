/*
 * Turns C calls on tracks and sources into calls on libwebrtc objects held in counted wrappers. A
 * source is created, given to a factory to make a track, and then fed: frames go through
 * DeliverFrame to the program's video source, samples through SendData to Send and on to the
 * registered sinks. Getters either hand over a new reference, which the caller releases, or lend a
 * member that lives as long as its track. Null arguments give null from getters and makers, but an
 * error from the two feeding calls, where null means success.
 */
#include "platform/xrtc/media_track.h"

#include <algorithm>

#include "platform/xrtc/engine.h"
#include "platform/xrtc/peer_connection_factory.h"
#include "platform/xrtc/video_frame.h"

namespace vopa::platform::xrtc {

// Keeps a plain pointer and does not look for duplicates: a sink added twice gets the data twice,
// and one RemoveSink takes out both entries.
void ProgramAudioSource::AddSink(webrtc::AudioTrackSinkInterface* sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(sink);
}

void ProgramAudioSource::RemoveSink(webrtc::AudioTrackSinkInterface* sink) {
    // Waits for a delivery in progress, after which the sink may go.
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void ProgramAudioSource::Send(const XRTC_AudioData& data) {
    // The lock is held while every sink is called, so OnData must not add or remove sinks.
    std::lock_guard lock(mutex_);
    for (webrtc::AudioTrackSinkInterface* sink : sinks_) {
        sink->OnData(data.samples, data.bits_per_sample, data.sample_rate, data.channels, data.frames,
                     absl::optional<int64_t>(data.timestamp_ms));
    }
}

}  // namespace vopa::platform::xrtc

namespace {

rtc::scoped_refptr<XRTC_VideoTrackOpaque> VideoSide(const rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>& track) {
    // The kind decides whether the cast below is valid; any other track, such as an audio track,
    // has no video side and gives null.
    if (track->kind() != webrtc::MediaStreamTrackInterface::kVideoKind) return nullptr;
    return vopa::platform::xrtc::Make<XRTC_VideoTrackOpaque>(
        rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get())));
}

}  // namespace

// The id is read from track and not from media, which is empty once moved; track must therefore be
// declared before id.
XRTC_MediaStreamTrackOpaque::XRTC_MediaStreamTrackOpaque(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> media)
    : track(std::move(media)), id(vopa::platform::xrtc::MakeString(track->id())), video(VideoSide(track)) {}

// Takes the given id instead of the track's own.
XRTC_MediaStreamTrackOpaque::XRTC_MediaStreamTrackOpaque(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> media,
                                                         const std::string& senderId)
    : track(std::move(media)), id(vopa::platform::xrtc::MakeString(senderId)), video(VideoSide(track)) {}

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_StringOpaque* XRTC_MediaStreamTrack_GetKind(XRTC_MediaStreamTrackOpaque* track) {
    return track ? HandOver(vopa::platform::xrtc::MakeString(track->track->kind())) : nullptr;
}

XRTC_StringOpaque* XRTC_MediaStreamTrack_GetId(XRTC_MediaStreamTrackOpaque* track) {
    return track ? track->id.get() : nullptr;
}

XRTC_VideoTrackOpaque* XRTC_VideoTrack_From_MediaStreamTrack(XRTC_MediaStreamTrackOpaque* track) {
    return track ? track->video.get() : nullptr;
}

// Makes a new wrapper on each call, so two results for one track are different pointers.
XRTC_MediaStreamTrackOpaque* XRTC_VideoTrack_To_MediaStreamTrack(XRTC_VideoTrackOpaque* track) {
    return track ? HandOver(Make<XRTC_MediaStreamTrackOpaque>(track->track)) : nullptr;
}

XRTC_VideoTrackSourceOpaque* XRTC_VideoTrack_GetSource(XRTC_VideoTrackOpaque* track) {
    if (!track) return nullptr;
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source(track->track->GetSource());
    return source ? HandOver(Make<XRTC_VideoTrackSourceOpaque>(std::move(source))) : nullptr;
}

XRTC_MediaStreamTrackOpaque* XRTC_AudioTrack_To_MediaStreamTrack(XRTC_AudioTrackOpaque* track) {
    return track ? HandOver(Make<XRTC_MediaStreamTrackOpaque>(track->track)) : nullptr;
}

XRTC_VideoTrackOpaque* XRTC_PeerConnectionFactory_CreateVideoTrack(XRTC_PeerConnectionFactoryOpaque* factory,
                                                                   const char* id,
                                                                   XRTC_VideoTrackSourceOpaque* source) {
    if (!factory || !id || !source) return nullptr;
    auto track = factory->engine->factory().CreateVideoTrack(id, source->source.get());
    return track ? HandOver(Make<XRTC_VideoTrackOpaque>(std::move(track))) : nullptr;
}

XRTC_AudioTrackOpaque* XRTC_PeerConnectionFactory_CreateAudioTrack(XRTC_PeerConnectionFactoryOpaque* factory,
                                                                   const char* id, XRTC_AudioSourceOpaque* source) {
    if (!factory || !id || !source) return nullptr;
    auto track = factory->engine->factory().CreateAudioTrack(id, source->source.get());
    return track ? HandOver(Make<XRTC_AudioTrackOpaque>(std::move(track))) : nullptr;
}

XRTC_VideoTrackSourceOpaque* XRTC_VideoTrackSource_Create(void) {
    auto program = rtc::make_ref_counted<vopa::platform::xrtc::ProgramVideoSource>();
    auto source = Make<XRTC_VideoTrackSourceOpaque>(program);
    // Kept besides the general source so that DeliverFrame can reach it. GetSource sets no such
    // pointer, and DeliverFrame refuses a source without one.
    source->program = std::move(program);
    return HandOver(std::move(source));
}

XRTC_ErrorOpaque* XRTC_VideoTrackSource_DeliverFrame(XRTC_VideoTrackSourceOpaque* source,
                                                     const XRTC_VideoFrame* frame) {
    if (!source || !frame) return Fail("no source or frame");
    if (!source->program) return Fail("the source is not the program's");
    absl::optional<webrtc::VideoFrame> delivered = vopa::platform::xrtc::FrameOf(*frame);
    if (!delivered) return Fail("frame without a buffer");
    source->program->Deliver(*delivered);
    return nullptr;
}

XRTC_AudioSourceOpaque* XRTC_AudioSource_Create(void) { return HandOver(Make<XRTC_AudioSourceOpaque>()); }

XRTC_ErrorOpaque* XRTC_AudioSource_SendData(XRTC_AudioSourceOpaque* source, const XRTC_AudioData* data) {
    if (!source || !data || !data->samples) return Fail("no source or samples");
    // Checked before Send because the sinks get these numbers as they are: only 16-bit samples, 1
    // to 8 channels, a positive rate and at least one frame pass.
    if (data->bits_per_sample != 16 || data->channels < 1 || data->channels > 8 || data->sample_rate <= 0 ||
        data->frames == 0) {
        return Fail("unsupported audio format");
    }
    source->source->Send(*data);
    return nullptr;
}

}
