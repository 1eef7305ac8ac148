/*
 * Loads the settings of one or more selected computers into one set of fields and saves the edited
 * fields back to each of them. SetContacts has to come first: it keeps the selection and its RDP
 * subset, which Load and Save work on. Load shows a value where the computers agree and a mixed
 * state (empty text, partial check box, no radio button, blank entry) where they differ. Save
 * reads that mixed state as "leave alone", so untouched differences survive. Which settings a
 * computer receives depends on its protocol.
 */
#include "ui/settings/server_settings_form.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

#include "base/logging/log.h"
#include "contacts/contact_keys.h"
#include "contacts/display_names.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_views.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

constexpr std::size_t kMaxHostBytes = 511;
constexpr int32_t kBlankResolution = 0;
constexpr int32_t kMatchCurrentDisplay = 2;
// Has to differ from -1 (none), 0 (same as this PC) and the counts, because Save recognises the
// blank entry by this value.
constexpr int32_t kBlankVirtualDisplays = -2;
constexpr int32_t kNoVirtualDisplays = -1;

bool IsDirect(const ServerContact& contact) {
    return contact.GetInt(keys::kConnectionTypeCode) == connection_type::kDirect;
}

// For an empty selection All is true and Any is false, so callers rule that case out first.
bool All(const ServerContacts& contacts, const std::function<bool(const ServerContact&)>& test) {
    return std::all_of(contacts.begin(), contacts.end(), [&](const auto& c) { return test(*c); });
}
bool Any(const ServerContacts& contacts, const std::function<bool(const ServerContact&)>& test) {
    return std::any_of(contacts.begin(), contacts.end(), [&](const auto& c) { return test(*c); });
}
std::function<bool(const ServerContact&)> HasProtocol(int32_t protocol) {
    return [protocol](const ServerContact& c) { return GetProtocolType(c) == protocol; };
}

// Whether every computer of `range` has the first one's value.
template <typename F>
bool CommonPropertyValue(const ServerContacts& range, F value) {
    // Fewer than two computers always agree. This also keeps front() from being called on an empty
    // range, but callers that then read the first computer must check for emptiness themselves.
    if (range.size() < 2) return true;
    const auto reference = value(*range.front());
    return std::all_of(range.begin() + 1, range.end(), [&](const auto& c) { return value(*c) == reference; });
}

// An absent number compares as the lowest one.
int32_t StoredInt(const ServerContact& contact, std::string_view key) {
    return contact.HasKey(key) ? contact.GetInt(key) : INT32_MIN;
}

int32_t NormalisedOsType(const ServerContact& contact) {
    // Codes other than Windows and Mac are folded into one, so two computers with different
    // unlisted codes still count as having the same system type.
    const int32_t os = StoredInt(contact, keys::kOSTypeCode);
    return os == os_type::kWindows || os == os_type::kMac ? os : os_type::kUnknown;
}

// -1 without virtual displays, else their count.
int32_t VirtualDisplays(const ServerContact& contact) {
    // The count is ignored while the flag is off: computers with leftover counts of 2 and 3 both
    // give -1 and count as equal.
    return contact.GetBool(keys::kUseVirtualMonitors) ? StoredInt(contact, keys::kNumberOfVirtualMonitors)
                                                      : kNoVirtualDisplays;
}

CheckState CheckOf(bool common, bool checked) {
    if (!common) return CheckState::Partial;
    return checked ? CheckState::Checked : CheckState::Unchecked;
}

CheckState BoolCheck(const ServerContacts& range, std::string_view key) {
    // Needed for the RDP subset, which can be empty while the selection is not; front() below
    // would be invalid then.
    if (range.empty()) return CheckState::Unchecked;
    const bool common = CommonPropertyValue(range, [&](const ServerContact& c) { return c.GetBool(key); });
    return CheckOf(common, range.front()->GetBool(key));
}

// The group's button for `value`, when the range shares it and a button has
// that id.
RadioField RadioOf(const ServerContacts& range, const std::function<int32_t(const ServerContact&)>& value,
                   std::initializer_list<int32_t> ids) {
    // No button is checked for an empty or mixed range or for a value without a button. The save
    // methods skip a group without a checked button, so the stored values stay.
    if (range.empty() || !CommonPropertyValue(range, value)) return {};
    const int32_t first = value(*range.front());
    if (std::find(ids.begin(), ids.end(), first) == ids.end()) return {};
    return {first};
}

template <typename Value>
int FindEntry(const ChoiceField<Value>& field, const Value& value) {
    for (int i = 0; i < static_cast<int>(field.entries.size()); ++i) {
        // Separators carry a value too, for instance 0 in the virtual display list, and must not
        // be found in place of a real entry.
        if (!field.entries[i].separator && field.entries[i].value == value) return i;
    }
    return -1;
}

void WriteCheck(CheckState state, const std::function<void(bool)>& write) {
    // Partial means that the computers differ and the user did not decide, so nothing is written.
    if (state != CheckState::Partial) write(state == CheckState::Checked);
}

}  // namespace

const std::array<PerformanceBox, 5>& PerformanceBoxes() {
    // The first four bits switch an effect off, so their box is checked while the bit is clear;
    // font smoothing is checked while its bit is set. The position here is also the index into the
    // performance field, for loading and for saving.
    static constexpr std::array<PerformanceBox, 5> kBoxes{{
        {rdp_performance::kNoThemes, false},
        {rdp_performance::kNoWallpaper, false},
        {rdp_performance::kNoFullWindowDrag, false},
        {rdp_performance::kNoMenuAnimations, false},
        {rdp_performance::kFontSmoothing, true},
    }};
    return kBoxes;
}

std::string FormatAddress(const std::string& host, int32_t port) {
    // More than one colon marks an IPv6 host, which needs brackets to keep its own colons apart
    // from the port's: "fe80::1" with port 80 becomes "[fe80::1]:80". Port 0 is left out, and
    // ParseAddress reads a missing port as 0 again.
    const bool bracketed = std::count(host.begin(), host.end(), ':') > 1;
    std::string text = bracketed ? "[" + host + "]" : host;
    if (port != 0) text += ":" + std::to_string(port);
    return text;
}

// Gives no result for an unclosed bracket, a host over 511 bytes or a port outside 0 to 65535. A
// missing or non-numeric port is not an error but comes back as 0, which Save replaces.
std::optional<ParsedAddress> ParseAddress(const std::string& text) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size() && text[close + 1] == ':') port = text.substr(close + 2);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else {
        // No colon, or several without brackets: the whole text is the host, so a bare "fe80::1"
        // is accepted with port 0.
        host = text;
    }
    if (host.size() > kMaxHostBytes) return std::nullopt;

    // Read as atoi reads it: blanks, a sign, then digits up to the first other character.
    std::size_t at = port.find_first_not_of(" \t\n\v\f\r");
    bool negative = false;
    if (at != std::string::npos && (port[at] == '+' || port[at] == '-')) negative = port[at++] == '-';
    uint32_t number = 0;
    for (; at != std::string::npos && at < port.size() && port[at] >= '0' && port[at] <= '9'; ++at) {
        number = number * 10 + (port[at] - '0');
        // Checked after each digit, so the number cannot overflow however many digits follow.
        if (number > 65535) return std::nullopt;
    }
    // "-0" still passes as 0, while "-5" is refused.
    if (negative && number != 0) return std::nullopt;
    return ParsedAddress{host, static_cast<uint16_t>(number)};
}

ServerSettingsForm::ServerSettingsForm(Preferences& preferences, std::shared_ptr<LogComponent> log)
    : preferences_(preferences), log_(std::move(log)) {}

void ServerSettingsForm::SetContacts(ServerContacts contacts) {
    contacts_ = std::move(contacts);
    // Without this a second selection would keep the RDP computers of the first.
    rdpContacts_.clear();
    for (const auto& contact : contacts_) {
        // Keeps the selection's order, so the front of this list is the first RDP computer
        // selected.
        if (GetProtocolType(*contact) == protocol_type::kRdp) rdpContacts_.push_back(contact);
    }
}

ServerSettingsFields ServerSettingsForm::Load(const client::InputProfiles& profiles) const {
    ServerSettingsFields f;
    // The calls to front() below rely on this check.
    if (contacts_.empty()) return f;
    const ServerContact& first = *contacts_.front();
    const bool anyRdp = Any(contacts_, HasProtocol(protocol_type::kRdp));
    const bool allRdp = All(contacts_, HasProtocol(protocol_type::kRdp));
    const bool anyCorran = Any(contacts_, HasProtocol(protocol_type::kCorran));
    const bool allCorran = All(contacts_, HasProtocol(protocol_type::kCorran));
    const bool allVnc = All(contacts_, HasProtocol(protocol_type::kVnc));

    using Page = ServerSettingsPage;
    // The order of these steps is the order of the pages. One direct computer is enough for the
    // address page, while the last page is left out only when the whole selection is direct.
    if (Any(contacts_, IsDirect)) f.pages.push_back(Page::Address);
    if (!allVnc) f.pages.insert(f.pages.end(), {Page::AutoLogon, Page::Display});
    if (!allRdp && !allVnc) f.pages.insert(f.pages.end(), {Page::RtcSharing, Page::InputProfile});
    if (anyRdp) f.pages.insert(f.pages.end(), {Page::RdpQuality, Page::RdpSharing, Page::RdpPerformance});
    if (anyCorran) f.pages.push_back(Page::Privacy);
    if (!All(contacts_, IsDirect)) f.pages.push_back(Page::About);
    f.rdpSharingSharedWithCorran = !allRdp;

    if (contacts_.size() == 1) f.titleName = first.GetDisplayName();
    const auto textField = [&](const auto& value) {
        return CommonPropertyValue(contacts_, value) ? TextField{value(first), false} : TextField{{}, true};
    };
    f.name = textField([](const ServerContact& c) { return c.GetDisplayName(); });
    // Host and port are compared as a pair, so two computers on the same host with different ports
    // show as mixed.
    const auto address = [](const ServerContact& c) { return std::make_pair(c.GetTcpHostName(), c.GetTcpPort()); };
    f.address = CommonPropertyValue(contacts_, address)
                    ? TextField{FormatAddress(first.GetTcpHostName(), first.GetTcpPort()), false}
                    : TextField{{}, true};
    f.username = textField([](const ServerContact& c) { return c.GetFullUsername(); });
    f.password = textField([](const ServerContact& c) { return c.GetPassword(); });

    LoadInputProfilePage(profiles, f);

    // About.
    f.machineId = CommonPropertyValue(contacts_, [](const ServerContact& c) { return c.GetString(keys::kSorvelId); })
                      ? TextField{FormatMachineId(first.GetString(keys::kSorvelId)), false}
                      : TextField{{}, true};
    // Both the folded system type and the version text have to agree; otherwise the field is
    // mixed.
    const bool osCommon =
        CommonPropertyValue(contacts_, NormalisedOsType) &&
        CommonPropertyValue(contacts_, [](const ServerContact& c) { return c.GetString(keys::kOSVersion); });
    if (osCommon) {
        const std::string version = first.GetString(keys::kOSVersion);
        f.os = {OSTypeName(first) + (version.empty() ? "" : " (" + version + ")"), false};
    } else {
        f.os = {{}, true};
    }

    // Display.
    f.displaysInVisible = anyCorran;
    if (anyRdp || anyCorran) {
        // A selection of several computers gets the blank entry even when they agree, unlike the
        // virtual display list below.
        if (contacts_.size() > 1) f.resolution.entries.push_back({"", kBlankResolution});
        f.resolution.entries.push_back({"Same as remote computer", 1});
        f.resolution.entries.push_back({"Match current display", kMatchCurrentDisplay});
        // Entry 0 is the blank one for several computers and "Same as remote computer" for one.
        f.resolution.current = 0;
        // Both flags count, so computers that differ only in kChangeResolution leave the blank
        // entry selected.
        const auto resolution = [](const ServerContact& c) {
            return std::make_pair(c.GetBool(keys::kMatchScreenResolution), c.GetBool(keys::kChangeResolution));
        };
        if (CommonPropertyValue(contacts_, resolution)) {
            // Looked up by value because the blank entry shifts the indexes: "Match current
            // display" is entry 1 for one computer and entry 2 for several.
            f.resolution.current =
                FindEntry(f.resolution, first.GetBool(keys::kMatchScreenResolution) ? kMatchCurrentDisplay : 1);
        }
        f.displaysIn = RadioOf(
            contacts_, [](const ServerContact& c) { return c.GetBool(keys::kWindowPerMonitor) ? 1 : 0; }, {0, 1});
        f.startIn = RadioOf(
            contacts_, [](const ServerContact& c) { return StoredInt(c, keys::kServerStartInWindowType); },
            {start_window::kWindowed, start_window::kFullScreen, start_window::kFullScreenAllDisplays});
        f.fullscreenOnAllDisplaysVisible = !allCorran;
        // Shown as soon as one selected computer is not RDP, since Save does not write the
        // resolution to RDP computers.
        f.resolutionVisible = rdpContacts_.size() != contacts_.size();
        f.connectionBarVisible = !rdpContacts_.empty();
        f.connectionBar = BoolCheck(rdpContacts_, keys::kRDPConnectionBarInFullscreen);

        f.virtualDisplaysVisible = anyCorran;
        if (anyCorran) {
            const bool common = CommonPropertyValue(contacts_, VirtualDisplays);
            // The blank entry exists only for a mixed selection, where it becomes entry 0 and is
            // selected below.
            if (!common) f.virtualDisplays.entries.push_back({"", kBlankVirtualDisplays});
            f.virtualDisplays.entries.push_back({"None", kNoVirtualDisplays});
            f.virtualDisplays.entries.push_back({"Same as this PC", 0});
            f.virtualDisplays.entries.push_back({"", 0, true});
            for (int32_t n = 1; n <= 4; ++n) f.virtualDisplays.entries.push_back({std::to_string(n), n});
            // For a shared count of 3 the entries are None, Same as this PC, the separator, 1, 2,
            // 3, so the index is 5. A shared count without an entry, such as 6, gives -1.
            f.virtualDisplays.current = common ? FindEntry(f.virtualDisplays, VirtualDisplays(first)) : 0;
        }
    }

    // RDP pages.
    if (anyRdp) {
        // From here on only the RDP subset is compared, so other computers in the selection cannot
        // make these fields mixed.
        f.rdpAudio = RadioOf(rdpContacts_, GetAudioPlayback,
                             {audio_playback::kNone, audio_playback::kLocal, audio_playback::kRemote});
        f.colorQuality = RadioOf(rdpContacts_, GetColorDepth,
                                 {color_depth::k8Bits, color_depth::k16Bits, color_depth::k24Bits, color_depth::k32Bits});
        const ServerContact& firstRdp = *rdpContacts_.front();
        for (std::size_t i = 0; i < PerformanceBoxes().size(); ++i) {
            const PerformanceBox box = PerformanceBoxes()[i];
            // Masks out one bit, so computers that differ in other flags still agree on this box.
            const auto bit = [&](const ServerContact& c) { return c.GetInt(keys::kRdpPerformanceFlags) & box.bit; };
            const bool set = bit(firstRdp) != 0;
            // With the kNoWallpaper bit set, set is true and setWhenChecked false, so the box is
            // unchecked; with the bit clear it is checked.
            f.performance[i] = CheckOf(CommonPropertyValue(rdpContacts_, bit), set == box.setWhenChecked);
        }
        const bool cachingCommon = CommonPropertyValue(
            rdpContacts_, [](const ServerContact& c) { return c.GetBool(keys::kRdpDisableBitmapCaching); });
        // The stored flag says "disable" and the box says "enable", hence the negation here and
        // again in SaveRdp.
        f.bitmapCaching = CheckOf(cachingCommon, !firstRdp.GetBool(keys::kRdpDisableBitmapCaching));
    }

    if (anyCorran) f.privacyMode = BoolCheck(contacts_, keys::kLockRemoteScreen);
    return f;
}

void ServerSettingsForm::LoadInputProfilePage(const client::InputProfiles& profiles,
                                              ServerSettingsFields& f) const {
    if (contacts_.empty()) return;
    const ServerContact& first = *contacts_.front();
    auto& list = f.inputProfile;
    // Starting from an empty list lets the method run again on the same fields, for example with
    // changed profiles, without doubling the entries.
    list = {};
    const bool common = CommonPropertyValue(
        contacts_, [](const ServerContact& c) { return c.GetString(keys::kKeyboardInputProfileId); });
    // Differing profiles stay as they are unless the user picks one.
    if (!common) list.entries.push_back({"", std::nullopt});
    // An empty string is a real choice, Auto, whereas nullopt marks the blank entry and the
    // separator, which are not saved.
    list.entries.push_back({"Auto", std::string()});
    list.entries.push_back({"", std::nullopt, true});
    for (const auto& profile : profiles.profiles()) list.entries.push_back({profile.name(), profile.id()});
    list.current = 0;
    const std::string chosen = first.GetString(keys::kKeyboardInputProfileId);
    if (common && !chosen.empty()) {
        const int index = FindEntry(list, std::optional<std::string>(chosen));
        // A stored id without a matching profile gives -1 here, and the list stays on Auto.
        if (index > 0) list.current = index;
    }

    f.cursorUpdates = BoolCheck(contacts_, keys::kMouseCursorUpdates);
    // The codes themselves are compared, so two computers with different codes show a partial box
    // even when neither is kLocalCorran.
    f.playAudio = CheckOf(CommonPropertyValue(contacts_, GetAudioPlayback),
                          GetAudioPlayback(first) == audio_playback::kLocalCorran);
}

void ServerSettingsForm::Save(const ServerSettingsFields& f) const {
    if (contacts_.empty()) return;
    const auto written = [&](const TextField& field, const auto& value) {
        // When the computers agreed, the text is written even if empty, which lets the user clear
        // a value. When they differed, an empty text is the untouched mixed state and is skipped.
        return CommonPropertyValue(contacts_, value) || !field.text.empty();
    };
    // These decisions have to be made before the loop: once the first computer is changed, values
    // that agreed would seem to differ, and a cleared text would no longer reach the rest.
    const bool writeName = written(f.name, [](const ServerContact& c) { return c.GetDisplayName(); });
    const bool writeUser = written(f.username, [](const ServerContact& c) { return c.GetFullUsername(); });
    const bool writePassword = written(f.password, [](const ServerContact& c) { return c.GetPassword(); });
    bool writeAddress = written(f.address, [](const ServerContact& c) {
        return std::make_pair(c.GetTcpHostName(), c.GetTcpPort());
    });
    std::optional<ParsedAddress> address = ParseAddress(f.address.text);
    if (writeAddress && !address) {
        VOPA_LOG_WARN(log_, "Address \"{}\" cannot be read; the host and port are kept", f.address.text);
        // Only the address is given up; the other fields are still saved.
        writeAddress = false;
    }
    // A text without a port takes the first computer's port, and all direct computers in the
    // selection that get the address get this port too. It is read before the loop overwrites it.
    if (address && address->port == 0) address->port = static_cast<uint16_t>(contacts_.front()->GetTcpPort());

    for (const auto& contact : contacts_) {
        ServerContact& c = *contact;
        if (writeName) c.SetDisplayName(f.name.text);
        const int32_t protocol = GetProtocolType(c);
        // VNC computers get the display name and nothing else from the fields.
        if (protocol != protocol_type::kVnc) {
            if (writeUser) c.SetFullUsername(f.username.text);
            if (writePassword) c.SetPassword(f.password.text);
            // writeAddress is still true only when the text could be parsed, so address holds a
            // value here.
            if (writeAddress && IsDirect(c)) {
                c.SetTcpHostName(address->host);
                c.SetTcpPort(address->port);
            }
            if (protocol == protocol_type::kCorran) SaveCorranDisplay(f, c);
            if (protocol == protocol_type::kRdp) {
                SaveRdp(f, c);
            } else {
                // Reached by each protocol other than VNC and RDP, not just Corran.
                SaveCorranInput(f, c);
            }
        }
        // Comes last so that it follows every change to this computer, and is called for VNC
        // computers as well.
        c.SaveRequested();
    }
}

void ServerSettingsForm::SaveCorranDisplay(const ServerSettingsFields& f, ServerContact& c) const {
    WriteCheck(f.privacyMode, [&](bool on) { c.SetBool(keys::kLockRemoteScreen, on); });
    if (f.displaysIn.checked) c.SetBool(keys::kWindowPerMonitor, *f.displaysIn.checked == 1);
    const int32_t* displays = f.virtualDisplays.CurrentValue();
    // No entry or the blank one is selected, so the computer keeps its own setting.
    if (displays == nullptr || *displays == kBlankVirtualDisplays) return;
    if (*displays == kNoVirtualDisplays) {
        // The old count stays stored; VirtualDisplays ignores it while the flag is off.
        c.SetBool(keys::kUseVirtualMonitors, false);
    } else {
        // "Same as this PC" also takes this path, storing the flag as on with a count of 0.
        c.SetBool(keys::kUseVirtualMonitors, true);
        c.SetInt(keys::kNumberOfVirtualMonitors, *displays);
    }
}

void ServerSettingsForm::SaveRdp(const ServerSettingsFields& f, ServerContact& c) const {
    if (f.rdpAudio.checked) c.SetInt(keys::kAudioPlaybackCode, *f.rdpAudio.checked);
    // RDP computers take all three ways of starting; SaveCorranInput leaves out the one for all
    // displays.
    if (f.startIn.checked) c.SetInt(keys::kServerStartInWindowType, *f.startIn.checked);
    WriteCheck(f.connectionBar, [&](bool on) { c.SetBool(keys::kRDPConnectionBarInFullscreen, on); });
    if (f.colorQuality.checked) c.SetInt(keys::kColorDepthCode, *f.colorQuality.checked);
    // Bit by bit on each computer's own flags, so untouched bits keep their values.
    for (std::size_t i = 0; i < PerformanceBoxes().size(); ++i) {
        const PerformanceBox box = PerformanceBoxes()[i];
        WriteCheck(f.performance[i], [&](bool checked) {
            // The flags are read afresh for each box because the previous one may just have
            // changed them.
            const int32_t flags = c.GetInt(keys::kRdpPerformanceFlags);
            // The reverse of the test in Load: checking the wallpaper box (setWhenChecked false)
            // clears kNoWallpaper and unchecking sets it, while checking font smoothing sets its
            // bit.
            c.SetInt(keys::kRdpPerformanceFlags, checked == box.setWhenChecked ? flags | box.bit : flags & ~box.bit);
        });
    }
    WriteCheck(f.bitmapCaching, [&](bool on) { c.SetBool(keys::kRdpDisableBitmapCaching, !on); });
}

void ServerSettingsForm::SaveCorranInput(const ServerSettingsFields& f, ServerContact& c) const {
    // The outer check covers a missing selection, the inner one the blank entry. Auto passes both
    // and stores an empty id.
    if (const auto* id = f.inputProfile.CurrentValue(); id != nullptr && id->has_value()) {
        if (c.GetString(keys::kKeyboardInputProfileId) != **id) c.SetString(keys::kKeyboardInputProfileId, **id);
    }
    WriteCheck(f.cursorUpdates, [&](bool on) { c.SetBool(keys::kMouseCursorUpdates, on); });
    WriteCheck(f.playAudio, [&](bool on) {
        // Unchecking stores kNone whatever other code was there before.
        c.SetInt(keys::kAudioPlaybackCode, on ? audio_playback::kLocalCorran : audio_playback::kNone);
    });
    // The all-displays choice can come from a mixed selection with RDP computers and is not stored
    // here. An unchanged value is skipped too, because the block also deletes the computer's
    // monitor layouts, which should survive a save that changes nothing.
    if (f.startIn.checked && *f.startIn.checked != start_window::kFullScreenAllDisplays &&
        *f.startIn.checked != c.GetInt(keys::kServerStartInWindowType)) {
        c.SetInt(keys::kServerStartInWindowType, *f.startIn.checked);
        // Layouts kept for the old way of starting no longer apply.
        preferences_.DeleteMonitorConfigs(c.GetUniqueId());
    }
    const int32_t* resolution = f.resolution.CurrentValue();
    if (resolution != nullptr && *resolution != kBlankResolution) {
        const bool match = *resolution == kMatchCurrentDisplay;
        // Both flags get the same value: true for "Match current display", false for "Same as
        // remote computer". Load compares the two together.
        c.SetBool(keys::kChangeResolution, match);
        c.SetBool(keys::kMatchScreenResolution, match);
    }
}

}  // namespace vopa
