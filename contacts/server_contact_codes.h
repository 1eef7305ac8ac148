#pragma once

#include <cstdint>

// The numbers stored in the code properties of contact records.
namespace vopa {

// "TypeCode": the kind of record.
namespace record_type {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kComputer = 1;
inline constexpr int32_t kSshHost = 2;
inline constexpr int32_t kGateway = 3;
}  // namespace record_type

// "ProtocolTypeCode".
namespace protocol_type {
inline constexpr int32_t kRdp = 0;
inline constexpr int32_t kVnc = 1;
inline constexpr int32_t kCorran = 2;
inline constexpr int32_t kUnknown = 3;
}  // namespace protocol_type

// "ConnectionTypeCode".
namespace connection_type {
inline constexpr int32_t kDirect = 0;      // by host name and port
inline constexpr int32_t kCloud = 1;       // through the cloud service by "SorvelId"
inline constexpr int32_t kNotChosen = 2;
}  // namespace connection_type

// "OSTypeCode".
namespace os_type {
inline constexpr int32_t kUnknown = 0;
inline constexpr int32_t kWindows = 1;
inline constexpr int32_t kMac = 2;
}  // namespace os_type

// "ColorDepthCode": RDP bits per pixel. 1, 4 and 5 are accepted but not
// offered; an RDP connection file treats them as 32.
namespace color_depth {
inline constexpr int32_t k8Bits = 0;
inline constexpr int32_t k16Bits = 2;
inline constexpr int32_t k24Bits = 3;
inline constexpr int32_t k32Bits = 6;
}  // namespace color_depth

// "AudioPlaybackCode". A Corran session plays locally for kLocal and kLocalCorran.
namespace audio_playback {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kRemote = 1;       // RDP: on the remote computer
inline constexpr int32_t kLocal = 2;        // the RDP choice and the default
inline constexpr int32_t kLocalCorran = 3;  // Corran's "Play Audio"
}  // namespace audio_playback

// "ServerStartInWindowType".
namespace start_window {
inline constexpr int32_t kWindowed = 0;
inline constexpr int32_t kFullScreen = 1;             // on the current display
inline constexpr int32_t kFullScreenAllDisplays = 2;
}  // namespace start_window

// "ServerConnectionStatusNonPersisted": this client's session with the computer.
namespace connection_status {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kConnecting = 2;
inline constexpr int32_t kConnected = 3;
}  // namespace connection_status

// "RdpPerformanceFlags": the RDP protocol's performance flag bits.
namespace rdp_performance {
inline constexpr int32_t kNoWallpaper = 0x01;
inline constexpr int32_t kNoFullWindowDrag = 0x02;
inline constexpr int32_t kNoMenuAnimations = 0x04;
inline constexpr int32_t kNoThemes = 0x08;
inline constexpr int32_t kFontSmoothing = 0x80;
inline constexpr int32_t kDefault = kNoWallpaper | kNoMenuAnimations | kFontSmoothing;
}  // namespace rdp_performance

// The TCP port of a Corran computer reached directly.
inline constexpr uint16_t kCorranDefaultPort = 35384;

}  // namespace vopa
