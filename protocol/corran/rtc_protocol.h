#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/signals/signal_connections.h"
#include "base/time/time_val.h"
#include "proto/rtc/session.pb.h"
#include "media/audio/rtc_audio_track.h"
#include "protocol/corran/frame_rate_request.h"
#include "protocol/corran/key_encoder.h"
#include "protocol/corran/mouse_encoder.h"
#include "protocol/corran/multi_partner_tracker.h"
#include "protocol/corran/pointer_updates.h"
#include "protocol/rd_audio_source.h"
#include "protocol/rd_client_base.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/rtc_stats_output.h"
#include "session/control/rtc_stats_visualizer.h"
#include "session/control/stats/stats_peer_connection_json.h"
#include "transport/ev_buffer_byte_stream.h"

namespace vopa {

class LogComponent;
class RtcControl;
class RtcPeerInterface;
class RtcSession;
class ThreadRunner;

// The viewer side of Corran: one control session on the data-channel stream
// of the transport's peer connection. It authenticates, asks for the
// desktop, follows the host's messages and turns the session's choices into
// control messages. Everything that acts runs on the session pump: calls
// from other threads are posted there while the client lives.
class RTCProtocol : public RDClientBase, public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    // How the session wants to be let in and what it wants to receive; set
    // before the transport is ready.
    struct Settings {
        bool interactiveAuth = false;
        bool anonymousAuthAllowed = true;
        bool audioRequested = true;
        std::string userName;  // domain\user when there is a domain
        std::string password;
        TimeVal audioSilenceTimeout;
        int32_t audioBitrate = 0;  // 0 keeps the peer's own
    };

    static constexpr TimeVal kFrameRateDelay{0, 500000};

    explicit RTCProtocol(const std::shared_ptr<LogComponent>& parentLog,
                         std::function<TimeVal()> clock = &TimeVal::Now);
    RTCProtocol(const RTCProtocol&) = delete;
    RTCProtocol& operator=(const RTCProtocol&) = delete;
    // Releases the control session on the peer's thread.
    ~RTCProtocol() override;

    // The session pump, given right after construction.
    void SetPumpRunner(ThreadRunner* runner);
    Settings settings;

    int TransportReady(TransportBase* transport) override;
    int Consume(evbuffer* input, evbuffer* output) override;
    void Disconnect(bool userInitiated) override;
    void SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory) override;

    _RDRemoteServerInfo GetRemoteServerInfo() override { return serverInfo_.Get(); }
    std::vector<MonitorInfo> GetDisplays() override;
    std::string GetSelectedDisplayId() override;
    std::shared_ptr<RDClientAudioStreamPuller> GetAudioStreamPuller() override { return audioPuller_; }
    int32_t GetMaxAudioChannels() override;
    std::vector<HostVideoEncoder> GetVideoEncoders() override;
    std::vector<LocalVideoDecoder> GetVideoDecoders() override;
    std::vector<MediaStreamInfo> GetMediaStreams() override;
    std::vector<AudioCaptureDevice> GetAudioCaptureDevices() override;
    std::vector<AudioTrackSource> GetAudioTrackSources() override;

    // Keyboard and mouse input, encoded in order on the pump.
    void SyncKeyLockStates(uint32_t mask, uint32_t state) override;
    void SendMouseEvent(const double position[2], uint32_t state) override;
    void SendMouseEvent(const double position[2], uint32_t state, const RDDirectionalInfo& info) override;
    void SendScroll(const double amount[2], bool flag) override;
    void SendKey(uint32_t keyCode, uint32_t action) override;
    // Only the scan code's low 16 bits count; the key code is not used.
    void SendKeyCode(int32_t scanCode, uint32_t keyCode, uint32_t action) override;

    // Remote pointer images and the other partners of a shared host.
    void ForgetPointer(const std::string& id) override;
    std::shared_ptr<MultiPartnerControl> GetMultiPartnerControl() override { return multiPartner_.control(); }
    // Whether the host is to send pointer images; sent at once when the
    // control can send, and after every display configuration.
    void SetPointerUpdatesWanted(bool wanted);

    // Other operations of other layers of the client.
    void SetKeyboardLayout(int32_t) override {}
    void SendTouchEvent(const std::vector<RDTouchPoint>&) override {}
    void SetColorDepth(int32_t) override {}
    void SetScaleFactor(double) override {}
    // Clipboard (rtc_protocol_clipboard.cpp).
    void NotifyLocalDataAvailable(uint32_t types) override;
    void RequestRemoteData(uint32_t types) override;
    void SendLocalData(std::shared_ptr<DataBuffer> data, uint32_t types) override;

    // Displays and screen control.
    void SetCapturedDisplay(const std::string& displayId) override;
    void SetMonitorLayout(const std::vector<MonitorInfo>& layout) override;
    void SelectDisplay() override;
    void LockScreen(bool lock) override;
    void SetScreenUpdatesSuppressed(bool suppressed) override;
    void SetVirtualDisplays(const VirtualDisplaySet& displays) override;

    // Stream settings.
    void SetPixelFormat(const std::string& streamId, int32_t pixelFormat) override;
    bool SetVideoEncoder(const std::string& streamId, const std::string& encoderName) override;
    void SetAudioCodec(const std::string& streamId, int32_t codec) override;
    void SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) override;
    void SendUsbRedirectorMessage(const std::string& payload) override;
    bool SetAudioOutput(std::shared_ptr<RDAudioSource> source) override;
    // The highest capture rate to ask for; 0 or less for none.
    void SetMaxFps(double framesPerSecond);
    // The host's bitrate limit; kept and sent whenever the control can send
    // and it differs from what was sent. 0 or less sends nothing.
    void SendConnectionControl(int64_t bitsPerSecond);

    // The control session's statistics overlay; the session follows its text.
    RtcStatsVisualizer& statsVisualizer() { return statsVisualizer_; }
    // The transport's peer connection, from TransportReady on; pump thread.
    const std::shared_ptr<RtcPeerInterface>& peer() const { return peer_; }
    // The latest total decode time per frame the control session measured.
    std::optional<TimeVal> lastDecodeTime() const;

private:
    // Runs `task` on the pump while the client lives; from any thread.
    template <typename F>
    void Post(F task) {
        tasks_.Async(std::move(task))();
    }
    // One ControlPeer to the host; dropped before the control session exists.
    bool Send(const rtcproto::ControlPeer& message);
    bool PeerAcceptsNothingYet() const { return !session_; }
    void SendInput(rtcproto::InputEvent event);

    void ConnectControl();
    void OnTrackAdded();
    void OnDesktopFrame(const BitmapBuffer& frame);
    void SendAttachmentMessages();
    void EvaluateFrameRate();
    void SendBitrateIfChanged();
    void ApplyPendingSettings();
    void SendMonitorLayout(const std::vector<MonitorInfo>& layout);
    void SendVirtualDisplays(const VirtualDisplaySet& displays);
    void AttachAudioSource(std::shared_ptr<RDAudioSource> source);

    void OnPeerInfo(const rtcproto::PeerInfoMesg& info);
    void SendAuth();
    void RequestDesktopStream();
    void OnAuthMesg(RtcControl* control, rtcproto::AuthMesg& auth);
    void OnErrorMesg(RtcControl* control, rtcproto::ErrorMesg& error);
    void OnDisplayConfig(const rtcproto::DisplayConfigMesg& config);
    void OnAudioCaptureServer(const rtcproto::AudioCaptureServerMesg& message);
    void OnSessionStatus(const rtcproto::DesktopSessionStatusMesg& status);
    void OnMediaStatistics(const StatsPeerConnectionJSONPtr& local);
    void OnClipboardMesg(RtcControl* control, rtcproto::ClipboardMesg& message);
    bool SendClipboard(const rtcproto::ControlPeer& message);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> logKey_;
    const std::shared_ptr<LogComponent> logClip_;
    const std::shared_ptr<LogComponent> logMultiPartner_;
    const std::shared_ptr<LogComponent> logPointer_;
    const std::shared_ptr<LogComponent> logVirtualDisplays_;

    // Keyboard and mouse; pump thread.
    KeyEncoder keyEncoder_;
    MouseEncoder mouseEncoder_;
    // Pointer and multi-partner messages; pump thread.
    PointerUpdates pointers_;
    MultiPartnerTracker multiPartner_;

    std::shared_ptr<RtcPeerInterface> peer_;
    std::shared_ptr<RtcSession> session_;
    EvBufferByteStream output_{nullptr};
    evbuffer* outputBuffer_ = nullptr;  // the pump's copy of what output_ writes into
    RtcStatsOutput statsOutput_;
    RtcStatsVisualizer statsVisualizer_;
    const std::shared_ptr<RDClientAudioStreamPuller> audioPuller_;
    std::shared_ptr<BitmapStorageFactory> storageFactory_;
    std::atomic<ThreadRunner*> pumpRunner_{nullptr};

    // Host messages; pump thread.
    PublishedServerInfo serverInfo_;
    rtcproto::PeerInfoMesg peerInfo_;
    bool desktopStreamRequested_ = false;
    bool awaitingFirstDisplayConfig_ = false;
    bool pointerUpdatesWanted_ = true;
    bool controlReady_ = false;

    // Displays and screen control; pump thread, except the layout queued
    // before there is a pump.
    std::vector<MonitorInfo> queuedLayout_;
    std::vector<MonitorInfo> lastSentLayout_;
    bool lockScreenWish_ = false;
    bool updatesSuppressed_ = false;
    VirtualDisplaySet virtualDisplays_;

    // Stream settings. Requested encoders are written by the caller before
    // there is a pump, then on the pump only.
    std::map<std::string, std::string> requestedEncoders_;
    std::atomic<double> maxFps_{0};
    FrameRateRequest frameRate_;
    const std::function<TimeVal()> clock_;
    int64_t requestedBitrate_ = 0;
    int64_t sentBitrate_ = 0;
    std::shared_ptr<RDAudioSource> audioSource_;
    rtc::scoped_refptr<RtcAudioTrack> audioTrack_;

    mutable std::mutex displayMutex_;
    rtcproto::DisplayConfigMesg displayConfig_;

    // The stream lists; read from any thread.
    mutable std::mutex streamInfoMutex_;
    std::vector<HostVideoEncoder> hostEncoders_;
    std::vector<LocalVideoDecoder> localDecoders_;
    std::vector<MediaStreamInfo> mediaStreams_;
    std::vector<AudioCaptureDevice> audioDevices_;
    std::vector<AudioTrackSource> audioTrackSources_;
    std::map<std::string, int32_t> requestedPixelFormats_;  // also before there is a pump
    int32_t currentPixelFormat_ = 0;                         // of the newest desktop frame

    mutable std::mutex decodeTimeMutex_;
    std::optional<TimeVal> lastDecodeTime_;

    // Lifetime tokens: frames, the viewer's audio source, messages and
    // statistics, and posted tasks. Last, so that they go first.
    SignalConnections frameConnections_{"unknown", nullptr};
    SignalConnections audioConnections_{"unknown", nullptr};
    SignalConnections messageConnections_{"unknown", nullptr};
    SignalConnections tasks_{"RTCProtocol", nullptr};
};

}  // namespace vopa
