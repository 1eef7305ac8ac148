#pragma once

#include <rtc_base/proxy_info.h>
#include <rtc_base/third_party/sigslot/sigslot.h>

#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/strings/mac_address.h"
#include "connect/connect_server_info.h"
#include "contacts/connect_tokens.h"
#include "contacts/signed_in_account.h"
#include "proto/connect/peer_payload.pb.h"
#include "proto/connect/service.pb.h"

namespace rtc {
class Thread;
}

namespace vopa {

class ThreadRunner;

// The face of the Connect service client: the rest of the system holds this
// and never the implementation. "Posted" operations only queue their work
// on the signalling thread; everything arriving from the service is
// reported through the signals, emitted on the signalling thread.
class ConnectInterface {
public:
    struct IceServer {
        std::string url;
        std::string username;
        std::string password;  // the TURN credential

        friend bool operator==(const IceServer&, const IceServer&) = default;
    };

    // One peer signal received from a peer.
    struct PeerMesg {
        std::string peerId;  // the sending device; empty on the LAN
        std::string connectionId;
        std::string data;
        std::string authCode;  // empty when absent
        // The service flagged the message as needing authorisation and it
        // passed this client's authorisation sets.
        bool authFlag = false;

        friend bool operator==(const PeerMesg&, const PeerMesg&) = default;
    };

    // The result of a browser sign-in.
    struct AuthCompletedInfo {
        std::string state;  // the nonce the sign-in dialog sent
        SignedInAccount account;

        friend bool operator==(const AuthCompletedInfo&, const AuthCompletedInfo&) = default;
    };

    // Each signal has its own lock; receivers derive from sigslot::has_slots<>.
    template <typename... Args>
    using Signal = sigslot::signal_with_thread_policy<sigslot::multi_threaded_local, Args...>;

    ConnectInterface() = default;
    ConnectInterface(const ConnectInterface&) = delete;
    ConnectInterface& operator=(const ConnectInterface&) = delete;
    // Disconnects every receiver of every signal.
    virtual ~ConnectInterface() = default;

    // Posted. The service reads only serverId and properties of each server.
    virtual void UpdateServerList(const std::vector<ConnectServerInfo>& servers,
                                  const std::vector<MacAddress>& macAddresses, bool extraType) = 0;
    // Posted.
    virtual void UpdateConnectedSessions(const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) = 0;
    // The proxy in use; safe from any thread.
    virtual rtc::ProxyInfo GetProxySettings() const = 0;
    // Safe from any thread; takes effect at the next connection.
    virtual void SetProxySettings(const ConnectProxySettings& settings) = 0;
    // Posted.
    virtual void UpdateAuthTokens(const ConnectTokens& tokens) = 0;
    virtual void ResetReconnectBackoff() = 0;
    virtual void SignOn() = 0;
    // Clears the signed-on state at once, then posts the rest.
    virtual void SignOff() = 0;
    bool IsSignedOff() const { return !IsSignedOn(); }
    // Meant for the signalling thread; elsewhere only a hint.
    virtual bool IsSignedOn() const = 0;
    // A copy; meant for the signalling thread.
    virtual std::vector<IceServer> GetIceServers() const = 0;
    // The live list, which later token updates change; meant for the
    // signalling thread.
    virtual const ConnectTokens& GetAuthTokens() const = 0;
    virtual rtc::Thread* GetSignalingThread() const = 0;
    virtual ThreadRunner* GetThreadRunner() const = 0;
    // Posted.
    virtual void SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                                const std::string& authCode, bool authFlag) = 0;
    virtual void SendWakeOnLan(const std::vector<MacAddress>& macAddresses) = 0;
    virtual void AddAuthorizedCode(const std::string& code) = 0;
    virtual void RemoveAuthorizedCode(const std::string& code) = 0;
    // Nothing happens when either id is empty.
    virtual void AddAuthorizedConnection(const std::string& peerId, const std::string& connectionId) = 0;
    virtual void RemoveAuthorizedConnection(const std::string& peerId, const std::string& connectionId) = 0;
    // Empty when none is stored. Runs on the signalling thread; a caller on
    // another thread waits for it.
    virtual std::string GetConnectionAuthCode(const std::string& peerId, const std::string& connectionId) const = 0;
    virtual void SetClientInfo(const connect::ClientInfo& info) = 0;
    virtual void RevokeAuthTokens(const ConnectTokens& tokens) = 0;
    // Copies the peer's details into `info` and returns true when the peer
    // is known; leaves `info` alone otherwise. Safe from any thread.
    virtual bool GetPeerInfo(const std::string& peerId, connect::ConnectServerMesgPeerInfo* info) const = 0;

    Signal<const std::string&, bool> SignalStatusUpdate;  // peer id, online
    Signal<const ConnectServerInfo&> SignalServerInfo;
    Signal<> SignalSignOn;
    signals::signal<void()> SignedOn;  // after SignalSignOn
    Signal<> SignalSigningIn;
    Signal<int32_t, int32_t> SignalClose;  // reason, error (a Windows socket number, or a name-resolution code below 0)
    Signal<const ConnectTokens&> SignalAuthTokensUpdated;
    Signal<const PeerMesg&> SignalPeerMessage;
    Signal<const std::vector<IceServer>&> SignalIceServers;
    signals::signal<void(const std::vector<IceServer>&)> IceServersUpdated;  // after SignalIceServers
    Signal<const AuthCompletedInfo&> SignalAuthCompleted;
    signals::signal<void(std::vector<MacAddress>)> WakeOnLanRequested;
    signals::signal<void()> PresenceAllOffline;
    signals::signal<void(const std::string&, const std::string&)> AuthCodeIdTokenRequired;
    signals::signal<void(const std::string&, const std::string&)> RedeemAuthCodeRequested;
    signals::signal<void(const std::string&)> TokenRevoked;
    signals::signal<void(const ConnectTokens&)> AuthTokensUpdated;  // after SignalAuthTokensUpdated
    signals::signal<void(const connect::ConnectDeviceConfig&)> DeviceConfigReceived;
    signals::signal<void()> DeviceConfigFlagSet;
    signals::signal<void(const std::string&)> DeviceNameChanged;
    // peer id, its connected sessions
    signals::signal<void(const std::string&, const std::vector<connect::ConnectVopaMesgConnectedSession>&)>
        ConnectedSessionsUpdated;
    signals::signal<void(const connect::ConnectServerMesgForceSessionDisconnect&)> ForceSessionDisconnect;
};

}  // namespace vopa
