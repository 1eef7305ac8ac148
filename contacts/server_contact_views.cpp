/*
 * Turns the values stored in a contact record into checked codes, display words and parsed
 * addresses. The readers go to the record on each call and cache nothing, so a change to it shows
 * at the next read. Colour quality also has a writer, and both of its directions pass through the
 * stored name, never a number.
 */
#include "contacts/server_contact_views.h"

#include <optional>

#include "contacts/color_quality.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

}  // namespace

int32_t GetProtocolType(const SerializableContact& contact) {
    const int32_t protocol = contact.GetInt(keys::kProtocolTypeCode);
    switch (protocol) {
        case protocol_type::kRdp:
        case protocol_type::kVnc:
        case protocol_type::kCorran:
            return protocol;
        default:
            return protocol_type::kUnknown;
    }
}

std::string ProtocolTypeName(const SerializableContact& contact) {
    // Switches on the checked code, so a stored 9 has already become kUnknown here.
    switch (GetProtocolType(contact)) {
        case protocol_type::kRdp:
            return "RDP";
        case protocol_type::kVnc:
            return "VNC";
        case protocol_type::kCorran:
            return "Corran";
        default:
            return "Unknown";
    }
}

std::string OSTypeName(const ServerContact& contact) {
    switch (contact.GetOSType()) {
        case os_type::kWindows:
            return "Windows";
        case os_type::kMac:
            return "Mac";
        default:
            return "Unknown";
    }
}

std::string ConnectionStatusText(const SerializableContact& contact) {
    // The online flag counts only for a cloud connection; on other types it is ignored even when
    // true.
    if (contact.GetInt(keys::kConnectionTypeCode) != connection_type::kCloud) return "Unknown";
    return contact.GetBool(keys::kIsOnline) ? "Online" : "Offline";
}

int32_t GetColorDepth(const SerializableContact& contact) {
    const int32_t depth = contact.GetInt(keys::kColorDepthCode);
    return depth >= 1 && depth <= 6 ? depth : 0;
}

int32_t GetAudioPlayback(const SerializableContact& contact) {
    const int32_t audio = contact.GetInt(keys::kAudioPlaybackCode);
    switch (audio) {
        case audio_playback::kNone:
        case audio_playback::kRemote:
        case audio_playback::kLocalCorran:
            return audio;
        default:
            // A stored kLocal also arrives here, so the switch need not list it.
            return audio_playback::kLocal;
    }
}

// Has no range check or fallback: what the record gives for a missing value reaches the caller.
double GetMaxFrameRate(const SerializableContact& contact) { return contact.GetDouble(keys::kMaxFrameRate); }

std::vector<MacAddress> GetMacAddresses(const SerializableContact& contact) {
    std::vector<MacAddress> addresses;
    for (const auto& text : contact.GetStringList(keys::kMacAddresses)) {
        // The result can be shorter than the stored list, so positions in the two need not match.
        if (const std::optional<MacAddress> address = ParseMacAddress(text)) addresses.push_back(*address);
    }
    return addresses;
}

int32_t GetColorQuality(const SerializableContact& contact) {
    return ColorQualityCode(contact.GetString(keys::kColorQuality));
}

bool SetColorQuality(SerializableContact& contact, int32_t code) {
    // The result is that of the store, not of the name lookup: code 15 has no mode, yet storing
    // its empty name returns true.
    return contact.SetString(keys::kColorQuality, ColorQualityName(code));
}

}  // namespace vopa
