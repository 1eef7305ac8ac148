#include "contacts/contact_from_url.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "contacts/case_insensitive_less.h"
#include "contacts/domain_user.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

constexpr uint16_t kRdpPort = 3389;
constexpr uint16_t kVncPort = 5900;

bool IsLinkSettable(std::string_view name) {
    const CaseInsensitiveLess less;
    return std::any_of(kLinkSettableKeys.begin(), kLinkSettableKeys.end(),
                       [&](std::string_view key) { return !less(name, key) && !less(key, name); });
}

void SetProtocol(ServerContact& contact, int32_t protocol, uint16_t port) {
    contact.SetInt(keys::kProtocolTypeCode, protocol);
    contact.SetTcpPort(port);
}

}  // namespace

std::shared_ptr<ServerContact> CreateContactFromUrl(const Url& url) {
    auto contact = std::make_shared<ServerContact>();
    const std::string protocol = url.QueryValue("protocol");
    if (url.scheme == "rdp" || protocol == "rdp") {
        SetProtocol(*contact, protocol_type::kRdp, kRdpPort);
    } else if (url.scheme == "vnc" || protocol == "vnc") {
        SetProtocol(*contact, protocol_type::kVnc, kVncPort);
    } else if (protocol == "corran") {
        SetProtocol(*contact, protocol_type::kCorran, kCorranDefaultPort);
    } else {
        SetProtocol(*contact, protocol_type::kRdp, kRdpPort);
    }
    contact->SetTcpHostName(url.host);
    if (!url.user.empty()) {
        const DomainUser parts = SplitDomainUser(url.user);
        contact->SetSecureString(keys::kUsername, parts.user, /*writeThrough=*/false);
        contact->SetSecureString(keys::kDomain, parts.domain, /*writeThrough=*/false);
    }
    contact->SetPasswordNonPersisted(url.password);
    contact->SetString(keys::kPreConnectAuthCodeNonPersisted, url.QueryValue("authcode"));
    if (url.port > 0 && url.port <= UINT16_MAX) contact->SetTcpPort(static_cast<uint16_t>(url.port));
    // The items come in byte order of their names; a later one wins.
    for (const auto& [name, text] : url.queryItems) {
        if (IsLinkSettable(name)) contact->SetFromString(name, text);
    }
    const bool cloud = !contact->GetString(keys::kSorvelId).empty();
    contact->SetInt(keys::kConnectionTypeCode, cloud ? connection_type::kCloud : connection_type::kDirect);
    if (contact->GetInt(keys::kProtocolTypeCode) == protocol_type::kCorran && !cloud) return nullptr;
    return contact;
}

}  // namespace vopa
