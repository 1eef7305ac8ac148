#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/rtc/session.pb.h"
#include "protocol/rd_remote_server_info.h"
#include "protocol/stream_info.h"

// What a Corran viewer reads from the host's peer information and sends of
// pixel formats.
namespace vopa::corran {

inline constexpr uint32_t kProtocolKind = 3;
inline constexpr uint32_t kCapabilitiesBeforePeerInfo = 0x10;

_RDRemoteServerInfo InitialServerInfo();
// OS kind, host option value and capability bits of the host's peer information.
_RDRemoteServerInfo ServerInfoFromPeerInfo(const rtcproto::PeerInfoMesg& info);
std::vector<HostVideoEncoder> HostEncodersFromPeerInfo(const rtcproto::PeerInfoMesg& info);

// A BitmapBuffer pixel-format code as the wire carries it, or none for a
// code the host cannot encode; and back (0 for an unknown wire value).
std::optional<int32_t> WirePixelFormat(int32_t code);
int32_t PixelFormatFromWire(int32_t wire);

// The host's text with every broken UTF-8 sequence replaced by one space.
std::string CleanDeviceName(std::string_view name);

}  // namespace vopa::corran
