/*
 * Finds a codec among the negotiated entries and copies it into the request slot of the same
 * parameters, so the caller can hand the record back to the sender. Nothing is written unless an
 * entry matches.
 */
#include "peer/pc2_codec_request.h"

#include <algorithm>
#include <cstring>

namespace vopa::pc2 {

bool RequestCodec(XRTC_RtpParameters& parameters, const std::string& name, std::optional<int32_t> channels) {
    const int32_t count = std::min<int32_t>(parameters.codec_count, XRTC_MAX_RTP_CODECS);
    for (int32_t i = 0; i < count; ++i) {
        const XRTC_RtpCodec& codec = parameters.codecs[i];
        // The length test is needed because strncmp stops at the field size: a longer name could
        // match on its first bytes alone. Case counts.
        if (strncmp(codec.name, name.c_str(), sizeof(codec.name)) != 0 || name.size() >= sizeof(codec.name)) continue;
        if (channels && (!codec.has_num_channels || codec.num_channels != *channels)) continue;
        XRTC_RtpRequestedCodec& requested = parameters.requested_codec;
        // Clearing first supplies the terminator, which std::string::copy does not write.
        requested = {};
        name.copy(requested.name, sizeof(requested.name) - 1);
        requested.payload_type = codec.payload_type;
        requested.has_clock_rate = codec.has_clock_rate;
        requested.clock_rate = codec.clock_rate;
        requested.has_num_channels = codec.has_num_channels;
        requested.num_channels = codec.num_channels;
        std::memcpy(requested.parameters, codec.parameters, sizeof(requested.parameters));
        requested.parameter_count = codec.parameter_count;
        parameters.has_requested_codec = 1;
        return true;
    }
    return false;
}

}  // namespace vopa::pc2
