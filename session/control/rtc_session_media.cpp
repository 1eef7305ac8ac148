/*
 * Carries out the media side of the control channel on the peer connection. Start subscribes to
 * the control's requests and to the peer connection's calls for codecs; the handlers then suspend
 * tracks, set bitrates and the audio codec, hand out encoders and decoders, and add the desktop's
 * streams. Handlers use peer_ without a check, so it has to be set before the first connection.
 * Answers to the peer connection go back through reference arguments, where an untouched one means
 * that nothing was supplied.
 */
#include "session/control/rtc_session_media.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "base/logging/log.h"
#include "peer/rtc_peer_interface.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

constexpr char kDesktopStreamId[] = "desktop";
constexpr char kDesktopVideoTrack[] = "desktopvideo";
constexpr char kDesktopAudioTrack[] = "desktopaudio";
// Goes to the peer as the error text and serves as the reason for the disconnect.
constexpr char kNoDesktopInterface[] = "Failed to create desktop interface";

// Zero and negative numbers are refused along with those above 3.
bool IsKnownAudioCodec(int32_t codec) { return codec >= 1 && codec <= 3; }

// The codec as the peer sent it: the closed enum keeps a number it does not
// know among the unknown fields, and would read as the default instead.
int32_t RequestedAudioCodec(const rtcproto::AudioStreamEncoderControl& request) {
    using google::protobuf::internal::WireFormatLite;
    // Field 2 with wire type varint gives the tag 2 * 8 + 0 = 16.
    constexpr uint32_t kCodecTag = WireFormatLite::MakeTag(2, WireFormatLite::WIRETYPE_VARINT);
    // Stands unless the unknown fields hold a number for the same field. Bytes 16, 7 there make
    // the result 7, which the caller then refuses, where codec() alone would have given the
    // default.
    int32_t codec = request.codec();
    const std::string& unknown = request.unknown_fields();
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(unknown.data()),
                                                 static_cast<int>(unknown.size()));
    // ReadTag returns 0 at the end of the data and on a malformed tag, so both end the loop.
    while (const uint32_t tag = input.ReadTag()) {
        uint32_t value = 0;
        // A negative number arrives as a ten-byte varint; ReadVarint32 keeps its low 32 bits and
        // the cast restores the sign, so -1 reads as -1.
        if (tag == kCodecTag && input.ReadVarint32(&value)) {
            codec = static_cast<int32_t>(value);
        } else if (tag == kCodecTag || !WireFormatLite::SkipField(&input, tag)) {
            break;
        }
    }
    return codec;
}

}  // namespace

RtcSessionMedia::RtcSessionMedia(std::shared_ptr<LogComponent> log, std::shared_ptr<RtcControl> control)
    : log_(std::move(log)), control_(std::move(control)) {}

RtcSessionMedia::~RtcSessionMedia() = default;

// RtcSession::Start calls this on the peer connection's thread, which the same-thread connections
// below rely on.
void RtcSessionMedia::Start(std::shared_ptr<RtcPeerInterface> peer) {
    peer_ = std::move(peer);
    connections_.SetRunner(peer_->GetThreadRunner());
    control_->SignalMediaControl.connect(this, &RtcSessionMedia::OnMediaControl);
    control_->SignalAddDesktopMediaStream.connect(this, &RtcSessionMedia::OnAddDesktopMediaStream);
    connections_.ConnectSameThread(control_->OnLocalMediaControl,
                                   [this](const rtcproto::MediaControlMesg& m) { OnLocalMediaControl(m); });
    connections_.ConnectSameThread(control_->OnConnectionControl,
                                   [this](const rtcproto::ConnectionControl& m) { OnConnectionControl(m); });
    connections_.ConnectSameThread(control_->OnVideoStreamEncoderControl,
                                   [this](const rtcproto::VideoStreamEncoderControl& m) { OnVideoEncoderRequest(m); });
    connections_.ConnectSameThread(control_->OnAudioStreamEncoderControl,
                                   [this](const rtcproto::AudioStreamEncoderControl& m) { SetSendingAudioCodec(m); });
    connections_.ConnectSameThread(peer_->VideoEncoderRequested,
                                   [this](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder) {
                                       CreateVideoEncoderControl(type, encoder);
                                   });
    connections_.ConnectSameThread(
        peer_->VideoDecoderRequested,
        [this](webrtc::VideoCodecType, std::unique_ptr<webrtc::VideoDecoder>& decoder) {
            CreateVideoDecoderControl(decoder);
        });
    connections_.ConnectSameThread(peer_->VideoEvents.EncoderBroken,
                                   [this](const std::string& track, std::optional<VideoCodec>& replacement) {
                                       OnEncoderBroken(track, replacement);
                                   });
    connections_.ConnectSameThread(
        peer_->VideoEvents.CurrentEncoder,
        [this](const std::string& track, VideoCodec codec) { OnEncoderSelected(track, codec); });
    // Sets all three bitrates once; afterwards OnConnectionControl changes the maximum alone.
    peer_->SetBitrates(kStartBitrate, kMinBitrate, kMaxBitrate);
    // The closed-library back-end decodes through a factory of ours, which
    // takes the session's thread limit and storages and, when its decoders
    // report to the control, the control.
    if (VideoDecoderFactoryInterface* decoderFactory = peer_->GetVideoDecoderFactory()) {
        decoderFactory->ApplySessionSettings(decoderFactorySettings());
        // Not every factory takes the control, so the cast may give null, and then nothing more is
        // done.
        if (auto* extension = dynamic_cast<RtcControlExtension*>(decoderFactory)) extension->SetControl(control_);
    }
}

VideoDecoderFactoryInterface::SessionSettings RtcSessionMedia::decoderFactorySettings() const {
    // The thread limit is passed as it is, even when 0, whereas CreateVideoDecoderControl turns 0
    // into no value.
    return {decoderThreadLimit_, true, storageFactory_};
}

// A request lacking the track or the suspend flag is ignored, since an unset flag would read as a
// wish to resume.
void RtcSessionMedia::OnMediaControl(RtcControl*, rtcproto::MediaControlMesg& request) {
    if (!request.has_track_id() || !request.has_suspend()) return;
    VOPA_LOG_DEBUG(log_, "Peer media control: id:{} suspend:{}", request.track_id(), request.suspend());
    // A local suspension outranks the peer: while the id is in the set, neither suspend nor resume
    // from the peer gets through.
    if (suspendedStreams_.contains(request.track_id())) {
        VOPA_LOG_DEBUG(log_, "Stream is suspended by a local component - ignoring client request for media control: {}",
                       request.track_id());
        return;
    }
    peer_->SuspendLocalVideo(request.track_id(), request.suspend());
}

void RtcSessionMedia::OnLocalMediaControl(const rtcproto::MediaControlMesg& request) {
    if (!request.has_track_id() || !request.has_suspend()) return;
    const std::string& id = request.track_id();
    const bool suspend = request.suspend();
    VOPA_LOG_DEBUG(log_, "Local Media Control: id:{}, suspend:{}", id, suspend);
    // Suspending a track already in the set, or resuming one that is not, changes nothing and
    // stops here.
    if (suspend == suspendedStreams_.contains(id)) return;
    // The set is changed after the peer connection agreed. Were a failed suspension recorded, the
    // peer's requests for that track would be ignored although it still runs.
    if (!peer_->SuspendLocalVideo(id, suspend)) return;
    if (suspend) {
        suspendedStreams_.insert(id);
    } else {
        suspendedStreams_.erase(id);
    }
}

void RtcSessionMedia::OnConnectionControl(const rtcproto::ConnectionControl& request) {
    if (!request.has_max_target_bitrate_bps()) return;
    // 0 asks for our default; a value past the peer connection's limit type is held at its top.
    const uint32_t asked = request.max_target_bitrate_bps();
    constexpr uint32_t kLargest = std::numeric_limits<int32_t>::max();
    // Limited while still unsigned: 3,000,000,000 becomes 2,147,483,647, where a plain cast would
    // give -1,294,967,296. A request for 5,000,000 passes unchanged.
    const int32_t value = asked == 0 ? kMaxBitrate : static_cast<int32_t>(std::min(asked, kLargest));
    VOPA_LOG_INFO(log_, "Setting max target bitrate: {}", value);
    // Start and minimum are passed without a value, as the request concerns the maximum alone.
    peer_->SetBitrates(std::nullopt, std::nullopt, value);
}

void RtcSessionMedia::OnVideoEncoderRequest(const rtcproto::VideoStreamEncoderControl& request) {
    if (request.has_encoder_id()) VOPA_LOG_ERROR(log_, "Could not set video encoder");
}

void RtcSessionMedia::SetSendingAudioCodec(const rtcproto::AudioStreamEncoderControl& request) {
    const int32_t codec = RequestedAudioCodec(request);
    // Checked here so that an unknown number never reaches the peer connection; the codec in use
    // is left alone and the session goes on.
    if (!IsKnownAudioCodec(codec)) {
        VOPA_LOG_ERROR(log_, "Unknown audio codec: {}", codec);
        return;
    }
    if (!peer_->SetAudioCodec(request.track_id(), codec)) {
        VOPA_LOG_ERROR(log_, "Could not set sending audio codec for stream: {}", request.track_id());
    }
}

void RtcSessionMedia::CreateVideoEncoderControl(webrtc::VideoCodecType type,
                                                std::unique_ptr<webrtc::VideoEncoder>& encoder) {
    // A VP8 encoder handed out for another codec would send VP8 under that codec's name.
    if (type != webrtc::kVideoCodecVP8) {
        VOPA_LOG_ERROR(log_, "No video encoder for codec type {}", static_cast<int>(type));
        return;
    }
    // Without a maker the caller's encoder stays as it was.
    if (!encoderMaker_) return;
    // A limit of 0 means not configured and selects the default number of threads.
    encoder = encoderMaker_(log_, control_, encoderThreadLimit_ != 0 ? encoderThreadLimit_ : kDefaultEncoderThreads);
}

void RtcSessionMedia::CreateVideoDecoderControl(std::unique_ptr<webrtc::VideoDecoder>& decoder) {
    if (!decoderMaker_) return;
    // 0 again means not configured, but here the maker is told so by an empty optional and no
    // default is filled in.
    const std::optional<int32_t> threadLimit =
        decoderThreadLimit_ != 0 ? std::optional<int32_t>(decoderThreadLimit_) : std::nullopt;
    decoder = decoderMaker_(log_, control_, storageFactory_, threadLimit);
}

void RtcSessionMedia::OnEncoderBroken(const std::string& track, std::optional<VideoCodec>& replacement) {
    VOPA_LOG_INFO(log_, "Encoder broken for track: {}", track);
    // The same replacement is named for whichever track failed; the signal's sender reads it from
    // the reference.
    replacement = kVideoCodecAV1;
}

void RtcSessionMedia::OnEncoderSelected(const std::string& track, VideoCodec codec) {
    VOPA_LOG_INFO(log_, "Using encoder for track: {}, encoder: {}", track, CodecName(codec));
}

// Builds the desktop side on the peer's first request: obtains the interface, gives its extensions
// the control, adds the streams and ends with the audio output. While authentication is pending
// RtcSession holds this request back, so the access mask is already filled when it is read below.
void RtcSessionMedia::OnAddDesktopMediaStream(RtcControl*, rtcproto::AddDesktopMediaStream& request) {
    VOPA_LOG_DEBUG(log_, "OnAddDesktopMediaStream");
    // One desktop per session: a repeated request is ignored and does not add the streams again.
    if (desktopInterface_) return;
    // Listeners fill the pointer through the reference; if it is still null afterwards, the
    // session is ended with an error.
    OnRequestDesktopInterface(desktopInterface_);
    if (!desktopInterface_) {
        VOPA_LOG_ERROR(log_, "Failed to create desktop interface");
        rtcproto::ErrorMesg error;
        error.set_code(rtcproto::ErrorMesg::CODE_DESKTOP_INTERFACE_FAILED);
        error.set_text(kNoDesktopInterface);
        control_->ForceDisconnect(error, error.text());
        return;
    }
    captureExtension_ = desktopInterface_->CreateCaptureExtension();
    if (captureExtension_) captureExtension_->SetControl(control_);
    sasInjector_.SetControl(control_);
    DesktopInterface::Video video = desktopInterface_->GetVideoSource();
    rtc::scoped_refptr<webrtc::AudioTrackInterface> audio;
    // Audio needs both the peer's wish and the local permission. Otherwise the track stays null
    // and the streams are added without sound.
    if (request.audio() && audioCaptureAllowed_) audio = desktopInterface_->GetAudioSource();
    // Done before AddStreams takes over the source, so the extension has its control by the time
    // the source is in use.
    if (video.extension) video.extension->SetControl(control_);
    peer_->AddStreams(kDesktopStreamId, kDesktopVideoTrack, std::move(video.source), kDesktopAudioTrack, audio,
                      request.flag_1());
    // Read once, at the time of the request: a clipboard right granted later does not create the
    // extension here, because a repeated request returns early.
    if (control_->accessMask().Grants(AccessMask::kClipboard)) {
        clipboardExtension_ = desktopInterface_->CreateClipboardExtension();
        if (clipboardExtension_) clipboardExtension_->SetControl(control_);
    }
    peer_->SetAudioOutput(desktopInterface_->GetAudioOutput(), TimeVal());
}

}  // namespace vopa
