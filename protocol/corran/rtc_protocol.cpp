/*
 * Runs the viewer's side of a remote desktop session over a peer connection. TransportReady builds
 * the session, connects the control's signals and starts it; Consume then feeds received bytes to
 * the session's stream. The host's peer info leads to authentication and the desktop stream
 * request, and the first display configuration after that request applies the wishes stored
 * earlier. Many setters post a task that records a wish and sends a ControlPeer through Send,
 * while the list getters return copies made under displayMutex_ or streamInfoMutex_.
 */
#include "protocol/corran/rtc_protocol.h"

#include <event2/buffer.h>

#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "media/audio/audio_stream.h"
#include "media/bitmap_storage.h"
#include "peer/rtc_peer_interface.h"
#include "protocol/corran/corran_labels.h"
#include "protocol/corran/display_messages.h"
#include "protocol/corran/host_peer_info.h"
#include "protocol/corran/media_streams.h"
#include "protocol/corran/session_decoding.h"
#include "protocol/rd_client_callbacks_interface.h"
#include "session/control/access_mask.h"
#include "session/control/rtc_control.h"
#include "session/control/rtc_session.h"
#include "session/control/stats/rtc_stats_collector.h"
#include "transport/transport_base.h"

namespace vopa {

namespace {

constexpr uint32_t kRtcv2BackEnd = 8;
constexpr int32_t kRtcv2AudioChannels = 8;
constexpr int32_t kStereo = 2;
constexpr size_t kModesToAppleHosts = 60;
constexpr size_t kModesToOtherHosts = 96;
constexpr uint32_t kMacOsKind = 2;

}  // namespace

// Nothing is connected yet: peer_ and session_ come with TransportReady. The send function given
// to pointers_ captures this and goes through Send, which returns false as long as there is no
// session. The clock is passed in and read by EvaluateFrameRate.
RTCProtocol::RTCProtocol(const std::shared_ptr<LogComponent>& parentLog, std::function<TimeVal()> clock)
    : log_(parentLog->CreateChild("rtc_proto")),
      logKey_(parentLog->CreateChild("rtc_proto_key")),
      logClip_(parentLog->CreateChild("rtc_proto_clip")),
      logMultiPartner_(parentLog->CreateChild("rtc_proto_multipartner")),
      logPointer_(parentLog->CreateChild("rtc_proto_pointer")),
      logVirtualDisplays_(parentLog->CreateChild("rtc_proto_vdisp")),
      keyEncoder_(logKey_),
      mouseEncoder_(log_),
      pointers_(*this, [this](const rtcproto::ControlPeer& message) { Send(message); }, log_, logPointer_),
      multiPartner_(logMultiPartner_),
      statsOutput_(parentLog, &RtcStatsCollector::Instance()),
      statsVisualizer_(parentLog),
      audioPuller_(std::make_shared<RDClientAudioStreamPuller>()),
      serverInfo_(corran::InitialServerInfo()),
      frameRate_(log_),
      clock_(std::move(clock)) {}

RTCProtocol::~RTCProtocol() {
    // Nothing of ours may run once the members start to go.
    tasks_.DisconnectAll(true);
    messageConnections_.DisconnectAll(true);
    audioConnections_.DisconnectAll(true);
    frameConnections_.DisconnectAll(true);
    // The session is created only after peer_ is set, so without a peer there is no control to
    // detach and no session to release.
    if (!peer_) return;
    disconnect_all();
    // Both statistics outputs let go of the control before the peer and the session are released.
    statsOutput_.SetControl(nullptr);
    statsVisualizer_.SetControl(nullptr);
    // Fetched while peer_ is still set, because the next line clears it and the session's release
    // needs the runner.
    ThreadRunner* peerThread = peer_->GetThreadRunner();
    peer_.reset();
    // The control session belongs to the peer's thread; it is released there.
    peerThread->RunAsync([session = std::move(session_)]() mutable { session.reset(); });
}

// The runner goes to all four connection tokens as well as to pumpRunner_. Several setters test
// pumpRunner_: while it is null they store their value directly, and afterwards they post a task,
// so configuration made before the pump exists is kept for later.
void RTCProtocol::SetPumpRunner(ThreadRunner* runner) {
    pumpRunner_ = runner;
    for (auto* token : {&frameConnections_, &audioConnections_, &messageConnections_, &tasks_})
        token->SetRunner(runner);
}

// Builds the session on the transport's peer connection and returns 0, or returns -1 with nothing
// changed when the transport has no peer connection or the peer has no thread runner. The storage
// factory must have been set by then, since it is handed to the decoding here.
int RTCProtocol::TransportReady(TransportBase* transport) {
    std::shared_ptr<RtcPeerInterface> peer = transport->GetPeerConnection();
    if (!peer || !peer->GetThreadRunner()) {
        VOPA_LOG_ERROR(log_, "Transport is ready but has no peer connection to run the session on");
        return -1;
    }
    peer_ = std::move(peer);
    VOPA_LOG_INFO(log_, "Transport is ready");

    session_ = std::make_shared<RtcSession>(log_, peer_->GetThreadRunner());
    corran::SetUpDecoding(session_->media(), storageFactory_);
    // The handlers are connected before Start, so a message that arrives as soon as the session
    // runs already finds them.
    ConnectControl();
    session_->Start(peer_);
    // A bitrate of zero or less means no wish, and the peer keeps its own setting.
    if (settings.audioBitrate > 0) peer_->SetAudioBitrate(settings.audioBitrate);

    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    // Only the output buffer is kept; received bytes come in as an argument of each Consume call.
    transport->GetBuffers(&input, &output);
    outputBuffer_ = output;
    output_.SetBuffer(output);
    session_->stream().SetOutputStream(&output_);

    messageConnections_.ConnectSameThread(
        peer_->TrackAdded, [this](RtcPeerInterface::MediaTrackType, const std::string&) { OnTrackAdded(); });
    statsOutput_.SetConnectionId(peer_->GetConnectionId());
    statsOutput_.SetControl(session_->control());
    statsVisualizer_.SetControl(session_->control());
    peer_->SetAudioOutput(audioPuller_, settings.audioSilenceTimeout);

    // When the peer gives no decoder list, localDecoders_ stays as it was.
    if (std::optional<std::vector<LocalVideoDecoder>> decoders = corran::LocalDecoders(*peer_)) {
        std::lock_guard lock(streamInfoMutex_);
        localDecoders_ = std::move(*decoders);
    }
    // From here on SetPixelFormat and SetVideoEncoder send their messages; before this they only
    // store the wish.
    controlReady_ = true;
    // Sends a bitrate asked for before the transport was ready. If the control cannot send yet,
    // OnControlReady leads to the same call again.
    SendBitrateIfChanged();
    return 0;
}

// Two kinds of connection are made here and the destructor ends each in its own way:
// disconnect_all for the Signal members connected to a method, messageConnections_ for the
// handlers given as lambdas. A new handler must use one of them, or it could run after this object
// is gone.
void RTCProtocol::ConnectControl() {
    RtcControl& control = *session_->control();
    // The host's errors and the control's own, such as a ping time-out.
    control.SignalError.connect(this, &RTCProtocol::OnErrorMesg);
    control.SignalForceDisconnect.connect(this, &RTCProtocol::OnErrorMesg);
    control.SignalAuth.connect(this, &RTCProtocol::OnAuthMesg);
    control.SignalServerClipboard.connect(this, &RTCProtocol::OnClipboardMesg);
    messageConnections_.ConnectSameThread(control.OnServerDisplayConfig,
                                          [this](const rtcproto::DisplayConfigMesg& m) { OnDisplayConfig(m); });
    messageConnections_.ConnectSameThread(control.OnPeerInfo,
                                          [this](const rtcproto::PeerInfoMesg& m) { OnPeerInfo(m); });
    messageConnections_.ConnectSameThread(
        control.OnMultiPartner, [this](const rtcproto::MultiPartner& m) { multiPartner_.OnMultiPartner(m); });
    messageConnections_.ConnectSameThread(
        control.OnPointerUpdate, [this](const rtcproto::PointerUpdateMesg& m) { pointers_.OnPointerUpdate(m); });
    messageConnections_.ConnectSameThread(control.OnSessionStatus,
                                          [this](const rtcproto::DesktopSessionStatusMesg& m) { OnSessionStatus(m); });
    messageConnections_.ConnectSameThread(
        control.OnAudioCaptureUpdate, [this](const rtcproto::AudioCaptureServerMesg& m) { OnAudioCaptureServer(m); });
    messageConnections_.ConnectSameThread(control.OnConnectionStats,
                                          [this](const StatsPeerConnectionJSONPtr& s) { OnMediaStatistics(s); });
    messageConnections_.ConnectSameThread(control.OnControlReady, [this] { SendBitrateIfChanged(); });
    // The lock pairs with lastDecodeTime(), through which EvaluateFrameRate reads this value.
    messageConnections_.ConnectSameThread(control.OnDecodeTime, [this](const TimeVal& decodeTime) {
        std::lock_guard lock(decodeTimeMutex_);
        lastDecodeTime_ = decodeTime;
    });
}

int RTCProtocol::Consume(evbuffer* input, evbuffer* output) {
    // Without a session the bytes are left in the input buffer and the call counts as a success.
    if (!session_) return 0;
    EvBufferByteStream received(input);
    // The peer's thread writes through the output too (the control's pings):
    // the buffer is set again only when the transport gave another one.
    if (output != outputBuffer_) {
        outputBuffer_ = output;
        output_.SetBuffer(output);
    }
    // A stream whose framing broke cannot be read on: the session ends.
    return session_->stream().Consume(received) ? 0 : -1;
}

void RTCProtocol::Disconnect(bool userInitiated) {
    VOPA_LOG_INFO(log_, "Disconnected: user initiated:{}", userInitiated);
    // The control loses its output stream before the buffer below is detached, so it does not
    // write into a stream without a buffer.
    if (session_) session_->control()->ResetOutputStream();
    // Forgetting the buffer makes a later Consume set it again, even if the transport passes the
    // same one.
    outputBuffer_ = nullptr;
    output_.SetBuffer(nullptr);
    if (audioSource_) audioSource_->OnConnectionEnded();
}

void RTCProtocol::SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) {
    // Read once, in TransportReady; a factory set after that does not reach the running session's
    // decoding.
    storageFactory_ = std::move(factory);
}

bool RTCProtocol::Send(const rtcproto::ControlPeer& message) {
    // Callers may send at any time: before the session exists the message is dropped and false
    // returned. Wishes that must survive this are stored by their setters and sent again later.
    if (!session_) return false;
    const std::shared_ptr<RtcControl> control = session_->control();
    return control->Send(message);
}

int32_t RTCProtocol::GetMaxAudioChannels() {
    // Stereo is also the answer while there is no peer yet, so the value can rise from 2 to 8 once
    // the transport is ready.
    return peer_ && peer_->GetBackendType() == kRtcv2BackEnd ? kRtcv2AudioChannels : kStereo;
}

std::optional<TimeVal> RTCProtocol::lastDecodeTime() const {
    std::lock_guard lock(decodeTimeMutex_);
    return lastDecodeTime_;
}

// The host's desktop video track

void RTCProtocol::OnTrackAdded() {
    // The signal's arguments are ignored and the host's video track is looked up by its labels, so
    // the arrival of some other track ends here as long as the video track is missing.
    RtcPeerInterface::FrameSignal* frames = peer_->FindMediaTrack(corran::kHostStreamId, corran::kHostVideoTrack);
    if (!frames) return;
    // Each track emission replaces the subscription, so every frame comes once.
    frameConnections_.DisconnectAll(true);
    frameConnections_.ConnectSameThread(*frames, [this](const BitmapBuffer& frame) { OnDesktopFrame(frame); });
    // The capture rate follows the decoding: one evaluation a burst.
    auto evaluate = frameConnections_.AsyncDebounced([this] { EvaluateFrameRate(); }, kFrameRateDelay);
    frameConnections_.ConnectSameThread(*frames, [evaluate](const BitmapBuffer&) { evaluate(); });
    // The track signal may come on a thread of the peer: the messages go in
    // order from the pump.
    Post([this] { SendAttachmentMessages(); });
}

void RTCProtocol::OnDesktopFrame(const BitmapBuffer& frame) {
    {
        // The lock covers only the format and is released before frameDecoded, so a listener can
        // call a getter that takes the same mutex. A frame without storage records format 0.
        // OnMediaStatistics later reads the value for the host's video track.
        std::lock_guard lock(streamInfoMutex_);
        currentPixelFormat_ = frame.storage() ? static_cast<int32_t>(frame.storage()->GetPixelFormat()) : 0;
    }
    frameDecoded(frame);
}

void RTCProtocol::SendAttachmentMessages() {
    bool hostListsEncoders = false;
    {
        // The list is only tested under the lock; sending happens outside it, so the mutex is not
        // held during a write to the control.
        std::lock_guard lock(streamInfoMutex_);
        hostListsEncoders = !hostEncoders_.empty();
    }
    if (hostListsEncoders) {
        rtcproto::ControlPeer message;
        message.mutable_desktop_client()->mutable_capture_display()->set_full_range_color(true);
        Send(message);
    }
    // A suppression asked for earlier is sent again for the newly added track, which would
    // otherwise start without it.
    if (updatesSuppressed_) {
        VOPA_LOG_DEBUG(log_, "Suppressing video stream because updates are suppressed");
        rtcproto::ControlPeer message;
        message.mutable_media_control()->set_track_id(corran::kHostVideoTrack);
        message.mutable_media_control()->set_suspend(true);
        Send(message);
    }
    // This sends nothing when the wished bitrate has already gone out.
    SendBitrateIfChanged();
}

void RTCProtocol::EvaluateFrameRate() {
    // A host that reports a protocol version below 1 is sent no frame rate.
    if (!session_ || peerInfo_.protocol_version() < 1) return;
    const std::optional<float> rate = frameRate_.Evaluate(clock_(), lastDecodeTime(), maxFps_.load());
    // No value means there is nothing to tell the host this time.
    if (!rate) return;
    rtcproto::ControlPeer message;
    message.mutable_desktop_client()->mutable_capture_display()->set_max_frame_rate(*rate);
    Send(message);
}

// Host messages

void RTCProtocol::OnPeerInfo(const rtcproto::PeerInfoMesg& info) {
    // Publishes what the peer info says about the host before authentication goes out, so readers
    // of serverInfo_ such as SendMouseEvent see this host's data.
    serverInfo_.Publish(corran::ServerInfoFromPeerInfo(info));
    {
        // The list is built before the lock is taken, so the mutex is held just for the move.
        std::vector<HostVideoEncoder> encoders = corran::HostEncodersFromPeerInfo(info);
        std::lock_guard lock(streamInfoMutex_);
        hostEncoders_ = std::move(encoders);
    }
    // Must come before SendAuth, which reads supports_anonymous_auth from it, and before the check
    // for interactive authentication.
    peerInfo_ = info;
    if (settings.interactiveAuth && !peerInfo_.supports_interactive_auth()) {
        VOPA_LOG_ERROR(log_, "Peer doesn't support interactive auth - closing the connection");
        if (callbacks) callbacks->OnRDError(this, 6, 6, nullptr);
        Post([this] { peer_->Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_NO_INTERACTIVE_AUTH); });
    }
    SendAuth();
    // Without interactive authentication the stream is requested right behind the credentials, not
    // after an answer. With it, the request waits until OnAuthMesg brings an access mask that
    // contains kView.
    if (!settings.interactiveAuth) RequestDesktopStream();
}

// Picks one method in order of preference. Interactive wins whenever it is set; anonymous needs
// both the setting and the host's support; the rest use name and password. With
// anonymousAuthAllowed set and a host that lacks support, the name and password are sent. For the
// first two, calling the mutable accessor is enough to mark the choice, as they carry no content.
void RTCProtocol::SendAuth() {
    rtcproto::ControlPeer message;
    rtcproto::AuthMesg& auth = *message.mutable_auth();
    if (settings.interactiveAuth) {
        auth.mutable_interactive_auth();
    } else if (settings.anonymousAuthAllowed && peerInfo_.supports_anonymous_auth()) {
        auth.mutable_anonymous_auth();
    } else {
        auth.mutable_user_pass()->set_user_name(settings.userName);
        auth.mutable_user_pass()->set_password(settings.password);
    }
    Send(message);
}

void RTCProtocol::OnAuthMesg(RtcControl*, rtcproto::AuthMesg& auth) {
    // An answer without an access mask, or with one that lacks the view bit, leaves the stream
    // unrequested and a later answer may still bring it.
    if (auth.has_access_mask() && (auth.access_mask() & AccessMask::kView) && !desktopStreamRequested_)
        RequestDesktopStream();
}

void RTCProtocol::RequestDesktopStream() {
    // Both OnPeerInfo and OnAuthMesg can lead here; the flag makes sure the stream is added once.
    if (desktopStreamRequested_) return;
    // Set before the request goes out, so the display configuration that answers it is treated as
    // the first one.
    awaitingFirstDisplayConfig_ = true;
    rtcproto::ControlPeer message;
    rtcproto::AddDesktopMediaStream& request = *message.mutable_desktop_client()->mutable_add_media_stream();
    request.set_flag_1(true);
    request.set_audio(settings.audioRequested);
    Send(message);
    // Clipboard messages may pass both ways from now on.
    AccessMask& mask = session_->control()->accessMask();
    // The bit is added to those already set, and the signal is raised after the change so that
    // listeners read the new mask.
    mask.SetBits(mask.bits() | AccessMask::kClipboard);
    mask.SignalChanged(mask);
    // Opens the way for SetMonitorLayout and SelectDisplay, which hold back their messages until
    // the stream was requested.
    desktopStreamRequested_ = true;
}

// Serves two signals of the control, SignalError and SignalForceDisconnect. A missing suberror is
// reported as 0, and the text pointer belongs to the message, so a callback that needs it later
// must copy it.
void RTCProtocol::OnErrorMesg(RtcControl*, rtcproto::ErrorMesg& error) {
    VOPA_LOG_ERROR(log_, "Error: {} {} {}", static_cast<int>(error.code()), static_cast<int>(error.suberror()),
                   error.text());
    if (callbacks)
        callbacks->OnRDError(this, error.code(), error.has_suberror() ? error.suberror() : 0, error.text().c_str());
}

void RTCProtocol::OnDisplayConfig(const rtcproto::DisplayConfigMesg& config) {
    // The level is tested once here to spare the loop over the displays when nothing would be
    // logged. Flags of 3 print both marks, "pri vir ".
    if (log_->IsEnabled(LogLevel::Info)) {
        VOPA_LOG_INFO(log_, "Display Updated: (Current: {})", config.current_display_id());
        for (const auto& display : config.displays()) {
            VOPA_LOG_INFO(log_, "  Display: {} ({},{},{},{}) {}{}", display.id(), display.bounds().x(),
                          display.bounds().y(), display.bounds().width(), display.bounds().height(),
                          display.flags() & 0x1 ? "pri " : "", display.flags() & 0x2 ? "vir " : "");
        }
    }
    {
        // Stored before OnDisplaysChanged and unlocked again by then, so a callback that calls
        // GetDisplays gets the new configuration and can take the mutex.
        std::lock_guard lock(displayMutex_);
        displayConfig_ = config;
    }
    if (callbacks) callbacks->OnDisplaysChanged(this);
    // Runs for the first configuration after the stream request. Virtual displays are sent here
    // directly, while the layout, formats, encoders and suppression follow in a posted task.
    if (awaitingFirstDisplayConfig_) {
        VOPA_LOG_DEBUG(log_, "Unsupressing screen updates...");
        if (!virtualDisplays_.empty()) SendVirtualDisplays(virtualDisplays_);
        awaitingFirstDisplayConfig_ = false;
        Post([this] { ApplyPendingSettings(); });
    }
    // These pointer messages go out with each configuration, not just the first, so a wish stored
    // while the control could not send reaches the host here.
    rtcproto::ControlPeer wanted;
    wanted.mutable_desktop_client()->mutable_pointer_updates_request()->set_pointer_updates(pointerUpdatesWanted_);
    Send(wanted);
    rtcproto::ControlPeer third;
    third.mutable_desktop_client()->mutable_pointer_updates_request()->set_flag_3(true);
    Send(third);
    // Repeats a lock that was asked for earlier. A wish of false sends nothing here.
    if (lockScreenWish_) LockScreen(true);
}

void RTCProtocol::OnAudioCaptureServer(const rtcproto::AudioCaptureServerMesg& message) {
    VOPA_LOG_DEBUG(log_, "Audio Capture Server mesg");
    if (message.has_devices_changed()) {
        std::vector<AudioCaptureDevice> devices;
        for (const auto& device : message.devices_changed().devices())
            devices.push_back({device.id(), corran::CleanDeviceName(device.name()), device.channels(),
                               device.sample_rate(), device.flag_5()});
        {
            // The new list replaces the old one as a whole, and audioListsChanged is raised after
            // the lock is released so that listeners can call the getters.
            std::lock_guard lock(streamInfoMutex_);
            audioDevices_ = std::move(devices);
        }
        audioListsChanged();
    }
    if (message.has_track_source_changed()) {
        const auto& change = message.track_source_changed();
        {
            std::lock_guard lock(streamInfoMutex_);
            // Each track keeps one entry: a track that moves from one source to another has its
            // entry updated, and an unknown track gets a new one at the end.
            auto found = std::find_if(audioTrackSources_.begin(), audioTrackSources_.end(),
                                      [&](const AudioTrackSource& source) { return source.first == change.track_id(); });
            if (found != audioTrackSources_.end())
                found->second = change.source_id();
            else
                audioTrackSources_.emplace_back(change.track_id(), change.source_id());
        }
        audioListsChanged();
    }
}

// The status is only logged; nothing is stored and no listener is told.
void RTCProtocol::OnSessionStatus(const rtcproto::DesktopSessionStatusMesg& status) {
    VOPA_LOG_DEBUG(log_, "Desktop session status");
    if (status.has_virtual_displays())
        VOPA_LOG_INFO(log_, "Virtual Display status: {} {}", static_cast<int>(status.virtual_displays().state()),
                      status.virtual_displays().detail());
    if (status.has_audio_streaming())
        VOPA_LOG_INFO(log_, "Audio Output streaming: {} - {}", static_cast<int>(status.audio_streaming().state()),
                      status.audio_streaming().detail());
}

void RTCProtocol::OnMediaStatistics(const StatsPeerConnectionJSONPtr& local) {
    // Holding both shared pointers keeps the two reports alive while BuildMediaStreams works on
    // their raw pointers.
    const StatsPeerConnectionJSONPtr host = session_->control()->remoteConnectionStats();
    bool changed = false;
    {
        // The lock spans the whole build because it reads the host's encoders, the local decoders
        // and the current pixel format, which other handlers replace under the same mutex.
        std::lock_guard lock(streamInfoMutex_);
        std::vector<MediaStreamInfo> streams = corran::BuildMediaStreams(
            local.get(), host.get(), hostEncoders_, localDecoders_, {{corran::kHostVideoTrack, currentPixelFormat_}});
        changed = streams != mediaStreams_;
        // Equal lists are dropped, so listeners and the visualizer hear of a real difference and
        // not of each report. The track records are copied out before streams is moved away.
        if (changed) {
            std::vector<TrackStatsRecord> tracks;
            for (const MediaStreamInfo& stream : streams) tracks.push_back({stream.trackId, stream.pixelFormat});
            statsVisualizer_.SetTrackList(std::move(tracks));
            mediaStreams_ = std::move(streams);
        }
    }
    // Raised outside the lock, so a listener can call GetMediaStreams.
    if (changed) mediaStreamsChanged();
}

// Getters

std::vector<MonitorInfo> RTCProtocol::GetDisplays() {
    // The messages are copied under the lock and converted after it, which keeps the time with
    // displayMutex_ held short.
    std::vector<rtcproto::DisplayInfo> displays;
    {
        std::lock_guard lock(displayMutex_);
        displays.assign(displayConfig_.displays().begin(), displayConfig_.displays().end());
    }
    std::vector<MonitorInfo> monitors;
    for (const auto& display : displays) monitors.push_back(corran::MonitorFromDisplay(display));
    return monitors;
}

std::string RTCProtocol::GetSelectedDisplayId() {
    std::lock_guard lock(displayMutex_);
    return displayConfig_.current_display_id();
}

// Like the getters below it, returns a copy made under the lock: the caller's list does not follow
// later changes, which the signals announce for media streams and audio lists.
std::vector<HostVideoEncoder> RTCProtocol::GetVideoEncoders() {
    std::lock_guard lock(streamInfoMutex_);
    return hostEncoders_;
}

std::vector<LocalVideoDecoder> RTCProtocol::GetVideoDecoders() {
    std::lock_guard lock(streamInfoMutex_);
    return localDecoders_;
}

std::vector<MediaStreamInfo> RTCProtocol::GetMediaStreams() {
    std::lock_guard lock(streamInfoMutex_);
    return mediaStreams_;
}

std::vector<AudioCaptureDevice> RTCProtocol::GetAudioCaptureDevices() {
    std::lock_guard lock(streamInfoMutex_);
    return audioDevices_;
}

std::vector<AudioTrackSource> RTCProtocol::GetAudioTrackSources() {
    std::lock_guard lock(streamInfoMutex_);
    return audioTrackSources_;
}

// Displays and screen control

void RTCProtocol::SetCapturedDisplay(const std::string& displayId) {
    // The id is captured by value because the caller's string may be gone when the task runs.
    Post([this, displayId] {
        rtcproto::ControlPeer message;
        message.mutable_desktop_client()->mutable_capture_display()->set_display_id(displayId);
        Send(message);
    });
}

void RTCProtocol::SetMonitorLayout(const std::vector<MonitorInfo>& layout) {
    // Before there is a pump, the layout is stored directly. After that the decision to queue or
    // send is made inside the task. Either way ApplyPendingSettings passes a queued layout through
    // here again.
    if (!pumpRunner_) {
        queuedLayout_ = layout;
        return;
    }
    Post([this, layout] {
        if (!desktopStreamRequested_) {
            VOPA_LOG_DEBUG(log_, "Queuing monitor layout request");
            queuedLayout_ = layout;
            return;
        }
        SendMonitorLayout(layout);
    });
}

void RTCProtocol::SendMonitorLayout(const std::vector<MonitorInfo>& layout) {
    // A repeated layout is not sent twice. As lastSentLayout_ starts empty, an empty layout is
    // ignored too until some layout has been sent.
    if (layout == lastSentLayout_) {
        VOPA_LOG_INFO(log_, "Ignore set monitor request because it is the same");
        return;
    }
    if (log_->IsEnabled(LogLevel::Debug)) {
        std::string text = "Sending monitor layout request: ";
        for (size_t i = 0; i < layout.size(); ++i) text += " " + std::to_string(i) + ":" + layout[i].ToString();
        VOPA_LOG_DEBUG(log_, "{}", text);
    }
    rtcproto::ControlPeer message;
    *message.mutable_desktop_client()->mutable_capture_display()->mutable_set_display() = corran::LayoutRequest(layout);
    Send(message);
    lastSentLayout_ = layout;
}

void RTCProtocol::SelectDisplay() {
    // Asks the host to restore its layout. Clearing lastSentLayout_ lets the same layout be sent
    // again afterwards. If the stream was not requested yet, the queued layout is dropped and no
    // message is needed: a layout queued and then undone leaves nothing to apply.
    Post([this] {
        lastSentLayout_.clear();
        if (!desktopStreamRequested_) {
            queuedLayout_.clear();
            return;
        }
        rtcproto::ControlPeer message;
        message.mutable_desktop_client()->mutable_capture_display()->mutable_set_display()->set_restore_layout(true);
        Send(message);
    });
}

void RTCProtocol::LockScreen(bool lock) {
    Post([this, lock] {
        // Stored before the peer is tested, so a lock asked for too early is sent when
        // OnDisplayConfig runs.
        lockScreenWish_ = lock;
        if (!peer_) return;
        VOPA_LOG_DEBUG(log_, "Sending lock screen request: {}", lock);
        rtcproto::ControlPeer message;
        auto& control = *message.mutable_desktop_client()->mutable_physical_screen_control();
        control.set_flag_1(lock);
        control.set_flag_2(lock);
        control.set_flag_3(lock);
        Send(message);
    });
}

void RTCProtocol::SetScreenUpdatesSuppressed(bool suppressed) {
    Post([this, suppressed] {
        VOPA_LOG_DEBUG(log_, "Screen updates supressed: {}", suppressed);
        // The awaiting flag stays: the first display configuration still
        // applies what was queued, ending with the newest of these wishes.
        updatesSuppressed_ = suppressed;
        // Without a peer the wish stays in updatesSuppressed_, from where SendAttachmentMessages
        // and ApplyPendingSettings pick it up.
        if (!peer_) return;
        rtcproto::ControlPeer message;
        message.mutable_media_control()->set_track_id(corran::kHostVideoTrack);
        message.mutable_media_control()->set_suspend(suppressed);
        Send(message);
    });
}

// Sends the stored wishes through the ordinary setters, so they pass the same checks as a new
// call. It is posted by OnDisplayConfig after the stream was requested, which is why the layout is
// no longer queued again.
void RTCProtocol::ApplyPendingSettings() {
    if (!queuedLayout_.empty()) SetMonitorLayout(queuedLayout_);
    std::map<std::string, int32_t> pixelFormats;
    {
        // Works on a copy because SetPixelFormat locks the same mutex and writes to the same map.
        std::lock_guard lock(streamInfoMutex_);
        pixelFormats = requestedPixelFormats_;
    }
    for (const auto& [streamId, code] : pixelFormats) SetPixelFormat(streamId, code);
    for (const auto& [streamId, encoder] : requestedEncoders_) SetVideoEncoder(streamId, encoder);
    SetScreenUpdatesSuppressed(updatesSuppressed_);
}

void RTCProtocol::SetVirtualDisplays(const VirtualDisplaySet& displays) {
    Post([this, displays] {
        // The stored set starts empty, so asking for no displays at first sends nothing.
        if (displays == virtualDisplays_) {
            VOPA_LOG_INFO(log_, "Ignoring set virtual displays because it is the same");
            return;
        }
        VOPA_LOG_INFO(log_, "Setting virtual displays: {} displays", displays.size());
        // Stored before sending: without a peer SendVirtualDisplays returns at once, and the first
        // display configuration sends the stored set.
        virtualDisplays_ = displays;
        SendVirtualDisplays(virtualDisplays_);
    });
}

void RTCProtocol::SendVirtualDisplays(const VirtualDisplaySet& displays) {
    if (!peer_) return;
    for (size_t i = 0; i < displays.size(); ++i) {
        VOPA_LOG_DEBUG(logVirtualDisplays_, "Sending VDisp: {} display {} modes", i, displays[i].size());
        for (size_t m = 0; m < displays[i].size(); ++m) {
            const VirtualDisplayMode& mode = displays[i][m];
            VOPA_LOG_TRACE(logVirtualDisplays_, " {}:{}x{} {}hz", m, mode.width, mode.height, mode.refreshRate);
        }
    }
    // A host whose peer info has no os_kind is treated as a non-Apple host and gets the larger
    // number of modes.
    const bool appleHost = peerInfo_.has_os_kind() && peerInfo_.os_kind() == 1;
    rtcproto::ControlPeer message;
    *message.mutable_desktop_client()->mutable_virtual_display_control() =
        corran::VirtualDisplayRequest(displays, appleHost ? kModesToAppleHosts : kModesToOtherHosts);
    Send(message);
}

// Keyboard and mouse

void RTCProtocol::SendInput(rtcproto::InputEvent event) {
    // The common end of the keyboard and mouse paths; the event is moved into the message, so
    // callers give up their copy.
    rtcproto::ControlPeer message;
    *message.mutable_desktop_client()->mutable_input() = std::move(event);
    Send(message);
}

void RTCProtocol::SendKey(uint32_t keyCode, uint32_t action) {
    Post([this, keyCode, action] {
        // Encoded inside the task and not by the caller, so the encoder's state changes in the
        // order in which the events are sent. One key can give several events, which are sent in
        // the encoder's order.
        KeyEncoder::EncodedKey key = keyEncoder_.EncodeKey(keyCode, action, peerInfo_.supports_text_key_up());
        for (rtcproto::InputEvent& event : key.events) SendInput(std::move(event));
        // Right behind its key: input queued meanwhile must meet the new state.
        if (key.toggledLock) SendInput(keyEncoder_.EncodeKeyLockStates(key.toggledLock, keyEncoder_.keyLockState()));
    });
}

void RTCProtocol::SendKeyCode(int32_t scanCode, uint32_t, uint32_t action) {
    // The unnamed second parameter is not used; the scan code and the action decide the events.
    Post([this, scanCode, action] {
        for (rtcproto::InputEvent& event : keyEncoder_.EncodeScanCode(scanCode, action)) SendInput(std::move(event));
    });
}

void RTCProtocol::SyncKeyLockStates(uint32_t mask, uint32_t state) {
    Post([this, mask, state] { SendInput(keyEncoder_.EncodeKeyLockStates(mask, state)); });
}

void RTCProtocol::SendMouseEvent(const double position[2], uint32_t state) {
    // Sends the event with default directional info through the overload below.
    SendMouseEvent(position, state, RDDirectionalInfo());
}

void RTCProtocol::SendMouseEvent(const double position[2], uint32_t state, const RDDirectionalInfo& info) {
    // The array parameter is really a pointer to the caller's memory, so the two values are copied
    // into the task. Capturing the pointer would read them after the caller may have left.
    Post([this, at = std::array<double, 2>{position[0], position[1]}, state, info] {
        rtcproto::InputEvent event;
        *event.mutable_mouse() = mouseEncoder_.EncodeMouse(at, state, info, serverInfo_.Get().osKind == kMacOsKind);
        SendInput(std::move(event));
    });
}

void RTCProtocol::SendScroll(const double amount[2], bool flag) {
    // The amounts are copied for the same reason as the position of a mouse event.
    Post([this, by = std::array<double, 2>{amount[0], amount[1]}, flag] {
        rtcproto::InputEvent event;
        *event.mutable_mouse() = mouseEncoder_.EncodeScroll(by, flag);
        SendInput(std::move(event));
    });
}

// Pointer images

void RTCProtocol::ForgetPointer(const std::string& id) {
    Post([this, id] { pointers_.Forget(id); });
}

void RTCProtocol::SetPointerUpdatesWanted(bool wanted) {
    // With no pump the value is only stored.
    if (!pumpRunner_) {
        pointerUpdatesWanted_ = wanted;
        return;
    }
    Post([this, wanted] {
        pointerUpdatesWanted_ = wanted;
        // The wish is already recorded, so nothing is lost by returning here: OnDisplayConfig
        // sends it with the next configuration.
        if (!session_ || !session_->control()->CanSend()) return;
        rtcproto::ControlPeer message;
        message.mutable_desktop_client()->mutable_pointer_updates_request()->set_pointer_updates(wanted);
        Send(message);
    });
}

// Stream settings

void RTCProtocol::SetPixelFormat(const std::string& streamId, int32_t pixelFormat) {
    // The code is checked before anything is stored, so an unknown one never enters
    // requestedPixelFormats_ and is not repeated later.
    const std::optional<int32_t> wire = corran::WirePixelFormat(pixelFormat);
    if (!wire) {
        VOPA_LOG_ERROR(log_, "Bad pixel format");
        return;
    }
    // Keeps the caller's code and not the wire value, because ApplyPendingSettings passes it
    // through this method again, where it is converted anew.
    const auto store = [this, streamId, pixelFormat] {
        std::lock_guard lock(streamInfoMutex_);
        requestedPixelFormats_[streamId] = pixelFormat;
    };
    if (!pumpRunner_) {
        store();
        return;
    }
    Post([this, store, wire = *wire] {
        // The newest wish, which the first display configuration applies again.
        store();
        if (!controlReady_) return;
        rtcproto::ControlPeer message;
        // The stream id is not part of this message; it serves as the key of the stored wish.
        message.mutable_desktop_client()->mutable_capture_display()->set_pixel_format(
            static_cast<rtcproto::PixelFormat>(wire));
        Send(message);
    });
}

bool RTCProtocol::SetVideoEncoder(const std::string& streamId, const std::string& encoderName) {
    // The result is true on both paths. It says that the wish was taken, not that the host was
    // told or accepts the encoder.
    if (!pumpRunner_) {
        requestedEncoders_[streamId] = encoderName;
        return true;
    }
    Post([this, streamId, encoderName] {
        requestedEncoders_[streamId] = encoderName;
        // The first display configuration sends the stored name again, so a wish made before the
        // transport is ready still goes out.
        if (!controlReady_) return;
        rtcproto::ControlPeer message;
        auto& control = *message.mutable_desktop_client()->mutable_video_encoder_control();
        control.set_track_id(streamId);
        control.set_encoder_id(encoderName);
        Send(message);
    });
    return true;
}

void RTCProtocol::SetAudioCodec(const std::string& streamId, int32_t codec) {
    Post([this, streamId, codec] {
        // Codecs 1, 2 and 3 are passed on; 0 or 4 is logged and dropped before the cast to the
        // enum. The choice is not stored, so unlike the video encoder it is not repeated after the
        // first display configuration.
        if (codec < 1 || codec > 3) {
            VOPA_LOG_ERROR(log_, "Unkown audio codec type: {}", codec);
            return;
        }
        rtcproto::ControlPeer message;
        auto& control = *message.mutable_desktop_client()->mutable_audio_encoder_control();
        control.set_track_id(streamId);
        control.set_codec(static_cast<rtcproto::AudioStreamEncoderControl::Codec>(codec));
        Send(message);
    });
}

void RTCProtocol::SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) {
    // Sent once and not stored: a call made before there is a session has no effect later.
    Post([this, streamId, deviceId] {
        rtcproto::ControlPeer message;
        auto& device = *message.mutable_desktop_client()->mutable_audio_capture_device();
        device.set_track_id(streamId);
        device.set_device_id(deviceId);
        Send(message);
    });
}

void RTCProtocol::SendUsbRedirectorMessage(const std::string& payload) {
    Post([this, payload] {
        rtcproto::ControlPeer message;
        message.mutable_usb_redirector()->set_data_1(payload);
        Send(message);
    });
}

void RTCProtocol::SetMaxFps(double framesPerSecond) {
    VOPA_LOG_INFO(log_, "Clamping max fps to: {}", framesPerSecond);
    // Stored at once without a task. EvaluateFrameRate reads it on its next run, so a new limit
    // reaches the host after further frames and not immediately.
    maxFps_ = framesPerSecond;
}

void RTCProtocol::SendConnectionControl(int64_t bitsPerSecond) {
    Post([this, bitsPerSecond] {
        // Recorded before the attempt, so a wish that cannot be sent now is picked up when the
        // control becomes ready or a track is added.
        requestedBitrate_ = bitsPerSecond;
        SendBitrateIfChanged();
    });
}

// May be called at any moment and as often as wanted: it sends only a valid wish that differs from
// the last one sent, and only when the control can send.
void RTCProtocol::SendBitrateIfChanged() {
    // The field holds 32 bits, so 4294967295 is the largest rate sent; 4294967296 would become 0
    // in the cast below. Zero and negative values mean no wish.
    if (requestedBitrate_ <= 0 || requestedBitrate_ > UINT32_MAX || requestedBitrate_ == sentBitrate_) return;
    if (!session_ || !session_->control()->CanSend()) return;
    rtcproto::ControlPeer message;
    message.mutable_connection_control()->set_max_target_bitrate_bps(static_cast<uint32_t>(requestedBitrate_));
    // Remembered only after a successful send, so a failed one is tried again at the next call.
    if (Send(message)) sentBitrate_ = requestedBitrate_;
}

bool RTCProtocol::SetAudioOutput(std::shared_ptr<RDAudioSource> source) {
    // The source is attached in the task, so true says only that the request was queued.
    Post([this, source = std::move(source)]() mutable { AttachAudioSource(std::move(source)); });
    return true;
}

void RTCProtocol::AttachAudioSource(std::shared_ptr<RDAudioSource> source) {
    // The new source is let go and an earlier one stays attached when there is no session or the
    // host does not support audio.
    if (!session_ || !peerInfo_.supports_audio()) return;
    // The old subscription ends before audioSource_ changes, because its callback reads that
    // member. A null source stops here, which detaches the former one.
    audioConnections_.DisconnectAll(true);
    audioSource_ = std::move(source);
    if (!audioSource_) return;
    // The track is created and added to the peer once; later sources deliver into the same track.
    if (!audioTrack_) {
        audioTrack_ = rtc::make_ref_counted<RtcAudioTrack>(log_, corran::kViewerAudioTrack);
        peer_->AddStreams(corran::kViewerStreamId, "", nullptr, corran::kViewerAudioTrack, audioTrack_, false);
    }
    audioSource_->AttachRunner(pumpRunner_.load());
    audioConnections_.ConnectSameThread(audioSource_->dataAvailable, [this](const PCMAudioFormat& format) {
        // On the producer's thread; the track and the source outlive this token.
        audioTrack_->DeliverPcm(format, audioSource_->ring());
    });
}

}  // namespace vopa
