#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "api/video/video_codec_type.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "media/video_codec.h"
#include "peer/video_decoder_factory_interface.h"
#include "proto/rtc/session.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/desktop_interface.h"
#include "session/control/sas_input_injector.h"

namespace webrtc {
class VideoDecoder;
class VideoEncoder;
}  // namespace webrtc

namespace vopa {

class LogComponent;
class RtcControl;
class RtcPeerInterface;

// What a session does with the media of its peer connection: the bitrates,
// who decides on suspending local video, the answers to codec requests, the
// VP8 codecs the linked WebRTC asks for and, on the side that shares its
// desktop, serving the peer's request for the desktop streams.
// Runs on the session's runner, like the session.
class RtcSessionMedia : public sigslot::has_slots<sigslot::single_threaded> {
public:
    static constexpr int32_t kStartBitrate = 500000;
    static constexpr int32_t kMinBitrate = 300000;
    static constexpr int32_t kMaxBitrate = 20000000;
    static constexpr int32_t kDefaultEncoderThreads = 16;

    // Build a VP8 codec with its control extension attached to `control`.
    // The codecs live in the media layer above this one, hence the makers.
    using EncoderMaker = std::function<std::unique_ptr<webrtc::VideoEncoder>(
        const std::shared_ptr<LogComponent>& log, const std::shared_ptr<RtcControl>& control, int32_t maxThreads)>;
    // A thread limit, when given, also turns on serialised decoding.
    using DecoderMaker = std::function<std::unique_ptr<webrtc::VideoDecoder>(
        const std::shared_ptr<LogComponent>& log, const std::shared_ptr<RtcControl>& control,
        const std::shared_ptr<BitmapStorageFactory>& storageFactory, std::optional<int32_t> threadLimit)>;

    RtcSessionMedia(std::shared_ptr<LogComponent> log, std::shared_ptr<RtcControl> control);
    ~RtcSessionMedia() override;
    RtcSessionMedia(const RtcSessionMedia&) = delete;
    RtcSessionMedia& operator=(const RtcSessionMedia&) = delete;

    // Subscribes to the control and the peer, then sets the bitrates.
    void Start(std::shared_ptr<RtcPeerInterface> peer);

    void SetEncoderMaker(EncoderMaker maker) { encoderMaker_ = std::move(maker); }
    void SetDecoderMaker(DecoderMaker maker) { decoderMaker_ = std::move(maker); }
    void SetEncoderThreadLimit(int32_t limit) { encoderThreadLimit_ = limit; }
    void SetDecoderThreadLimit(int32_t limit) { decoderThreadLimit_ = limit; }
    void SetStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) { storageFactory_ = std::move(factory); }
    // What the decoder factory of the closed-library back-end is given.
    VideoDecoderFactoryInterface::SessionSettings decoderFactorySettings() const;

    const std::set<std::string>& suspendedStreams() const { return suspendedStreams_; }

    // Whoever can share the desktop stores its interface through the reference.
    signals::signal<void(std::shared_ptr<DesktopInterface>&)> OnRequestDesktopInterface;

private:
    void OnMediaControl(RtcControl*, rtcproto::MediaControlMesg& request);
    void OnLocalMediaControl(const rtcproto::MediaControlMesg& request);
    void OnConnectionControl(const rtcproto::ConnectionControl& request);
    void OnVideoEncoderRequest(const rtcproto::VideoStreamEncoderControl& request);
    void SetSendingAudioCodec(const rtcproto::AudioStreamEncoderControl& request);
    void CreateVideoEncoderControl(webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder);
    void CreateVideoDecoderControl(std::unique_ptr<webrtc::VideoDecoder>& decoder);
    void OnEncoderBroken(const std::string& track, std::optional<VideoCodec>& replacement);
    void OnEncoderSelected(const std::string& track, VideoCodec codec);
    void OnAddDesktopMediaStream(RtcControl*, rtcproto::AddDesktopMediaStream& request);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RtcControl> control_;
    std::shared_ptr<RtcPeerInterface> peer_;
    // 0: not set (nothing here sets the encoder's).
    int32_t encoderThreadLimit_ = 0;
    int32_t decoderThreadLimit_ = 0;
    SasInputInjector sasInjector_;
    std::shared_ptr<DesktopInterface> desktopInterface_;
    std::unique_ptr<RtcControlExtension> captureExtension_;
    std::unique_ptr<RtcControlExtension> clipboardExtension_;
    std::set<std::string> suspendedStreams_;
    std::shared_ptr<BitmapStorageFactory> storageFactory_;
    // Nothing in this client lets the desktop's sound be captured.
    const bool audioCaptureAllowed_ = false;
    EncoderMaker encoderMaker_;
    DecoderMaker decoderMaker_;
    SignalConnections connections_{"rtc_sess_media", nullptr};
};

}  // namespace vopa
