#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal_connections.h"
#include "contacts/proto/input_profiles.pb.h"
#include "protocol/monitor_info.h"
#include "protocol/rd_client_base.h"
#include "protocol/rd_directional_info.h"
#include "session/rd_client_events.h"
#include "session/rd_pointer_cache.h"
#include "session/rd_session_control.h"
#include "session/session_failure_texts.h"
#include "transport/session_state.h"

class SessionManager;
class TransportAggregator;

namespace vopa {

class ConnectInterface;
class InputProfileHelper;
class LogComponent;
class PeerConnectionsServer;
class Preferences;
class RDAudioPlaybackRtAudio;
class RTCProtocol;
class ServerContact;
class SessionPump;
class ThreadRunner;
class TrackedRunner;
namespace ui {
class SessionMenuModel;
}

// One session of one computer record, driven from the GUI thread: it owns
// the pump, the protocol client, the transport chain and the session manager,
// turns their reports into the session control's state and forwards local
// input to the protocol client through the key mapper.
class RDSession {
public:
    using SessionControl = RDSessionControl;

    // What the session reads besides its record; the process's own objects
    // unless a test gives others.
    struct Dependencies {
        InputProfileHelper* profiles = nullptr;
        Preferences* preferences = nullptr;
        // Makes the Corran client; null makes an RTCProtocol.
        using MakeProtocol = std::function<std::unique_ptr<RTCProtocol>(const std::shared_ptr<LogComponent>&)>;
        MakeProtocol makeProtocol;
    };

    RDSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
              std::shared_ptr<ServerContact> contact, ConnectInterface* connect, PeerConnectionsServer* server);
    RDSession(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
              std::shared_ptr<ServerContact> contact, ConnectInterface* connect, PeerConnectionsServer* server,
              Dependencies dependencies);
    RDSession(const RDSession&) = delete;
    RDSession& operator=(const RDSession&) = delete;
    ~RDSession();

    void StartSession();
    // Tears the running session down on its pump and resets the visible
    // state; the session can be started again.
    void StopSession();

    void EnsureMessagePump();
    void EnsureProtocolInitialized();
    void EnsureTransportsInitialized();
    bool UsesInteractiveAuth() const;
    void SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory> factory);

    const std::shared_ptr<SessionControl>& GetSessionControl() const { return control_; }
    const std::shared_ptr<RDClientEvents>& events() const { return events_; }
    const std::shared_ptr<ServerContact>& contact() const { return contact_; }
    const std::shared_ptr<LogComponent>& log() const { return log_; }
    ThreadRunner* guiRunner() const { return guiRunner_; }
    // The protocol client while one exists; calls into it from the GUI
    // thread are moved to the pump by the client itself.
    RDClientBase* protocol() const;
    const RDPointerCache& pointerCache() const { return pointerCache_; }
    // The remote pointer image of `id` from the cache; empty when not held.
    std::shared_ptr<RDPointer> FindPointer(const std::string& id) { return pointerCache_.Find(id); }
    // The session menus, from EnsureProtocolInitialized until StopSession.
    ui::SessionMenuModel* menuModel() const { return menuModel_.get(); }

    // Action 2 is a press, 1 a release.
    void SendKeyEvent(uint32_t remoteKeyCode, uint32_t action);
    // Caps Lock's toggle state; the lock kind is not used.
    void SendKeyboardLockState(int32_t lockKind, uint32_t state);
    void SendMouseEvent(const double point[2], uint16_t buttons, const RDDirectionalInfo& info);
    // Window coordinates are divided by it before they reach the remote side.
    void SetScale(double scale) { scale_ = scale; }

    // "all", "primary" or a display's id.
    void SelectMonitor(const std::string& monitorId);
    void SelectNextMonitor();
    std::string GetSelectedMonitorID() const;
    // The monitor layout handed to the protocol while "ChangeResolution" is on.
    void SetMonitorLayout(std::vector<MonitorInfo> layout) { monitorLayout_ = std::move(layout); }
    const std::vector<MonitorInfo>& GetMonitorLayout() const { return monitorLayout_; }

    void ReloadKeyMapper();
    client::InputProfile GetInputProfile() const;

    // The session manager's state report as the session control's status.
    void OnSessionStateChanged(_SessionState state);
    // The last failure's title and message; returns a SessionFailureAction.
    int32_t GetErrorMessage(std::string& title, std::string& message) const;
    SessionFailure GetFailure() const;
    // Ends the running connection, when there is one; the session stays built.
    void Disconnect();

    // The session manager reports the connection up.
    bool IsConnected() const;

private:
    void CreateKeyMapper();
    void OnScheduleTimer(KeyMapper& mapper, KeyMapper::TimerInfo& info);
    void OnContactChanged(const std::string& key);
    void InitRDEvents();
    void InitProtocol(RTCProtocol& protocol);
    std::unique_ptr<RDClientBase> MakeVncProtocol();
    void ForwardFrames(RDClientBase& protocol);
    void StartAudioPlayback(RDClientBase& protocol);
    std::unique_ptr<TransportAggregator> MakeChain();
    // The chain's transports and the manager are gone on the pump, then the
    // pump itself.
    void TearDownOnPump();
    // Reports of a stopped run still queued for the GUI are ignored.
    bool IgnoresStaleReports() const { return staleReportBarriers_ > 0; }
    void OnHostCertificateAccepted(const std::string& der);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> keyLog_;
    const std::shared_ptr<LogComponent> mapperLog_;
    ThreadRunner* const guiRunner_;
    const std::shared_ptr<ServerContact> contact_;
    ConnectInterface* connect_;
    PeerConnectionsServer* const server_;
    InputProfileHelper& profiles_;
    Preferences& preferences_;
    const Dependencies::MakeProtocol makeProtocol_;

    std::shared_ptr<SessionControl> control_;
    std::shared_ptr<RDClientEvents> events_;
    // Deleted on the pump thread, in this order: manager, chain, protocol.
    std::unique_ptr<SessionManager> manager_;
    std::unique_ptr<TransportAggregator> aggregator_;
    std::unique_ptr<RDClientBase> protocol_;
    std::unique_ptr<SessionPump> pump_;
    std::unique_ptr<RDAudioPlaybackRtAudio> audioPlayback_;
    std::unique_ptr<ui::SessionMenuModel> menuModel_;
    std::vector<MonitorInfo> monitorLayout_;
    std::shared_ptr<BitmapStorageFactory> storageFactory_;
    RDPointerCache pointerCache_;
    std::map<KeyMapper::TimerId, std::unique_ptr<TrackedRunner>> keyTimers_;

    int32_t errorCode_ = 0;
    int32_t errorSubcode_ = 0;
    std::string errorText_;
    bool reconnectNow_ = false;
    int32_t errorDomain_ = 0;
    int32_t transportError_ = 0;
    // Whether the running chain's TLS step holds the computer to a pinned certificate.
    bool hostCertificatePinned_ = false;
    double scale_ = 1.0;
    int staleReportBarriers_ = 0;

    // Subscriptions to the key mapper in use.
    std::unique_ptr<SignalConnections> keyMapperConnections_;
    // Subscriptions to the protocol client of the current run.
    std::unique_ptr<SignalConnections> protocolConnections_;
    // Last, so that no subscription outlives the members it uses.
    SignalConnections connections_;
};

}  // namespace vopa
