/*
 * Builds one record for each video track that the local statistics list as received. The track id
 * is the key throughout: it finds the pixel format directly, while decoder and encoder take two
 * hops, from track id to a name in the statistics and from that name to an entry of the caller's
 * lists. Nothing is kept between calls.
 */
#include "protocol/corran/media_streams.h"

#include <algorithm>

namespace vopa::corran {

namespace {

// The first entry of that name as a copy. Without a match the result is a default-constructed T,
// so a failed lookup leaves default values and raises no error.
template <typename T>
T Named(const std::vector<T>& entries, const std::string& name) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const T& e) { return e.name == name; });
    return found != entries.end() ? *found : T{};
}

}  // namespace

std::vector<MediaStreamInfo> BuildMediaStreams(const StatsPeerConnectionJSON* local,
                                               const StatsPeerConnectionJSON* host,
                                               const std::vector<HostVideoEncoder>& encoders,
                                               const std::vector<LocalVideoDecoder>& decoders,
                                               const std::map<std::string, int32_t>& pixelFormats) {
    std::vector<MediaStreamInfo> streams;
    if (!local) return streams;
    for (const std::string& trackId : local->GetInboundVideoTracks()) {
        MediaStreamInfo stream;
        stream.trackId = trackId;
        if (const auto format = pixelFormats.find(trackId); format != pixelFormats.end())
            stream.pixelFormat = format->second;
        stream.decoder = Named(decoders, local->GetDecoderImplementation(trackId));
        // Without host statistics the stream is still listed, with its encoder left at the
        // default.
        if (host) stream.encoder = Named(encoders, host->GetOutboundForTrack(trackId));
        streams.push_back(std::move(stream));
    }
    return streams;
}

}  // namespace vopa::corran
