#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/stream_info.h"
#include "session/control/stats/stats_peer_connection_json.h"

namespace vopa::corran {

// The video streams the local statistics report as received, each with the
// host encoder that the host's statistics name for it, the local decoder and
// the stream's pixel format. Either document may be absent.
std::vector<MediaStreamInfo> BuildMediaStreams(const StatsPeerConnectionJSON* local,
                                               const StatsPeerConnectionJSON* host,
                                               const std::vector<HostVideoEncoder>& encoders,
                                               const std::vector<LocalVideoDecoder>& decoders,
                                               const std::map<std::string, int32_t>& pixelFormats);

}  // namespace vopa::corran
