/*
 * Holds what the service must know about this device, namely its presence, tokens and client info,
 * across connections, so that each new stream can be signed on from stored state. Public setters
 * copy their arguments into closures for the signalling thread, where the private methods change
 * that state and write messages. In the other direction the socket's bytes pass through
 * frameReader_ and dispatcher_ into the private handler overrides, which update the state and then
 * raise signals. What callers read directly from other threads, such as the proxy, the peer infos
 * and signedOn_, is guarded by a mutex or atomic.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/rtc_thread_runner.h"
#include "connect/connect_frame_reader.h"
#include "connect/connect_interface.h"
#include "connect/connect_peer_bridge.h"
#include "connect/connect_server_message_dispatcher.h"
#include "connect/peer_authorization.h"
#include "connect/service_endpoints.h"
#include "connect/wake_on_lan_throttle.h"
#include "platform/rtc/rtc_message_handler.h"
#include "proto/connect/peer_payload.pb.h"
#include "proto/connect/service.pb.h"
#include "rtc_base/proxy_info.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {
class Thread;
}

namespace vopa {

class ConnectSocket;
class LogComponent;

// The Connect service client: one TLS stream to the service, kept on a
// signalling thread of its own ("ConnectVopa Signaling"), that signs the
// device on, keeps the stream alive with pings and reconnects after every
// unexpected loss. Public calls post their work to that thread in order;
// every signal is emitted there.
class ConnectVopa : public ConnectInterface,
                    public ConnectPeerBridge,
                    public sigslot::has_slots<>,
                    public platform::RtcMessageHandler,
                    private ConnectServerMessageDispatcher::Handler {
public:
    using EndpointsSource = std::function<ServiceEndpoints()>;
    using MonotonicClock = std::function<TimeVal()>;

    // Timer message ids.
    static constexpr uint32_t kPingTimer = 0xffff;
    // The ids must differ from each other: OnMessage chooses the action by id, and CancelTimer
    // removes pending messages by it.
    static constexpr uint32_t kReconnectTimer = 0x10000;
    static constexpr uint32_t kSignOnTimeout = 0x10001;

    // Well below the silence limit, so several pings can go unanswered before the connection is
    // given up: 300000 / 59000 is a little over five.
    static constexpr int kPingIntervalMs = 59000;
    // Runs from the start of an attempt to the service's connected message, so it covers
    // connecting as well as waiting for the answer.
    static constexpr int kSignOnTimeoutMs = 120000;
    static constexpr int64_t kSilenceLimitMs = 300000;
    // Used in place of the normal delay while quickRetriesLeft_ is above zero, which
    // ResetReconnectBackoff arranges.
    static constexpr int kQuickRetryDelaySeconds = 5;
    static constexpr int kQuickRetries = 5;
    static constexpr int kReconnectDelaySeconds = 20;
    // 2 MiB, the limit given to the stream that BuildPresenceBytes writes into. If that write
    // fails, the presence is left out rather than cut short.
    static constexpr uint64_t kMaxPresenceSize = 2097152;

    // `endpoints` is read at every connection attempt; `clock` times the
    // wake-on-LAN throttle.
    explicit ConnectVopa(const std::shared_ptr<LogComponent>& parent,
                         EndpointsSource endpoints = [] { return ProcessServiceEndpoints(); },
                         MonotonicClock clock = TimeVal::Now);
    // Waits for the signalling thread to close the socket and then stops that thread, so it must
    // run on another one.
    ~ConnectVopa() override;

    // Whether flagged peer signals are checked against the authorisation
    // sets; set by the owner right after construction, before SignOn.
    void SetPeerAuthorizationRequired(bool required) { peerAuthorizationRequired_ = required; }

    void UpdateServerList(const std::vector<ConnectServerInfo>& servers, const std::vector<MacAddress>& macAddresses,
                          bool extraType) override;
    void UpdateConnectedSessions(const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) override;
    // Returns the settings for the next attempt, which may differ from those of the open
    // connection.
    rtc::ProxyInfo GetProxySettings() const override;
    void SetProxySettings(const ConnectProxySettings& settings) override;
    void UpdateAuthTokens(const ConnectTokens& tokens) override;
    void ResetReconnectBackoff() override;
    void SignOn() override;
    void SignOff() override;
    bool IsSignedOn() const override { return signedOn_; }
    std::vector<IceServer> GetIceServers() const override { return iceServers_; }
    const ConnectTokens& GetAuthTokens() const override { return tokens_; }
    // Still owned by this object; the pointer is no use after its destruction.
    rtc::Thread* GetSignalingThread() const override { return thread_.get(); }
    ThreadRunner* GetThreadRunner() const override { return threadRunner_; }
    void SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                        const std::string& authCode, bool authFlag) override;
    void SendWakeOnLan(const std::vector<MacAddress>& macAddresses) override;
    void AddAuthorizedCode(const std::string& code) override;
    void RemoveAuthorizedCode(const std::string& code) override;
    void AddAuthorizedConnection(const std::string& peerId, const std::string& connectionId) override;
    void RemoveAuthorizedConnection(const std::string& peerId, const std::string& connectionId) override;
    // Waits for the signalling thread, so it also sees the effect of closures the same caller
    // posted before.
    std::string GetConnectionAuthCode(const std::string& peerId, const std::string& connectionId) const override;
    void SetClientInfo(const connect::ClientInfo& info) override;
    void RevokeAuthTokens(const ConnectTokens& tokens) override;
    // False when the peer is unknown; *info is then left as it was.
    bool GetPeerInfo(const std::string& peerId, connect::ConnectServerMesgPeerInfo* info) const override;
    BridgeInfo GetBridgeInfo(const std::string& peerId) const override;

    void OnMessage(platform::RtcMessage& message) override;

private:
    // Connection life (signalling thread).
    void InitOnSignalingThread();
    void CloseOnSignalingThread();
    void ConnectToService();
    void OnSocketConnected();
    void OnSocketClosed();
    void ScheduleReconnect();
    void OnPingTimer();
    void OnSignOnTimeout();
    // Adds a timer without replacing one of the same id, so callers cancel first; otherwise both
    // would fire.
    void ArmTimer(uint32_t id, int delayMs);
    void CancelTimer(uint32_t id);
    void CancelConnectionTimers();

    // Framing and the service's messages.
    bool SendClientMessage(const connect::ConnectClientMesg& message);
    void OnSocketReadable();
    // Reads pieces until none waits (true) or a longest frame is buffered.
    bool ReceiveWaitingPieces();
    // False once the stream is closed.
    bool DispatchBufferedFrames();
    void OnConnected(const connect::ConnectServerMesgConnected& connected) override;
    void OnClose(const connect::ConnectServerMesgClose& close) override;
    void OnPing(const connect::ConnectServerMesgPing& ping) override;
    void OnPresenceAllOffline(const connect::ConnectServerMesgPresenceAllOffline& offline) override;
    void OnAuthCodeIdTokenRequired(const connect::ConnectServerMesgRedeemAuthCodeIDTokenRequired& part) override;
    void OnRedeemAuthCodeRequested(const connect::ConnectServerMesgRequestRedeemAuthCode& part) override;
    void OnTokenRevoked(const connect::ConnectServerMesgTokenRevoked& revoked) override;
    void OnDeviceConfig(const connect::ConnectServerMesgDeviceConfig& config) override;
    void OnForceSessionDisconnect(const connect::ConnectServerMesgForceSessionDisconnect& part) override;
    void OnSetDeviceName(const connect::ConnectServerMesgSetDeviceName& name) override;

    // Presence and peer signals.
    std::optional<std::string> BuildPresenceBytes() const;
    void SendPresenceUpdate();
    void OnPresence(const connect::ConnectServerMesgPresence& presence) override;
    // Raises one signal per server in the list, so an empty list raises none.
    void PublishServers(const std::string& peerId, const connect::ConnectVopaMesgServerList& list);
    void OnIncomingMessage(const connect::ConnectServerMesgIncomming& incoming) override;
    void OnPeerSignal(const std::string& peerId, const connect::ConnectVopaMesgPeerSignal& signal, bool authFlag);
    void OnIceServers(const connect::ConnectServerMesgIceServers& servers) override;

    // Wake-on-LAN and tokens.
    void DoSendWakeOnLan(const std::vector<MacAddress>& macAddresses);
    void OnBroadcastMessage(const connect::ConnectServerMesgBroadcastSend& broadcast) override;
    void DoUpdateAuthTokens(const ConnectTokens& tokens);
    void SendAuthTokens();
    void OnUpdateTokens(const connect::ConnectServerMesgUpdateTokens& update) override;
    void DoRevokeAuthTokens(const ConnectTokens& tokens);
    void OnAuthCompleted(const connect::ConnectServerMesgAuthCompleted& completed) override;

    // Must stay above frameReader_, whose initializer uses it: members are initialized in the
    // order of their declaration.
    const std::shared_ptr<LogComponent> log_;
    const EndpointsSource endpoints_;
    const MonotonicClock clock_;

    std::vector<IceServer> iceServers_;
    // Guards peerInfos_, which the signalling thread changes while GetPeerInfo reads it on the
    // caller's thread. It is not held while signals are raised.
    mutable std::mutex peerInfoMutex_;
    std::map<std::string, connect::ConnectServerMesgPeerInfo> peerInfos_;

    mutable std::mutex proxyMutex_;
    rtc::ProxyInfo proxy_;

    std::unique_ptr<rtc::Thread> thread_;
    // Not owned. The destructor retires it once the thread has stopped.
    ThreadRunner* threadRunner_ = nullptr;
    // Mutable because the const GetConnectionAuthCode has to run a closure on the signalling
    // thread.
    mutable RtcThreadRunner closures_;

    // Owned by the signalling thread from here on.
    std::unique_ptr<ConnectSocket> socket_;
    const ConnectFrameReader frameReader_{log_};
    // Calls back into this object through the private Handler base, so outside code cannot call
    // the handlers through this class.
    const ConnectServerMessageDispatcher dispatcher_{*this};
    // Starts at zero, so without ResetReconnectBackoff even the first loss waits the normal delay.
    int quickRetriesLeft_ = 0;
    // The whole local presence. The server list and the sessions are replaced separately, but
    // always sent together.
    connect::ConnectVopaMesg presence_;
    // Serialized bytes of the last presence sent, compared with new ones to avoid repeats.
    std::string lastPresenceSent_;
    ConnectTokens tokens_;
    // When the stream last opened or the service last spoke.
    int64_t lastHeardMs_ = 0;
    // Atomic because SignOff clears it and IsSignedOn reads it on the caller's thread.
    std::atomic<bool> signedOn_{false};
    PeerAuthorization authorization_;
    WakeOnLanThrottle wakeOnLanThrottle_;
    // 1 until the service sends a close message with its own code; ConnectToService puts it back
    // for each attempt.
    int32_t closeCode_ = 1;
    // Goes out with the next connect message or token update; changing it sends nothing by itself.
    connect::ClientInfo clientInfo_;
    // Tells a close asked for by SignOff from a loss, after which a reconnect is due.
    bool userDisconnect_ = false;
    // Atomic because the owner sets it on its own thread and the signalling thread reads it.
    std::atomic<bool> peerAuthorizationRequired_{false};
};

}  // namespace vopa
