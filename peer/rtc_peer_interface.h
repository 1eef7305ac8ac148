#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "api/video/video_codec_type.h"
#include "base/signals/signal.h"
#include "base/time/time_val.h"
#include "media/bitmap_buffer.h"
#include "media/video_codec.h"
#include "peer/rtc_ice_candidate.h"
#include "peer/webrtc_stat.h"
#include "proto/connect/peer_connection.pb.h"

class ConnectStreamInterface;

namespace webrtc {
class VideoDecoder;
class VideoEncoder;
class VideoEncoderFactory;
}  // namespace webrtc

namespace xrtc {
class PeerConnectionStats;
}  // namespace xrtc

namespace vopa {

struct RDClientAudioStreamPuller;
class ThreadRunner;
class VideoDecoderFactoryInterface;
class VideoSource;

// One peer connection as the rest of the client sees it, whichever back-end
// serves it. Operations are called, and signals other than the video events
// emitted, on the connection's worker thread (GetThreadRunner).
class RtcPeerInterface {
public:
    enum PeerSignalType : int32_t {
        kPeerSignalOffer = 0,
        kPeerSignalAnswer = 1,  // any session description that is not an offer
        kPeerSignalIceCandidate = 2,
        kPeerSignalClose = 3,
    };

    enum MediaTrackType : int32_t {
        kMediaTrackAudio = 0,
        kMediaTrackVideo = 1,
    };

    enum State : int32_t {
        kStateNew = 0,
        kStateConnecting = 1,
        kStateConnected = 2,
        kStateDisconnected = 3,
        kStateFailed = 4,
        kStateClosed = 5,
    };

    using CloseReason = connect::PeerConnectionCloseMesg_CloseReason;
    using FrameSignal = signals::signal<void(BitmapBuffer)>;

    // Encoder events, raised on the thread that runs the encoder. Receivers of
    // the last three may fill in the codec to switch to.
    struct VideoEventSignals {
        signals::signal<void(const std::string& streamId, VideoCodec codec)> CurrentEncoder;
        signals::signal<void(const std::string& streamId, int64_t bitrate, std::optional<VideoCodec>& choice)>
            AvailableBitrate;
        signals::signal<void(const std::string& streamId, int32_t width, int32_t height,
                             std::optional<VideoCodec>& choice)>
            ResolutionChange;
        signals::signal<void(const std::string& streamId, std::optional<VideoCodec>& choice)> EncoderBroken;
    };

    RtcPeerInterface() = default;
    RtcPeerInterface(const RtcPeerInterface&) = delete;
    RtcPeerInterface& operator=(const RtcPeerInterface&) = delete;
    virtual ~RtcPeerInterface();

    // Handles one signal received from the peer.
    virtual void ProcessPeerMessage(const std::string& peerId, const std::string& data) = 0;
    // Empty when no channel was made.
    virtual rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStreamWithConfig(
        const std::string& label, const webrtc::DataChannelInit& config) = 0;
    // A reliable, ordered channel; empty when none was made.
    virtual rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStream(const std::string& label) = 0;
    virtual bool OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) = 0;
    virtual void SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>& output,
                                const TimeVal& silenceTimeout) = 0;
    // Empty until known.
    virtual const std::string& GetPeerId() = 0;
    virtual const std::string& GetConnectionId() = 0;
    // Empty for a connection made from an incoming offer.
    virtual const std::string& GetAuthCode() = 0;
    // Stores the peer id and starts negotiating as the calling side.
    virtual void ConnectToPeer(const std::string& peerId) = 0;
    // Not owned.
    virtual ThreadRunner* GetThreadRunner() = 0;
    virtual int32_t GetState() = 0;
    // Tells the peer when it is known.
    virtual void Close(CloseReason reason) = 0;
    // False when no local video source has that id.
    virtual bool SuspendLocalVideo(const std::string& videoId, bool suspend) = 0;
    // From ConnectToPeer to connected; 25 s until set.
    virtual void SetConnectTimeout(const TimeVal& timeout) = 0;
    // After the first remote description; 60000 until set.
    virtual void SetConnectedTimeout(int32_t milliseconds) = 0;
    // Tolerated in the disconnected state; 30000 until set.
    virtual void SetDisconnectedTimeout(int32_t milliseconds) = 0;
    // 64000 until set.
    virtual void SetAudioBitrate(int32_t bitsPerSecond) = 0;
    // An absent value leaves that limit as it is.
    virtual void SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                             std::optional<int32_t> maximum) = 0;
    // Answered through StatsReports by back-ends that report on request only.
    virtual void RequestStats() = 0;
    // Adds local media; either source may be absent. True when all given was added.
    virtual bool AddStreams(const std::string& streamLabel, const std::string& videoId,
                            std::unique_ptr<VideoSource> videoSource, const std::string& audioId,
                            const rtc::scoped_refptr<webrtc::AudioTrackInterface>& audioTrack,
                            bool startSuspended) = 0;
    // Whether SetSendingVideoCodec and SetAudioCodec can change anything.
    virtual bool HasRtcV2Features() { return false; }
    virtual bool SetSendingVideoCodec(const std::string& streamId, int32_t codec);
    // Codec 1, 2 or 3: Opus stereo, 5.1 or 7.1.
    virtual bool SetAudioCodec(const std::string& streamId, int32_t codec);
    virtual int32_t GetBackendType() { return 2; }
    virtual webrtc::VideoEncoderFactory* GetVideoEncoderFactory() { return nullptr; }
    virtual VideoDecoderFactoryInterface* GetVideoDecoderFactory() { return nullptr; }
    // The frame signal of that remote video track, or null.
    virtual FrameSignal* FindMediaTrack(const std::string& streamLabel, const std::string& trackId) = 0;

    // The peer opened a data channel.
    signals::signal<void(rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string& label)> IncomingStream;
    signals::signal<void(MediaTrackType type, const std::string& trackId)> TrackAdded;
    // A signal for the peer that no DirectSend receiver took: one
    // length-delimited PeerConnectionMesg.
    signals::signal<void(PeerSignalType type, const std::string& peerId, const std::string& data)> PeerSignal;
    // Offered before every PeerSignal; a receiver that sends the data itself
    // sets handled.
    signals::signal<void(const std::string& data, bool& handled)> DirectSend;
    signals::signal<void(CloseReason reason)> Closed;
    signals::signal<void(webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder)>
        VideoEncoderRequested;
    signals::signal<void(webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoDecoder>& decoder)>
        VideoDecoderRequested;
    // A local (remote false) or remote candidate; clearing allow refuses it.
    signals::signal<void(const RtcIceCandidate& candidate, bool remote, bool& allow)> CandidatePolicy;
    signals::signal<void(const std::vector<WebrtcStat>& reports)> StatsReports;
    signals::signal<void(const xrtc::PeerConnectionStats& stats)> StatsReady;
    VideoEventSignals VideoEvents;
};

}  // namespace vopa
