#pragma once

#include <cstdint>

// The value names of the preferences, for the owners that read and write
// their keys through the typed helpers of vopa::Preferences.
namespace vopa::preference_keys {

// Secure values.
inline constexpr char kAuthTokens[] = "AuthTokens";
inline constexpr char kConnectIdentityCert[] = "ConnectIdentityCert";
inline constexpr char kConnectIdentityKey[] = "ConnectIdentityKey";
inline constexpr char kProxyPassword[] = "ProxyPassword";

// Plain values.
inline constexpr char kProxyType[] = "ProxyType";
inline constexpr char kProxyAddress[] = "ProxyAddress";
inline constexpr char kProxyUsername[] = "ProxyUsername";
inline constexpr char kShouldShowStatusBar[] = "ShouldShowStatusBar";
inline constexpr char kShouldUseSoftwareRenderer[] = "ShouldUseSoftwareRenderer";
inline constexpr char kLowLatencyAudio[] = "LowLatencyAudio";
inline constexpr char kUpdateType[] = "UpdateType";
inline constexpr char kStatsDisplayLevel[] = "StatsDisplayLevel";
inline constexpr char kServerListViewMode[] = "ServerListViewMode";
inline constexpr char kCrashReporterId[] = "CrashReporterId";
inline constexpr char kInputProfiles[] = "InputProfiles";
inline constexpr char kIconResizeSlider[] = "IconResizeSlider";
inline constexpr char kShouldSaveCredential[] = "ShouldSaveCredential";

// What a flag reads as when it was never written: neither 0 nor 1, so each
// reader decides whether absent means on or off.
inline constexpr uint32_t kFlagAbsent = 0xFFFFFFFF;
// The program RDP computers open in, started on the launch's .rdp file.
inline constexpr char kRdpClientCommand[] = "RdpClientCommand";
inline constexpr uint32_t kIconResizeSliderDefault = 50;

}  // namespace vopa::preference_keys
