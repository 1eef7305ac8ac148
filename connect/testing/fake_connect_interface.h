/*
 * Implements the Connect client and the peer bridge in one object, so a test can pass it wherever
 * either is expected. The overrides work on public members alone: none raises a signal or waits
 * for anything. Some records are histories that grow with each call, others hold just the latest
 * value, and a test has to know which it reads. No lock guards them, so calls from several threads
 * need ordering by the test.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "connect/connect_interface.h"
#include "connect/connect_peer_bridge.h"
#include "contacts/connect_tokens.h"
#include "proto/connect/service.pb.h"

namespace vopa::testing {

// A Connect client without a service: it records what it is asked to do and
// answers from members a test sets. Tests raise its signals directly.
class FakeConnectInterface : public ConnectInterface, public ConnectPeerBridge {
public:
    struct SentPeerSignal {
        std::string peerId;
        std::string connectionId;
        std::string data;
        std::string authCode;
        bool authFlag = false;

        // Compares all five fields, so a test can check a whole signal, or the whole list of them,
        // in one step.
        friend bool operator==(const SentPeerSignal&, const SentPeerSignal&) = default;
    };
    using ConnectionKey = std::pair<std::string, std::string>;  // peer id, connection id

    void UpdateServerList(const std::vector<ConnectServerInfo>& servers, const std::vector<MacAddress>& macs,
                          bool extraType) override {
        // Each list of servers is kept, but the addresses and the flag are those of the last call.
        serverLists.push_back(servers);
        serverMacAddresses = macs;
        serverListExtraType = extraType;
    }
    void UpdateConnectedSessions(const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) override {
        connectedSessions = sessions;
    }
    rtc::ProxyInfo GetProxySettings() const override { return proxyInfo; }
    // Kept apart from proxyInfo: setting a proxy here does not change what GetProxySettings
    // answers.
    void SetProxySettings(const ConnectProxySettings& settings) override { proxySettings = settings; }
    // Writes the member that GetAuthTokens returns, so an update is read back, even through a
    // reference obtained earlier.
    void UpdateAuthTokens(const ConnectTokens& tokens) override { authTokens = tokens; }
    void ResetReconnectBackoff() override { ++backoffResets; }
    // Counts the request without granting it; IsSignedOn stays as it was until the test sets
    // signedOn.
    void SignOn() override { ++signOnCalls; }
    // Unlike SignOn, this takes effect immediately.
    void SignOff() override {
        signedOn = false;
        ++signOffCalls;
    }
    bool IsSignedOn() const override { return signedOn; }
    std::vector<IceServer> GetIceServers() const override { return iceServers; }
    const ConnectTokens& GetAuthTokens() const override { return authTokens; }
    rtc::Thread* GetSignalingThread() const override { return signalingThread; }
    ThreadRunner* GetThreadRunner() const override { return threadRunner; }
    void SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                        const std::string& authCode, bool authFlag) override {
        sentPeerSignals.push_back({peerId, connectionId, data, authCode, authFlag});
    }
    void SendWakeOnLan(const std::vector<MacAddress>& macs) override { wakeOnLanRequests.push_back(macs); }
    // A set keeps no order and merges duplicates: a code added twice is gone after one removal.
    void AddAuthorizedCode(const std::string& code) override { authorizedCodes.insert(code); }
    void RemoveAuthorizedCode(const std::string& code) override { authorizedCodes.erase(code); }
    void AddAuthorizedConnection(const std::string& peerId, const std::string& connectionId) override {
        // A pair with either half empty is dropped, so {"peer", ""} never shows up among the
        // authorized connections.
        if (!peerId.empty() && !connectionId.empty()) authorizedConnections.insert({peerId, connectionId});
    }
    void RemoveAuthorizedConnection(const std::string& peerId, const std::string& connectionId) override {
        authorizedConnections.erase({peerId, connectionId});
    }
    // Answers from connectionAuthCodes, whether or not the pair was authorized. An unknown pair
    // gives an empty string, and the lookup adds no entry.
    std::string GetConnectionAuthCode(const std::string& peerId, const std::string& connectionId) const override {
        const auto found = connectionAuthCodes.find({peerId, connectionId});
        return found == connectionAuthCodes.end() ? std::string() : found->second;
    }
    void SetClientInfo(const connect::ClientInfo& info) override { clientInfo = info; }
    // Records the request; authTokens keeps its value even if the same tokens are revoked.
    void RevokeAuthTokens(const ConnectTokens& tokens) override { revokedTokens.push_back(tokens); }
    // For an unknown peer it returns false and leaves *info untouched; for a known one info must
    // not be null.
    bool GetPeerInfo(const std::string& peerId, connect::ConnectServerMesgPeerInfo* info) const override {
        const auto found = peerInfos.find(peerId);
        if (found == peerInfos.end()) return false;
        *info = found->second;
        return true;
    }
    BridgeInfo GetBridgeInfo(const std::string& peerId) const override {
        BridgeInfo bridge{Kind::ConnectService, {}};
        // The result can be ignored: for an unknown peer the info simply stays in its default
        // state.
        GetPeerInfo(peerId, &bridge.peerInfo);
        return bridge;
    }

    // Answers.
    bool signedOn = false;
    rtc::ProxyInfo proxyInfo;
    std::vector<IceServer> iceServers;
    ConnectTokens authTokens;
    // Null until a test sets them; the fake does not own either of these two objects.
    rtc::Thread* signalingThread = nullptr;
    ThreadRunner* threadRunner = nullptr;
    std::map<ConnectionKey, std::string> connectionAuthCodes;
    std::map<std::string, connect::ConnectServerMesgPeerInfo> peerInfos;

    // Requests.
    std::vector<std::vector<ConnectServerInfo>> serverLists;
    std::vector<MacAddress> serverMacAddresses;
    bool serverListExtraType = false;
    std::vector<connect::ConnectVopaMesgConnectedSession> connectedSessions;
    ConnectProxySettings proxySettings;
    int backoffResets = 0;
    int signOnCalls = 0;
    int signOffCalls = 0;
    std::vector<SentPeerSignal> sentPeerSignals;
    std::vector<std::vector<MacAddress>> wakeOnLanRequests;
    std::set<std::string> authorizedCodes;
    std::set<ConnectionKey> authorizedConnections;
    connect::ClientInfo clientInfo;
    std::vector<ConnectTokens> revokedTokens;
};

}  // namespace vopa::testing
