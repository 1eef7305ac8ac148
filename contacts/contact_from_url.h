#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "base/strings/url.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"

namespace vopa {

// The properties the query of an open link may set, in any letter case: the
// ordinary connection, display and input settings. A link comes from any web
// page, so it never reaches the record's identity, kind or file
// ("UniqueId", "TypeCode", "PathNonPersisted"), its secrets, or settings
// that hand local resources to the remote side (drives, printers, the
// clipboard) or weaken its log-on. The connection type is not listed: it
// always follows whether the link gives a SorvelId.
inline constexpr std::array<std::string_view, 21> kLinkSettableKeys = {
    contact_keys::kTcpHostName,
    contact_keys::kTcpPort,
    contact_keys::kProtocolTypeCode,
    contact_keys::kSorvelId,
    contact_keys::kColorDepthCode,
    contact_keys::kRdpPerformanceFlags,
    contact_keys::kWindowPerMonitor,
    contact_keys::kSelectedDisplayId,
    contact_keys::kMaxFrameRate,
    contact_keys::kResolutionWidth,
    contact_keys::kResolutionHeight,
    contact_keys::kServerStartInWindowType,
    contact_keys::kMatchScreenResolution,
    contact_keys::kChangeResolution,
    contact_keys::kRDPConnectionBarInFullscreen,
    contact_keys::kUseVirtualMonitors,
    contact_keys::kNumberOfVirtualMonitors,
    contact_keys::kColorQuality,
    contact_keys::kKeyboardInputProfileId,
    contact_keys::kMouseCursorUpdates,
    contact_keys::kUseStylusRemoting,
};

// A computer for one connection from an open link: the protocol from the
// scheme or the "protocol" item ("rdp" or anything unknown RDP on 3389, "vnc"
// VNC on 5900, "corran" Corran on 35384), the link's host, port, access code
// ("authcode") and the settings of kLinkSettableKeys its query names (a bad
// number leaves its setting as it was). Reached by SorvelId when the link
// gives one, else directly. The link's user name and password stay in
// memory, the password as the run-only "PasswordNonPersisted": nothing is
// written to secure storage. None for Corran without a SorvelId.
std::shared_ptr<ServerContact> CreateContactFromUrl(const Url& url);

}  // namespace vopa
