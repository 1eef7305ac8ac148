// Presence, peer signals, wake-on-LAN and tokens of ConnectVopa.
#include <algorithm>

#include "base/logging/log.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "connect/connect_vopa.h"
#include "connect/presence_server_info.h"
#include "contacts/delimited_message.h"
#include "proto/frame_writer.h"

namespace vopa {
namespace {

std::vector<MacAddress> MacAddressesOf(const google::protobuf::RepeatedPtrField<std::string>& entries,
                                       const std::shared_ptr<LogComponent>& log) {
    std::vector<MacAddress> macs;
    for (const std::string& entry : entries) {
        // A default MacAddress gives the expected length. An entry of another length would overrun
        // the array or leave part of it unset in the copy below, so it is dropped alone and the
        // rest are kept.
        if (entry.size() != MacAddress().size()) {
            VOPA_LOG_ERROR(log, "Bad mac address size!");
            continue;
        }
        MacAddress mac;
        std::copy(entry.begin(), entry.end(), mac.begin());
        macs.push_back(mac);
    }
    return macs;
}

std::string BytesOf(const MacAddress& mac) { return std::string(mac.begin(), mac.end()); }

// Same records, matched by id, with the same tokens; order does not matter.
bool SameTokens(const ConnectTokens& stored, const ConnectTokens& updated) {
    const auto& old = stored.entries();
    const auto& fresh = updated.entries();
    // Needed because the search below starts from the old records only. With old {A} and fresh {A,
    // B}, A would be found and the added B missed.
    if (old.size() != fresh.size()) return false;
    return std::all_of(old.begin(), old.end(), [&fresh](const SignedInAccount& account) {
        const auto match = std::find_if(fresh.begin(), fresh.end(),
                                        [&account](const SignedInAccount& other) { return other.id == account.id; });
        return match != fresh.end() && match->token == account.token;
    });
}

}  // namespace

void ConnectVopa::UpdateServerList(const std::vector<ConnectServerInfo>& servers,
                                   const std::vector<MacAddress>& macAddresses, bool extraType) {
    // The lists are captured by copy, since the closure may run after the caller's own have gone.
    closures_.Post([this, servers, macAddresses, extraType] {
        connect::ConnectVopaMesgServerList& list = *presence_.mutable_server_list();
        // The new list replaces the old one completely: a server that is not passed again
        // disappears from the presence. The sessions part is not touched.
        list.Clear();
        for (const ConnectServerInfo& server : servers) {
            connect::ConnectVopaMesgServerInfo& info = *list.add_servers();
            info.set_tunnel_id(server.serverId);
            for (const auto& [key, value] : server.properties) {
                connect::ConnectVopaServerKeyValue& pair = *info.add_properties();
                pair.set_key(key);
                pair.set_value(value);
            }
        }
        for (const MacAddress& mac : macAddresses) list.add_mac_addresses(BytesOf(mac));
        list.add_rtc_versions(connect::ConnectVopaMesgServerList::RTC_VERSION_V1);
        // The first version is announced in every list and the second is added to it, so peers see
        // either V1 alone or V1 and V2.
        if (extraType) list.add_rtc_versions(connect::ConnectVopaMesgServerList::RTC_VERSION_V2);
        SendPresenceUpdate();
    });
}

void ConnectVopa::UpdateConnectedSessions(const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) {
    closures_.Post([this, sessions] {
        // Asking for the mutable part marks it as present even if no session follows. Peers can
        // then tell an empty list, meaning all sessions ended, from a presence that says nothing
        // about sessions.
        auto& list = *presence_.mutable_connected_sessions()->mutable_sessions();
        list.Clear();
        for (const auto& session : sessions) *list.Add() = session;
        SendPresenceUpdate();
    });
}

std::optional<std::string> ConnectVopa::BuildPresenceBytes() const {
    GrowableMemoryStream stream(kMaxPresenceSize);
    // Written with a length in front, the form OnPresence expects when it reads a peer's blob.
    if (!WriteDelimitedMessage(presence_, stream)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

// Sends the complete presence, not just the part that changed. Before sign-on it does nothing, as
// the connect message carries presence_ as it stands when the stream opens.
void ConnectVopa::SendPresenceUpdate() {
    if (!signedOn_) return;
    const auto presence = BuildPresenceBytes();
    if (!presence) {
        VOPA_LOG_ERROR(log_, "Could not create presence info");
        return;
    }
    // Compares the serialized bytes, so setting the same server list twice sends one update, while
    // the same servers in another order count as a change.
    if (*presence == lastPresenceSent_) {
        VOPA_LOG_DEBUG(log_, "Not sending updated presence because it's the same as the last one sent out");
        return;
    }
    VOPA_LOG_DEBUG(log_, "Already connected - sending updated local presence info");
    // Kept in step with what is sent on this connection; OnSocketConnected sets it anew for the
    // next one.
    lastPresenceSent_ = *presence;
    connect::ConnectClientMesg message;
    message.mutable_presence_info()->set_presence_blob(*presence);
    SendClientMessage(message);
}

void ConnectVopa::OnPresence(const connect::ConnectServerMesgPresence& presence) {
    VOPA_LOG_INFO(log_, "Got presence from: {} - {}", presence.peer_id(),
                  std::string(presence.online() ? "online" : "offline"));
    // Raised before the blob is looked at, so listeners learn the online state even if there is no
    // blob or it cannot be read.
    SignalStatusUpdate(presence.peer_id(), presence.online());
    if (!presence.has_presence_blob()) return;
    StaticMemoryStream blob(presence.presence_blob());
    connect::ConnectVopaMesg payload;
    if (ReadDelimitedMessage(log_, blob, payload) != proto::FrameStatus::Parsed) {
        VOPA_LOG_ERROR(log_, "Unable to get server info from presence info");
        return;
    }
    // The two parts are independent. One that is absent raises no signal, so listeners keep what
    // they knew about it.
    if (payload.has_server_list()) PublishServers(presence.peer_id(), payload.server_list());
    if (payload.has_connected_sessions()) {
        const auto& sessions = payload.connected_sessions().sessions();
        const std::vector<connect::ConnectVopaMesgConnectedSession> list(sessions.begin(), sessions.end());
        ConnectedSessionsUpdated(presence.peer_id(), list);
    }
}

void ConnectVopa::PublishServers(const std::string& peerId, const connect::ConnectVopaMesgServerList& list) {
    const std::vector<MacAddress> macs = MacAddressesOf(list.mac_addresses(), log_);
    std::vector<int32_t> types(list.rtc_versions().begin(), list.rtc_versions().end());
    // A peer that names no version is taken to support V1, so listeners are never given an empty
    // list of types.
    if (types.empty()) types.push_back(connect::ConnectVopaMesgServerList::RTC_VERSION_V1);
    // Each server is reported with the same MAC addresses and types, since these belong to the
    // peer as a whole.
    for (const auto& server : list.servers()) SignalServerInfo(ServerInfoFromPresence(peerId, server, macs, types));
}

void ConnectVopa::SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                                 const std::string& authCode, bool authFlag) {
    // Everything is captured by copy because the send happens later. Signals posted by one caller
    // keep their order.
    closures_.Post([this, peerId, connectionId, data, authCode, authFlag] {
        connect::ConnectVopaMesg payload;
        connect::ConnectVopaMesgPeerSignal& signal = *payload.mutable_peer_signal();
        signal.set_connection_id(connectionId);
        signal.set_data(data);
        // Left out when empty, so the receiver reads the field's default, which is also an empty
        // string.
        if (!authCode.empty()) signal.set_auth_code(authCode);
        connect::ConnectClientMesg message;
        connect::ConnectClientMesgSend& send = *message.mutable_send();
        send.set_target(peerId);
        send.set_payload(proto::SerializeMessage(payload).value_or(std::string()));
        // The flag travels in the outer message next to the target, not in the payload, and comes
        // back to the receiver as requires_authorization.
        if (authFlag) send.set_requires_authorization(true);
        SendClientMessage(message);
    });
}

// Unpacks a message from another peer. The sender id and payload are required; without either, the
// message is dropped before any state changes.
void ConnectVopa::OnIncomingMessage(const connect::ConnectServerMesgIncomming& incoming) {
    if (!incoming.has_sender_id()) {
        VOPA_LOG_ERROR(log_, "Got a client message without a client id");
        return;
    }
    const std::string& peerId = incoming.sender_id();
    if (!incoming.has_payload()) {
        VOPA_LOG_ERROR(log_, "Empty data from client: {}", peerId);
        return;
    }
    if (incoming.has_sender_info()) {
        // The lock ends with this block, before the signals below. The mutex is not recursive, so
        // a listener calling GetPeerInfo while it was held would deadlock.
        std::lock_guard lock(peerInfoMutex_);
        // The old entry goes first, so sender info without an email removes what was known about
        // the peer. A message with no sender info at all leaves the entry alone.
        peerInfos_.erase(peerId);
        if (!incoming.sender_info().email().empty()) peerInfos_[peerId] = incoming.sender_info();
    }
    connect::ConnectVopaMesg payload;
    if (!payload.ParseFromString(incoming.payload())) {
        VOPA_LOG_ERROR(log_, "Unable to parse incomming message from client: {}", peerId);
        return;
    }
    OnPeerSignal(peerId, payload.peer_signal(), incoming.requires_authorization());
}

void ConnectVopa::OnPeerSignal(const std::string& peerId, const connect::ConnectVopaMesgPeerSignal& signal,
                               bool authFlag) {
    const PeerMesg message{peerId, signal.connection_id(), signal.data(), signal.auth_code(), authFlag};
    const PeerAuthorization::Pair pair{peerId, message.connectionId};
    // A flagged signal passes only if this client requires authorization and Admit accepts its
    // peer, connection and code. If authorization is not required here, a flagged signal is
    // unexpected and is dropped as well. Unflagged signals skip this block.
    if (authFlag) {
        bool admitted = false;
        if (!peerAuthorizationRequired_) {
            VOPA_LOG_ERROR(log_, "Dropping message - server should not be sending these");
        } else if (authorization_.Admit(pair, message.authCode)) {
            admitted = true;
        } else {
            VOPA_LOG_WARN(log_, "Got unauthorized message from peer: {}", peerId);
        }
        if (!admitted) {
            VOPA_LOG_ERROR(log_, "Dropping unauthorized message from peer: peer:{}, connId:{}", peerId,
                           message.connectionId);
            return;
        }
    }
    // Stored only for signals that got this far, and before listeners are told, so the code is
    // already there when they ask for it by peer and connection.
    authorization_.StoreCode(pair, message.authCode);
    SignalPeerMessage(message);
    PeerMessageReceived(message);
}

void ConnectVopa::AddAuthorizedCode(const std::string& code) {
    // The authorization sets have no lock; they are used on the signalling thread only. A code
    // therefore counts for signals handled after this closure has run.
    closures_.Post([this, code] { authorization_.AddCode(code); });
}

void ConnectVopa::RemoveAuthorizedCode(const std::string& code) {
    closures_.Post([this, code] { authorization_.RemoveCode(code); });
}

void ConnectVopa::AddAuthorizedConnection(const std::string& peerId, const std::string& connectionId) {
    // An incomplete pair would name no connection, so it is ignored without a message.
    if (peerId.empty() || connectionId.empty()) return;
    closures_.Post([this, pair = PeerAuthorization::Pair{peerId, connectionId}] { authorization_.AddConnection(pair); });
}

void ConnectVopa::RemoveAuthorizedConnection(const std::string& peerId, const std::string& connectionId) {
    closures_.Post(
        [this, pair = PeerAuthorization::Pair{peerId, connectionId}] { authorization_.RemoveConnection(pair); });
}

std::string ConnectVopa::GetConnectionAuthCode(const std::string& peerId, const std::string& connectionId) const {
    std::string code;
    // The local variable may be captured by reference because Send returns only after the closure
    // has finished; Post would leave it dangling.
    closures_.Send([this, &code, pair = PeerAuthorization::Pair{peerId, connectionId}] {
        code = authorization_.StoredCode(pair);
    });
    return code;
}

bool ConnectVopa::GetPeerInfo(const std::string& peerId, connect::ConnectServerMesgPeerInfo* info) const {
    // Held through the copy, since the signalling thread may erase or replace the entry.
    std::lock_guard lock(peerInfoMutex_);
    const auto found = peerInfos_.find(peerId);
    if (found == peerInfos_.end()) return false;
    *info = found->second;
    return true;
}

ConnectPeerBridge::BridgeInfo ConnectVopa::GetBridgeInfo(const std::string& peerId) const {
    BridgeInfo bridge{Kind::ConnectService, {}};
    // The result is not needed: for an unknown peer the info keeps its default, empty value and
    // the kind is still reported.
    GetPeerInfo(peerId, &bridge.peerInfo);
    return bridge;
}

void ConnectVopa::OnIceServers(const connect::ConnectServerMesgIceServers& servers) {
    VOPA_LOG_INFO(log_, "Got ice servers");
    // Each message carries the full set, so the servers from an earlier one are dropped, not added
    // to.
    iceServers_.clear();
    for (const auto& server : servers.servers()) {
        iceServers_.push_back({server.url(), server.username(), server.password()});
    }
    SignalIceServers(iceServers_);
    IceServersUpdated(iceServers_);
}

void ConnectVopa::SendWakeOnLan(const std::vector<MacAddress>& macAddresses) {
    closures_.Post([this, macAddresses] { DoSendWakeOnLan(macAddresses); });
}

// Asks the other devices to wake the given addresses, by way of a broadcast through the service.
// When signed off, the request is dropped, not kept for later.
void ConnectVopa::DoSendWakeOnLan(const std::vector<MacAddress>& macAddresses) {
    if (!signedOn_ || macAddresses.empty()) return;
    // One reading serves both the check and the record, so the two cannot disagree about the time.
    const TimeVal now = clock_();
    if (wakeOnLanThrottle_.IsThrottled(macAddresses, now)) {
        VOPA_LOG_INFO(log_, "Ignoring wol broadcast request due to throttling");
        return;
    }
    // Recorded only for requests that pass. A throttled one leaves the record unchanged, so
    // repeated attempts do not extend the wait.
    wakeOnLanThrottle_.Record(macAddresses, now);
    connect::ConnectVopaMesg payload;
    for (const MacAddress& mac : macAddresses) payload.mutable_send_wol()->add_mac_addresses(BytesOf(mac));
    connect::ConnectClientMesg message;
    message.mutable_broadcast_send()->set_payload(proto::SerializeMessage(payload).value_or(std::string()));
    SendClientMessage(message);
}

// Receiving side of DoSendWakeOnLan on another device: it unpacks the payload and hands the
// addresses on.
void ConnectVopa::OnBroadcastMessage(const connect::ConnectServerMesgBroadcastSend& broadcast) {
    VOPA_LOG_INFO(log_, "Got broadcast mesg");
    if (!broadcast.has_payload()) {
        VOPA_LOG_ERROR(log_, "Empty broadcast message");
        return;
    }
    connect::ConnectVopaMesg payload;
    if (!payload.ParseFromString(broadcast.payload())) {
        VOPA_LOG_ERROR(log_, "Unable to parse broadcast message");
        return;
    }
    // Broadcasts with any other content are ignored without an error.
    if (!payload.has_send_wol()) return;
    VOPA_LOG_INFO(log_, "Got wol request");
    // Addresses of the wrong length have been dropped by now, so the list can be shorter than the
    // one sent, or empty.
    WakeOnLanRequested(MacAddressesOf(payload.send_wol().mac_addresses(), log_));
}

void ConnectVopa::UpdateAuthTokens(const ConnectTokens& tokens) {
    closures_.Post([this, tokens] { DoUpdateAuthTokens(tokens); });
}

void ConnectVopa::DoUpdateAuthTokens(const ConnectTokens& tokens) {
    // Only ids and tokens are compared, so the same accounts in another order cause no traffic.
    if (SameTokens(tokens_, tokens)) return;
    tokens_ = tokens;
    // When signed off, storing them is enough, as OnSocketConnected sends the stored tokens with
    // the connect message.
    if (signedOn_) SendAuthTokens();
}

// Sends the complete set each time, not the difference, together with the client info as it is
// now.
void ConnectVopa::SendAuthTokens() {
    connect::ConnectClientMesg message;
    connect::ConnectClientMesgUpdateTokens& update = *message.mutable_update_tokens();
    for (const SignedInAccount& account : tokens_.entries()) update.add_tokens(account.token);
    *update.mutable_client_info() = clientInfo_;
    SendClientMessage(message);
}

// The change comes from the service, so it is stored and announced but not sent back. If the owner
// then passes the same set to UpdateAuthTokens, SameTokens ends the round trip there.
void ConnectVopa::OnUpdateTokens(const connect::ConnectServerMesgUpdateTokens& update) {
    const std::vector<std::string> tokens(update.tokens().begin(), update.tokens().end());
    tokens_.ApplyTokens(tokens);
    SignalAuthTokensUpdated(tokens_);
    AuthTokensUpdated(tokens_);
}

void ConnectVopa::RevokeAuthTokens(const ConnectTokens& tokens) {
    closures_.Post([this, tokens] { DoRevokeAuthTokens(tokens); });
}

// Only asks the service to revoke. The stored tokens_ are not changed here, so removing the
// accounts from them is a separate step.
void ConnectVopa::DoRevokeAuthTokens(const ConnectTokens& tokens) {
    connect::ConnectClientMesg message;
    connect::ConnectClientMesgRevokeTokens& revoke = *message.mutable_revoke_tokens();
    for (const SignedInAccount& account : tokens.entries()) {
        // The log gets the account id, not the token.
        VOPA_LOG_INFO(log_, "Requesting token revocation for token id: {}", account.id);
        revoke.add_tokens(account.token);
    }
    SendClientMessage(message);
}

void ConnectVopa::OnAuthCompleted(const connect::ConnectServerMesgAuthCompleted& completed) {
    VOPA_LOG_INFO(log_, "Got auth completed");
    // If the part is absent, protobuf returns a default instance here, so the fields below are
    // read as empty strings.
    const connect::ConnectServerMesgPeerInfo& user = completed.user_info();
    const AuthCompletedInfo info{completed.state(),
                                 SignedInAccount(user.email(), completed.token(), user.first_name(),
                                                 user.last_name(), user.avatar_url(), user.team_name(), TimeVal{})};
    // The new account is only announced. It becomes part of tokens_ when a token update from the
    // owner or the service includes it.
    SignalAuthCompleted(info);
}

void ConnectVopa::SetClientInfo(const connect::ClientInfo& info) {
    // Stored on the signalling thread, where the messages that carry it are built, so no lock is
    // needed.
    closures_.Post([this, info] { clientInfo_ = info; });
}

}  // namespace vopa
