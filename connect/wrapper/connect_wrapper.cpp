/*
 * Turns the Connect client's events into changes on the computer list and into a three-valued
 * sign-on state. A server report is reduced to a protocol, matched by peer id and protocol, and
 * then either refreshes the matching records or creates one; presence and session events go to a
 * peer's records under any protocol. Events raised as signals by the client are queued to the GUI
 * runner, while the callback overrides do their work directly in the caller. The list is a
 * borrowed pointer that may be null, so each path to the records checks it first.
 */
#include "connect/wrapper/connect_wrapper.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

#include "base/logging/log.h"
#include "base/strings/mac_address.h"
#include "contacts/contact_keys.h"
#include "contacts/local_sorvel_id.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_list.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// These are the codes kept in records and used for lookups. They run one below the reported
// protocolCode: a reported 2 becomes kProtocolVnc, which is 1. kAnyProtocol is used only as a
// search filter and is never given to a new record.
constexpr int32_t kProtocolRdp = 0;
constexpr int32_t kProtocolVnc = 1;
constexpr int32_t kProtocolCorran = 2;
constexpr int32_t kAnyProtocol = 3;
constexpr int32_t kCloudConnection = 1;

// A non-zero code decides alone, so code 4 is rejected even when serverId is "rtc". Only code 0
// leaves the switch and falls back to the exact, case-sensitive serverId.
std::optional<int32_t> ProtocolOf(const ConnectServerInfo& info) {
    switch (info.protocolCode) {
        case 0: break;
        case 1: return kProtocolRdp;
        case 2: return kProtocolVnc;
        case 3: return kProtocolCorran;
        default: return std::nullopt;
    }
    if (info.serverId == "rtc") return kProtocolCorran;
    if (info.serverId == "rdp") return kProtocolRdp;
    if (info.serverId == "vnc") return kProtocolVnc;
    return std::nullopt;
}

// The direct field wins over the property, and an empty result means that neither was given.
std::string PropertyOr(const ConnectServerInfo& info, const std::string& value, const std::string& key) {
    if (!value.empty()) return value;
    const auto found = info.properties.find(key);
    return found == info.properties.end() ? std::string() : found->second;
}

// The "os" property is consulted only for type 0. Another unknown type, such as 3, gives 0 without
// looking at it.
int32_t OsTypeCodeOf(const ConnectServerInfo& info) {
    if (info.osType == 1 || info.osType == 2) return info.osType;
    if (info.osType != 0) return 0;
    const std::string os = PropertyOr(info, "", "os");
    if (os == "win") return 1;
    if (os == "mac") return 2;
    return 0;
}

std::string OsVersionOf(const ConnectServerInfo& info) {
    std::array<int64_t, 4> parts{info.osVersion[0], info.osVersion[1], info.osVersion[2], info.osVersion[3]};
    if (std::all_of(parts.begin(), parts.end(), [](int64_t part) { return part == 0; })) {
        std::string text = PropertyOr(info, "", "os-ver");
        std::replace(text.begin(), text.end(), '.', ' ');
        std::istringstream in(text);
        for (auto& part : parts) {
            // A failed read keeps the stream failed, so "10.x.5" ends as 10.0.0.0. The reset
            // matters for a number too large for int64_t, where the stream stores the largest
            // value before reporting failure.
            if (!(in >> part)) part = 0;
        }
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

bool Contains(const std::vector<int32_t>& values, int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

ConnectWrapper::ConnectWrapper(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* guiRunner,
                               ConnectVopa::EndpointsSource endpoints, std::function<std::string()> localSorvelId)
    : log_(parentLog->CreateChild("connect_wrap")),
      localSorvelId_(localSorvelId ? std::move(localSorvelId) : std::function<std::string()>(LocalSorvelId)),
      connect_(log_, std::move(endpoints)),
      server_(log_, false),
      signalConnections_("cw", guiRunner) {
    glue_.Use(&connect_, &server_);
    connect_.SetPeerAuthorizationRequired(true);
    // Both handlers capture this and touch the records, so they are queued to the GUI runner
    // instead of running on the thread that raises the signal.
    signalConnections_.ConnectAsync(connect_.PresenceAllOffline, [this] { SetAllOffline(); });
    signalConnections_.ConnectAsync(
        connect_.ConnectedSessionsUpdated,
        [this](const std::string& peerId, const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) {
            UpdateActiveSessions(peerId, sessions);
        });
}

// Connections are cut before any member is destroyed, because the handlers use this object.
ConnectWrapper::~ConnectWrapper() { signalConnections_.DisconnectAll(true); }

void ConnectWrapper::SetState(ConnectWrapperState state) {
    state_ = state;
    SignalStateChanged(this, state);
}

void ConnectWrapper::OnSignOn() { SetState(kConnectWrapperSignedOn); }

void ConnectWrapper::OnSigningIn() { SetState(kConnectWrapperSigningIn); }

void ConnectWrapper::OnClose(int32_t, int32_t) {
    // The signal comes last, so that its listeners already find the cloud computers offline and
    // state() updated.
    state_ = kConnectWrapperSignedOff;
    SetAllOffline();
    SignalStateChanged(this, state_);
}

void ConnectWrapper::OnStatusUpdate(const std::string& peerId, bool online) {
    if (!computers_) return;
    for (const auto& record : computers_->FindBySorvelId(peerId, kAnyProtocol)) record->SetBool(keys::kIsOnline, online);
}

void ConnectWrapper::SetAllOffline() {
    if (!computers_) return;
    for (const auto& record : computers_->GetAllServerContacts()) {
        // Records of another connection type keep their flag, since the cloud's presence says
        // nothing about them.
        if (record->GetInt(keys::kConnectionTypeCode) == kCloudConnection) record->SetBool(keys::kIsOnline, false);
    }
}

void ConnectWrapper::OnServerInfo(const ConnectServerInfo& info) {
    const std::optional<int32_t> protocol = ProtocolOf(info);
    if (!protocol) {
        VOPA_LOG_ERROR(log_, "Ignoring unknown tunnel id: {}", info.serverId);
        return;
    }
    // This device's own server is dropped silently, so the computer never lists itself.
    if (info.peerId == localSorvelId_()) return;
    if (!computers_) return;
    const auto known = computers_->FindBySorvelId(info.peerId, *protocol);
    if (!known.empty()) {
        for (const auto& record : known) {
            // User name and OS type are not among the refreshed fields: they are written only when
            // the record is created.
            UpdateFromServerInfo(*record, info);
            record->SetBool(keys::kIsOnline, true);
        }
        return;
    }
    std::shared_ptr<ServerContact> record = CreateServerContact(*protocol);
    record->SetConnectDisplayName(PropertyOr(info, info.name, "name"));
    record->SetUsername(PropertyOr(info, info.winUser, "winuser"));
    record->SetString(keys::kSorvelId, info.peerId);
    record->SetInt(keys::kConnectionTypeCode, kCloudConnection);
    record->SetInt(keys::kOSTypeCode, OsTypeCodeOf(info));
    record->SetBool(keys::kIsOnline, true);
    // Fills in the version, MAC addresses and RTC flags before the list sees the record. Any save
    // requested in here precedes AddContact, hence the further request after it.
    UpdateFromServerInfo(*record, info);
    computers_->AddContact(record);
    record->SaveRequested();
}

bool ConnectWrapper::UpdateFromServerInfo(ServerContact& record, const ConnectServerInfo& info) {
    bool changed = record.SetString(keys::kOSVersion, OsVersionOf(info));
    // The |= operator does not short-circuit, so every setter runs even after an earlier one has
    // reported a change.
    changed |= record.SetConnectDisplayName(PropertyOr(info, info.name, "name"));
    changed |= record.SetStringList(keys::kMacAddresses, FormatMacAddress(info.macAddresses));
    changed |= record.SetBool(keys::kSupportsRtcV1, Contains(info.serverTypes, 1));
    changed |= record.SetBool(keys::kSupportsRtcV2, Contains(info.serverTypes, 2));
    if (changed) record.SaveRequested();
    return changed;
}

// Replaces the peer's whole user list, so an empty session list clears it. A user in two sessions
// appears twice.
void ConnectWrapper::UpdateActiveSessions(const std::string& peerId,
                                          const std::vector<connect::ConnectVopaMesgConnectedSession>& sessions) {
    if (!computers_) return;
    std::vector<std::string> users;
    for (const auto& session : sessions) {
        for (const auto& user : session.users()) {
            if (!user.text_1().empty()) {
                users.push_back(user.text_1());
            } else if (!user.text_2().empty()) {
                users.push_back(user.text_2());
            } else {
                users.push_back("unknown");
            }
        }
    }
    // Sorting makes the stored list independent of the order in which sessions and users were
    // reported.
    std::sort(users.begin(), users.end());
    for (const auto& record : computers_->FindBySorvelId(peerId, kAnyProtocol))
        record->SetStringList(keys::kConnectedUsersNonPersisted, users);
    // Leaves early so that the per-session texts are not built when nobody would log them.
    if (!log_->IsEnabled(LogLevel::Debug)) return;
    VOPA_LOG_DEBUG(log_, "Active Sessions updated for: {}", peerId);
    for (const auto& session : sessions) {
        std::string text;
        for (const auto& user : session.users()) text += user.text_1() + "(" + user.text_2() + ") ";
        VOPA_LOG_DEBUG(log_, " id:{} Type:{} Users:{}", session.session_id(), static_cast<int32_t>(session.type()),
                       text);
    }
}

}  // namespace vopa
