#pragma once

// Names of the streams, tracks and control of a Corran session.
namespace vopa::corran {

inline constexpr char kControlName[] = "rtc";
inline constexpr char kViewerStreamId[] = "peer";
inline constexpr char kViewerAudioTrack[] = "peeraudio";
inline constexpr char kHostStreamId[] = "desktop";
inline constexpr char kHostVideoTrack[] = "desktopvideo";
inline constexpr char kHostAudioTrack[] = "desktopaudio";

}  // namespace vopa::corran
