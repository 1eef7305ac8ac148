/*
 * Wraps the library's video and audio tracks, its audio source and its audio device module as
 * owning handles. Tracks convert to the general MediaStreamTrack, and a video track also leads to
 * its source. Those calls return a reference that the new wrapper takes over, and on an empty
 * wrapper they return an empty one without entering the library.
 */
#pragma once

#include "peer/xrtc/media_stream_track.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/video_track_source.h"

namespace xrtc {

// The video side of a track.
class VideoTrack : public Object<XRTC_VideoTrackOpaque> {
public:
    VideoTrack() = default;
    VideoTrack(XRTC_VideoTrackOpaque* handle, bool addRef) : Object(handle, addRef) {}
    // Empty for an audio track; the track keeps the reference.
    static VideoTrack From_MediaStreamTrack(const MediaStreamTrack& track) {
        return track ? VideoTrack(XRTC_VideoTrack_From_MediaStreamTrack(track.get()), true) : VideoTrack();
    }

    // Passes false where From_MediaStreamTrack passes true: in this direction the returned
    // reference becomes the wrapper's own.
    MediaStreamTrack To_MediaStreamTrack() const {
        return get() ? MediaStreamTrack(XRTC_VideoTrack_To_MediaStreamTrack(get()), false) : MediaStreamTrack();
    }
    VideoTrackSource GetSource() const {
        return get() ? VideoTrackSource(XRTC_VideoTrack_GetSource(get()), false) : VideoTrackSource();
    }
};

class AudioTrack : public Object<XRTC_AudioTrackOpaque> {
public:
    AudioTrack() = default;
    AudioTrack(XRTC_AudioTrackOpaque* handle, bool addRef) : Object(handle, addRef) {}

    MediaStreamTrack To_MediaStreamTrack() const {
        return get() ? MediaStreamTrack(XRTC_AudioTrack_To_MediaStreamTrack(get()), false) : MediaStreamTrack();
    }
};

// A source of local audio the program feeds.
class AudioSource : public Object<XRTC_AudioSourceOpaque> {
public:
    static AudioSource Create() { return AudioSource(XRTC_AudioSource_Create(), false); }
    AudioSource() = default;
    AudioSource(XRTC_AudioSourceOpaque* handle, bool addRef) : Object(handle, addRef) {}

    // The record is passed by address and stays the caller's; an empty source skips the call and
    // returns a default Error.
    Error SendData(const XRTC_AudioData& data) {
        return get() ? Error(XRTC_AudioSource_SendData(get(), &data), false) : Error();
    }
};

// The audio device that the program pulls for the playout mix.
class VopaAudioDeviceModule : public Object<XRTC_VopaAudioDeviceModuleOpaque> {
public:
    static VopaAudioDeviceModule Create() { return VopaAudioDeviceModule(XRTC_VopaAudioDeviceModule_Create(), false); }
    VopaAudioDeviceModule() = default;
    VopaAudioDeviceModule(XRTC_VopaAudioDeviceModuleOpaque* handle, bool addRef) : Object(handle, addRef) {}
};

}  // namespace xrtc
