#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::testing {

// Feeds a program video source with solid test frames at 30 frames a
// second, in real time, until it goes.
class XrtcVideoPump {
public:
    XrtcVideoPump(XRTC_VideoTrackSourceOpaque* source, int32_t width, int32_t height, uint8_t luma);
    ~XrtcVideoPump();
    int64_t delivered() const { return delivered_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> delivered_{0};
    std::thread thread_;
};

// Feeds a program audio source with a sine tone in 10 ms pieces of 48 kHz
// mono, in real time, until it goes.
class XrtcTonePump {
public:
    XrtcTonePump(XRTC_AudioSourceOpaque* source, double frequency);
    ~XrtcTonePump();

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Frames arriving at a video sink attached to a track's source; the frames
// must carry test frames (see xrtc_vp8.h).
class XrtcVideoCollector {
public:
    XrtcVideoCollector(XRTC_MediaStreamTrackOpaque* track, XrtcEvents& events);
    ~XrtcVideoCollector();
    bool WaitForFrames(int64_t count);
    int64_t frames();
    int64_t foreignFrames();
    double lastLuma();

private:
    static void OnFrame(void* context, const XRTC_VideoFrame* frame);

    XrtcEvents& events_;
    XrtcHandle<XRTC_VideoSinkOpaque> sink_;
    // Guarded by the events' lock.
    int64_t frames_ = 0;
    int64_t foreign_ = 0;
    double lastLuma_ = 0;
};

// Pulls `duration` of playout audio in 10 ms chunks at the pace a sound card
// would; empty when a pull fails.
std::vector<int16_t> PullPlayout(XRTC_VopaAudioDeviceModuleOpaque* module, int32_t rate, int32_t channels,
                                 std::chrono::milliseconds duration);

// The frequency of a tone in one channel of interleaved samples, from its
// rising zero crossings, and its root mean square level.
double ToneFrequency(const std::vector<int16_t>& samples, int32_t channels, int32_t channel, int32_t rate);
double RootMeanSquare(const std::vector<int16_t>& samples);

// The kind ("audio", "video") of a track, and its id.
std::string TrackKind(XRTC_MediaStreamTrackOpaque* track);
std::string TrackId(XRTC_MediaStreamTrackOpaque* track);

}  // namespace vopa::platform::testing
