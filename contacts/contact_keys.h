#pragma once

// The property keys of contact records. They are also the member names of
// the computer files and the query names of open requests, so they are
// spelled exactly as stored, "LockRemoteScren" included.
namespace vopa::contact_keys {

// Every record.
inline constexpr char kUniqueId[] = "UniqueId";
inline constexpr char kTypeCode[] = "TypeCode";
inline constexpr char kOldDisplayName[] = "OldDisplayName";
inline constexpr char kDisplayName[] = "DisplayName";
inline constexpr char kConnectDisplayName[] = "ConnectDisplayName";
inline constexpr char kUsername[] = "Username";
inline constexpr char kPassword[] = "Password";
inline constexpr char kPasswordNonPersisted[] = "PasswordNonPersisted";
inline constexpr char kPathNonPersisted[] = "PathNonPersisted";
inline constexpr char kTcpHostName[] = "TcpHostName";
inline constexpr char kTcpPort[] = "TcpPort";
inline constexpr char kDomain[] = "Domain";
inline constexpr char kSettingsUpgrade[] = "SettingsUpgrade";

// Computers.
inline constexpr char kOSTypeCode[] = "OSTypeCode";
inline constexpr char kUsernameCode[] = "UsernameCode";
inline constexpr char kOSVersion[] = "OSVersion";
inline constexpr char kProtocolTypeCode[] = "ProtocolTypeCode";
inline constexpr char kConnectionTypeCode[] = "ConnectionTypeCode";
inline constexpr char kColorDepthCode[] = "ColorDepthCode";
inline constexpr char kRdpPerformanceFlags[] = "RdpPerformanceFlags";
inline constexpr char kAudioPlaybackCode[] = "AudioPlaybackCode";
inline constexpr char kWindowPerMonitor[] = "WindowPerMonitor";
inline constexpr char kSelectedDisplayId[] = "SelectedDisplayId";
inline constexpr char kMaxFrameRate[] = "MaxFrameRate";
inline constexpr char kResolutionWidth[] = "ResolutionWidth";
inline constexpr char kResolutionHeight[] = "ResolutionHeight";
inline constexpr char kServerConnectionStatusNonPersisted[] = "ServerConnectionStatusNonPersisted";
inline constexpr char kServerStartInWindowType[] = "ServerStartInWindowType";
inline constexpr char kIcon[] = "Icon";
inline constexpr char kSorvelId[] = "SorvelId";
inline constexpr char kKeyboardInputProfileId[] = "KeyboardInputProfileId";
inline constexpr char kRDGatewayUniqueId[] = "RDGatewayUniqueId";
inline constexpr char kIsOnline[] = "IsOnline";
inline constexpr char kRdpConsoleSession[] = "RdpConsoleSession";
inline constexpr char kRdpDisableBitmapCaching[] = "RdpDisableBitmapCaching";
inline constexpr char kRdpPrinterRedirection[] = "RdpPrinterRedirection";
inline constexpr char kRdpDriveRedirection[] = "RdpDriveRedirection";
inline constexpr char kLockRemoteScreen[] = "LockRemoteScren";
inline constexpr char kRdpDisableNLA[] = "RdpDisableNLA";
inline constexpr char kClipboardRedirection[] = "ClipboardRedirection";
inline constexpr char kKeyboardAutomaticLocaleDetection[] = "KeyboardAutomaticLocaleDetection";
inline constexpr char kMatchScreenResolution[] = "MatchScreenResolution";
inline constexpr char kChangeResolution[] = "ChangeResolution";
inline constexpr char kRDPConnectionBarInFullscreen[] = "RDPConnectionBarInFullscreen";
inline constexpr char kMouseCursorUpdates[] = "MouseCursorUpdates";
inline constexpr char kMacAddresses[] = "MacAddresses";
inline constexpr char kTags[] = "Tags";
inline constexpr char kConnectedUsersNonPersisted[] = "ConnectedUsersNonPersisted";
inline constexpr char kUseInteractiveAuth[] = "UseInteractiveAuth";
inline constexpr char kUseInteractiveAuthNonPersisted[] = "UseInteractiveAuthNonPersisted";
inline constexpr char kPreConnectAuthCodeNonPersisted[] = "PreConnectAuthCodeNonPersisted";
inline constexpr char kMaxTargetBitrateBPS[] = "MaxTargetBitrateBPS";
inline constexpr char kNumberOfVirtualMonitors[] = "NumberOfVirtualMonitors";
inline constexpr char kUseVirtualMonitors[] = "UseVirtualMonitors";
inline constexpr char kUseStylusRemoting[] = "UseStylusRemoting";
inline constexpr char kSupportsRtcV1[] = "SupportsRtcV1";
inline constexpr char kSupportsRtcV2[] = "SupportsRtcV2";
inline constexpr char kColorQuality[] = "ColorQuality";
inline constexpr char kVideoEncoderID[] = "VideoEncoderID";

// The folder of the contact files, their extension, and the display ids
// of "SelectedDisplayId" that name no single display.
inline constexpr char kServersFolder[] = "Servers";
inline constexpr char kContactFileExtension[] = "vopa";
inline constexpr char kPrimaryDisplay[] = "primary";
inline constexpr char kAllDisplays[] = "all";

}  // namespace vopa::contact_keys
