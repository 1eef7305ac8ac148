#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/task/thread_runner.h"
#include "base/time/time_val.h"
#include "peer/webrtc_stat.h"
#include "proto/rtc/clipboard.pb.h"
#include "proto/rtc/input.pb.h"
#include "proto/rtc/session.pb.h"
#include "proto/rtc/stats.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/access_mask.h"
#include "session/control/stats/stats_peer_connection_json.h"

namespace vopa {

class ByteOutputStream;
class LogComponent;

// The message hub of one control session: frames ControlPeer messages to the
// peer, takes apart what the peer sends (checking rights against the access
// mask), publishes local control events, keeps the last desktop state seen
// and routes ControlPeerAndEvent units between controls without loops.
// Runs on the session's runner only; it has no lock of its own.
class RtcControl : public sigslot::has_slots<sigslot::single_threaded> {
public:
    // What a successful authentication granted, as the session stores it.
    struct AuthInfo {
        int32_t kind = 0;
        std::optional<std::string> text;
        uint32_t access = 0;
        bool flag5 = false;
        bool flag6 = true;
    };

    template <typename... Args>
    using Signal = sigslot::signal_with_thread_policy<sigslot::single_threaded, RtcControl*, Args...>;

    RtcControl(const std::shared_ptr<LogComponent>& parentLog, std::string connectionId);
    ~RtcControl() override;
    RtcControl(const RtcControl&) = delete;
    RtcControl& operator=(const RtcControl&) = delete;

    // Frames `message` onto the stream. Without a stream, localDelivery hands
    // it to the routing subscribers instead, or drops it when there are none.
    bool Send(const rtcproto::ControlPeer& message, bool localDelivery = true);
    // Entry for everything that reaches the control from outside.
    void ProcessMessage(const rtcproto::ControlPeerAndEvent& unit);
    void HandleControlEvent(const rtcproto::ControlEvent& event, bool forward);

    void ForceDisconnect(const rtcproto::ErrorMesg& error, const std::string& reason);
    void NotifySessionPropertiesChanged();
    void RecordStats(const rtcproto::StatsMesg& stats);

    void SetOutputStream(ByteOutputStream* stream) { outputStream_ = stream; }
    ByteOutputStream* outputStream() const { return outputStream_; }
    // On disconnect: no stream, and no sigslot slot keeps receiving units.
    void ResetOutputStream();
    // Whether Send would deliver a message now: to the stream, or to a routing subscriber.
    bool CanSend() { return outputStream_ != nullptr || HasRoutingSubscribers(); }

    void SetRunner(ThreadRunner* runner);
    ThreadRunner* runner() const;
    // Runs `task` on the control's runner, from any thread: at once when
    // called there or when there is no runner, posted otherwise. Dropped once
    // the session released its runner: the control can outlive both in the
    // decoders of a peer connection that is still going.
    void RunOnRunner(ThreadRunner::Task task);
    // Called by the session as it goes, before its runner.
    void ReleaseRunner();

    const std::string& connectionId() const { return connectionId_; }
    AccessMask& accessMask() { return accessMask_; }

    const rtcproto::DisplayConfigMesg& displayConfig() const { return displayConfig_; }
    const rtcproto::SetDisplayMesg& setDisplay() const { return setDisplay_; }
    const rtcproto::PointerUpdatesRequest& pointerUpdatesRequest() const { return pointerUpdatesRequest_; }
    const rtcproto::PhysicalScreenControlMesg& physicalScreenControl() const { return physicalScreenControl_; }
    const rtcproto::VirtualDisplayControlMesg& virtualDisplayControl() const { return virtualDisplayControl_; }
    const rtcproto::ActiveConnectionInfosMesg& activeConnections() const { return activeConnections_; }
    const rtcproto::SetAudioCaptureDevice& audioCaptureDevice() const { return audioCaptureDevice_; }
    bool retinaCapture() const { return retinaCapture_; }
    bool fullRangeColor() const { return fullRangeColor_; }
    int32_t encodingFormat() const { return encodingFormat_; }

    // Statistics, written by the session and read by the overlay: the linked
    // WebRTC's last reports, this side's latest parsed report, and the peer's
    // latest and first.
    std::vector<WebrtcStat>& webrtcStats() { return webrtcStats_; }
    StatsPeerConnectionJSONPtr& connectionStats() { return connectionStats_; }
    StatsPeerConnectionJSONPtr& remoteConnectionStats() { return remoteConnectionStats_; }
    StatsPeerConnectionJSONPtr& firstRemoteConnectionStats() { return firstRemoteConnectionStats_; }

    // Routing.
    Signal<rtcproto::ControlPeerAndEvent&> SignalControlPeerAndEvent;
    signals::signal<void(rtcproto::ControlPeerAndEvent)> OnControlPeerAndEvent;

    // Local control events.
    Signal<> SignalAccessMaskChanged;
    signals::signal<void()> OnControlReady;
    Signal<rtcproto::DisplayConfigMesg&> SignalDisplayConfigChanged;
    Signal<rtcproto::ErrorMesg&> SignalForceDisconnect;
    signals::signal<void(bool)> OnSuppressDuplicateFrames;
    Signal<rtcproto::ControlEvent_InputInjectorControlEvent&> SignalInputInjectorControl;
    Signal<> SignalSessionPropertiesChanged;
    signals::signal<void(rtcproto::MouseEvent, bool)> OnLocalMouse;
    Signal<rtcproto::ControlEvent_LocalMouseControlEvent&> SignalLocalMouseControl;
    signals::signal<void(rtcproto::ControlEvent_DisplayCaptureControlEvent)> OnDisplayCaptureControl;
    signals::signal<void(rtcproto::MediaControlMesg)> OnLocalMediaControl;
    signals::signal<void(AuthInfo)> OnAuthSucceeded;
    signals::signal<void()> OnAuthRequested;
    signals::signal<void(std::string)> OnStateRequested;
    signals::signal<void()> OnStateApplied;
    // The session's PeerInfoMesg before it is sent, for extensions to add to.
    signals::signal<void(rtcproto::PeerInfoMesg&)> OnLocalPeerInfo;
    signals::signal<void(rtcproto::ControlEvent_RestorePhysicalDisplayConfig)> OnRestorePhysicalDisplayConfig;
    signals::signal<void()> OnSessionClosing;
    signals::signal<void(rtcproto::StatsMesg)> OnRecordStats;
    signals::signal<void()> OnRequestStats;
    signals::signal<void(bool)> OnVirtualDisplaysReconfiguration;
    signals::signal<void(rtcproto::ControlEvent_DisplayCaptureControllerCommands)> OnDisplayCaptureControllerCommands;
    signals::signal<void(rtcproto::ActiveConnectionInfosMesg)> OnActiveConnectionInfos;
    signals::signal<void(TimeVal)> OnDecodeTime;
    signals::signal<void(std::vector<WebrtcStat>)> OnWebrtcStatsUpdated;
    signals::signal<void(StatsPeerConnectionJSONPtr)> OnConnectionStats;
    signals::signal<void(StatsPeerConnectionJSONPtr)> OnRemoteConnectionStats;

    // Parts of the peer's messages.
    Signal<rtcproto::ClipboardMesg&> SignalClientClipboard;
    Signal<rtcproto::ClipboardMesg&> SignalServerClipboard;
    signals::signal<void(rtcproto::DisplayConfigMesg)> OnServerDisplayConfig;
    Signal<rtcproto::InputEvent&> SignalInput;
    signals::signal<void(rtcproto::InputEvent)> OnInput;
    Signal<rtcproto::MediaControlMesg&> SignalMediaControl;
    signals::signal<void(rtcproto::AuthMesg)> OnAuth;
    Signal<rtcproto::AuthMesg&> SignalAuth;
    Signal<rtcproto::AddDesktopMediaStream&> SignalAddDesktopMediaStream;
    Signal<rtcproto::ErrorMesg&> SignalError;
    signals::signal<void(rtcproto::PingMesg)> OnPing;
    signals::signal<void(rtcproto::SetDesktopCaptureDisplayMesg)> OnSetCaptureDisplay;
    signals::signal<void(rtcproto::PeerInfoMesg)> OnPeerInfo;
    signals::signal<void(rtcproto::StatsMesg)> OnPeerStats;
    signals::signal<void(rtcproto::MultiPartner)> OnMultiPartner;
    signals::signal<void(rtcproto::CompressionStart)> OnCompressionStart;
    signals::signal<void(rtcproto::PointerUpdatesRequest)> OnPointerUpdatesRequest;
    signals::signal<void(rtcproto::PointerUpdateMesg)> OnPointerUpdate;
    signals::signal<void(rtcproto::ConnectionControl)> OnConnectionControl;
    signals::signal<void(rtcproto::VirtualDisplayControlMesg)> OnVirtualDisplayControl;
    signals::signal<void(rtcproto::PhysicalScreenControlMesg)> OnPhysicalScreenControl;
    signals::signal<void(rtcproto::DesktopSessionStatusMesg)> OnSessionStatus;
    signals::signal<void(std::string)> OnPeerSignal;
    signals::signal<void(rtcproto::VideoStreamEncoderControl)> OnVideoStreamEncoderControl;
    signals::signal<void(rtcproto::SetAudioCaptureDevice)> OnSetAudioCaptureDevice;
    signals::signal<void(rtcproto::AudioCaptureServerMesg)> OnAudioCaptureUpdate;
    signals::signal<void(rtcproto::AudioStreamEncoderControl)> OnAudioStreamEncoderControl;
    signals::signal<void(rtcproto::UsbRedirector)> OnUsbRedirector;

private:
    bool HasRoutingSubscribers();
    void EmitUnit(rtcproto::ControlPeerAndEvent& unit);
    bool IsOnRoute(const rtcproto::ControlPeerAndEvent& unit) const;
    void LogMessageSummary(const rtcproto::ControlPeer& message, size_t size);
    bool WriteFrame(const rtcproto::ControlPeer& message);

    void HandlePeerMessage(const rtcproto::ControlPeer& message);
    void HandleClientPart(const rtcproto::DesktopClientMesg& part);
    void HandleCaptureDisplay(const rtcproto::SetDesktopCaptureDisplayMesg& request);
    void HandleServerPart(const rtcproto::DesktopServerMesg& part);
    void HandleOtherParts(const rtcproto::ControlPeer& message);
    // Writes the drop line and returns false when the mask lacks `right`.
    bool Granted(uint32_t right, const char* dropLine);

    void HandleStateEvents(const rtcproto::ControlEvent& event);
    void HandleDesktopEvents(const rtcproto::ControlEvent& event);
    void HandleSessionEvents(const rtcproto::ControlEvent& event);
    void ApplyState(const rtcproto::ControlEvent_ControlSetStateEvent& state);
    void OnAccessMaskChanged(AccessMask& mask);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> logState_;
    const std::shared_ptr<LogComponent> logEvents_;
    const std::shared_ptr<LogComponent> logPeerIn_;
    const std::shared_ptr<LogComponent> logPeerOut_;
    ByteOutputStream* outputStream_ = nullptr;
    const std::string connectionId_;
    // Guarded by runnerMutex_: decoding threads post through it.
    mutable std::mutex runnerMutex_;
    ThreadRunner* runner_ = nullptr;
    bool runnerReleased_ = false;

    rtcproto::DisplayConfigMesg displayConfig_;
    rtcproto::SetDisplayMesg setDisplay_;
    rtcproto::PointerUpdatesRequest pointerUpdatesRequest_;
    rtcproto::PhysicalScreenControlMesg physicalScreenControl_;
    rtcproto::VirtualDisplayControlMesg virtualDisplayControl_;
    rtcproto::ActiveConnectionInfosMesg activeConnections_;
    rtcproto::SetAudioCaptureDevice audioCaptureDevice_;
    bool retinaCapture_ = false;
    bool fullRangeColor_ = false;
    int32_t encodingFormat_ = 1;
    std::vector<WebrtcStat> webrtcStats_;
    StatsPeerConnectionJSONPtr connectionStats_;
    StatsPeerConnectionJSONPtr remoteConnectionStats_;
    StatsPeerConnectionJSONPtr firstRemoteConnectionStats_;

    AccessMask accessMask_{0};
};

}  // namespace vopa
