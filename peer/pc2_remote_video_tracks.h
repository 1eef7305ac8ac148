#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peer/rtc_peer_interface.h"
#include "peer/xrtc/tracks.h"
#include "peer/xrtc/video_sink.h"

namespace vopa {

class LogComponent;

// The remote video tracks of a connection: each one's decoded frames, as the
// pictures the client's own decoder attached, on the track's frame signal.
// Frames arrive on the library's video thread; the rest belongs to the
// connection's thread.
class Pc2RemoteVideoTracks {
public:
    explicit Pc2RemoteVideoTracks(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

    // Attaches a sink to the track's source.
    void Add(const std::string& trackId, const xrtc::VideoTrack& track);
    // The frame signal of the first track with that id, or null.
    RtcPeerInterface::FrameSignal* Find(const std::string& trackId);
    // The sinks end before their signals go.
    void Clear() { records_.clear(); }

private:
    struct Record {
        RtcPeerInterface::FrameSignal frames;
        std::string trackId;
        xrtc::VideoSink sink = xrtc::VideoSink::Create();
    };

    void OnVideoFrame(Record& record, const XRTC_VideoFrame* frame);

    const std::shared_ptr<LogComponent> log_;
    std::vector<std::unique_ptr<Record>> records_;
};

}  // namespace vopa
