/*
 * Builds the property set of a remote computer's record, brings older records up to the current
 * settings level and creates new records for a chosen protocol. The full set of properties with
 * their defaults is assembled one time, in a record made through the private tag constructor, and
 * each later record starts from that map. CreateServerContact then overwrites the few values that
 * depend on the protocol. A record built without it keeps the unknown protocol until someone sets
 * one, and ServerContactList does not list a computer in that state.
 */
#include "contacts/server_contact.h"

#include "contacts/contact_keys.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_views.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

constexpr bool kPersisted = true;
constexpr bool kInMemory = false;
constexpr bool kPlain = false;

}  // namespace

ServerContact::ServerContact() : ServerContact(NewUniqueId()) {}

ServerContact::ServerContact(std::string_view uniqueId) : SerializableContact(uniqueId, Defaults()) {}

// The static map is filled on the first call and shared after that. It has to come from the tag
// constructor: the public ones call Defaults() themselves and would re-enter this initialization.
const SerializableContact::PropertyMap& ServerContact::Defaults() {
    static const PropertyMap defaults = ServerContact(AddingEach{}).Properties();
    return defaults;
}

// The type code is set while the properties below are added with their default and whether they
// are persisted. A new property belongs here, since the public constructors take their properties
// from this record.
ServerContact::ServerContact(AddingEach) : SerializableContact(std::string_view()) {
    SetInt(keys::kTypeCode, record_type::kComputer);
    AddInt(keys::kOSTypeCode, os_type::kUnknown, kPersisted);
    AddString(keys::kUsernameCode, "", kPlain, kPersisted);
    AddString(keys::kOSVersion, "", kPlain, kPersisted);
    AddInt(keys::kProtocolTypeCode, protocol_type::kUnknown, kPersisted);
    AddInt(keys::kConnectionTypeCode, connection_type::kNotChosen, kPersisted);
    AddInt(keys::kColorDepthCode, color_depth::k16Bits, kPersisted);
    // The default is 0x01 | 0x04 | 0x80 = 0x85: no wallpaper, no menu animations, font smoothing
    // on.
    AddInt(keys::kRdpPerformanceFlags, rdp_performance::kDefault, kPersisted);
    AddInt(keys::kAudioPlaybackCode, audio_playback::kLocal, kPersisted);
    AddBool(keys::kWindowPerMonitor, false, kPersisted);
    AddString(keys::kSelectedDisplayId, keys::kPrimaryDisplay, kPlain, kPersisted);
    AddDouble(keys::kMaxFrameRate, 0.0, kPersisted);
    AddInt(keys::kResolutionWidth, 1024, kPersisted);
    AddInt(keys::kResolutionHeight, 768, kPersisted);
    // Session state describes the running client, so it is kept in memory and starts afresh with
    // each record.
    AddInt(keys::kServerConnectionStatusNonPersisted, connection_status::kNone, kInMemory);
    AddInt(keys::kServerStartInWindowType, start_window::kWindowed, kPersisted);
    AddString(keys::kIcon, "", kPlain, kPersisted);
    AddString(keys::kSorvelId, "", kPlain, kPersisted);
    AddString(keys::kKeyboardInputProfileId, "", kPlain, kPersisted);
    AddString(keys::kRDGatewayUniqueId, "", kPlain, kPersisted);
    AddBool(keys::kIsOnline, false, kInMemory);
    AddBool(keys::kRdpConsoleSession, false, kPersisted);
    AddBool(keys::kRdpDisableBitmapCaching, false, kPersisted);
    AddBool(keys::kRdpPrinterRedirection, true, kPersisted);
    AddBool(keys::kRdpDriveRedirection, false, kPersisted);
    AddBool(keys::kLockRemoteScreen, false, kPersisted);
    AddBool(keys::kRdpDisableNLA, false, kPersisted);
    AddBool(keys::kClipboardRedirection, true, kPersisted);
    AddBool(keys::kKeyboardAutomaticLocaleDetection, true, kPersisted);
    AddBool(keys::kMatchScreenResolution, false, kPersisted);
    AddBool(keys::kChangeResolution, false, kPersisted);
    AddBool(keys::kRDPConnectionBarInFullscreen, true, kPersisted);
    AddBool(keys::kMouseCursorUpdates, true, kPersisted);
    AddStringList(keys::kMacAddresses, {}, kPersisted);
    AddStringList(keys::kTags, {}, kPersisted);
    AddStringList(keys::kConnectedUsersNonPersisted, {}, kInMemory);
    AddBool(keys::kUseInteractiveAuth, false, kPersisted);
    AddBool(keys::kUseInteractiveAuthNonPersisted, false, kInMemory);
    AddString(keys::kPreConnectAuthCodeNonPersisted, "", kPlain, kInMemory);
    AddInt(keys::kMaxTargetBitrateBPS, 0, kPersisted);
    AddInt(keys::kNumberOfVirtualMonitors, 0, kPersisted);
    AddBool(keys::kUseVirtualMonitors, false, kPersisted);
    AddBool(keys::kUseStylusRemoting, true, kPersisted);
    AddBool(keys::kSupportsRtcV1, true, kPersisted);
    AddBool(keys::kSupportsRtcV2, true, kPersisted);
    AddString(keys::kColorQuality, "", kPlain, kPersisted);
    AddString(keys::kVideoEncoderID, "", kPlain, kPersisted);
}

ServerContact::~ServerContact() = default;

// Steps run in order from the stored level. A Corran record at level 0 gets both changes and one
// at level 1 only the audio change; other protocols just have their level raised to 2. A record
// already at 2 returns early, so choices the user made since are not overwritten.
void ServerContact::UpgradeSettings() {
    const int32_t level = GetInt(keys::kSettingsUpgrade);
    if (level >= kSettingsLevel) return;
    const bool corran = GetProtocolType(*this) == protocol_type::kCorran;
    if (level < 1) {
        if (corran) SetInt(keys::kServerStartInWindowType, start_window::kWindowed);
        SetInt(keys::kSettingsUpgrade, 1);
    }
    if (corran) SetInt(keys::kAudioPlaybackCode, audio_playback::kLocalCorran);
    SetInt(keys::kSettingsUpgrade, kSettingsLevel);
}

// A stored code outside the known ones, such as 7, reads as unknown (0), while the stored value
// itself stays as it is.
int32_t ServerContact::GetOSType() const {
    const int32_t os = GetInt(keys::kOSTypeCode);
    return os == os_type::kWindows || os == os_type::kMac ? os : os_type::kUnknown;
}

std::unique_ptr<ServerContact> CreateServerContact(int32_t protocol) {
    // The unknown protocol (3) is refused as well, so a returned record has a protocol
    // ServerContactList accepts.
    if (protocol != protocol_type::kRdp && protocol != protocol_type::kVnc && protocol != protocol_type::kCorran) {
        return nullptr;
    }
    auto contact = std::make_unique<ServerContact>();
    contact->SetInt(keys::kProtocolTypeCode, protocol);
    if (protocol == protocol_type::kCorran) {
        contact->SetTcpPort(kCorranDefaultPort);
        contact->SetInt(keys::kColorDepthCode, color_depth::k16Bits);
        // Replaces the general default kLocal (2) with Corran's own local code (3), the value
        // UpgradeSettings gives older Corran records.
        contact->SetInt(keys::kAudioPlaybackCode, audio_playback::kLocalCorran);
    }
    // Both are false in the shared defaults; computers created here start with them on, whatever
    // the protocol.
    contact->SetBool(keys::kMatchScreenResolution, true);
    contact->SetBool(keys::kChangeResolution, true);
    return contact;
}

}  // namespace vopa
