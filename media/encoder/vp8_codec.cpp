/*
 * Forwards calls to libvpx on one context and hands its error codes back unchanged. DefaultConfig
 * needs no context, so a caller can fill a config with it, adjust it and pass it to Init. The
 * encoding calls need an Init that succeeded.
 */
#include "media/encoder/vp8_codec.h"

namespace vopa {

vpx_codec_err_t LibvpxVp8Codec::DefaultConfig(vpx_codec_enc_cfg_t& config) {
    return vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
}

vpx_codec_err_t LibvpxVp8Codec::Init(const vpx_codec_enc_cfg_t& config) {
    // Allows a repeated Init: initialising over a live context would leak the old encoder.
    Destroy();
    // The macro passes the encoder ABI version of the headers we build with.
    const vpx_codec_err_t result =
        vpx_codec_enc_init(&context_, vpx_codec_vp8_cx(), &config, VPX_CODEC_USE_OUTPUT_PARTITION);
    initialised_ = result == VPX_CODEC_OK;
    return result;
}

vpx_codec_err_t LibvpxVp8Codec::SetConfig(const vpx_codec_enc_cfg_t& config) {
    return vpx_codec_enc_config_set(&context_, &config);
}

vpx_codec_err_t LibvpxVp8Codec::Control(vp8e_enc_control_id id, int value) {
    // Calls the function behind the vpx_codec_control macro, which pastes the id's name into a
    // wrapper's name and so cannot take a runtime id.
    return vpx_codec_control_(&context_, id, value);
}

vpx_codec_err_t LibvpxVp8Codec::SetActiveMap(vpx_active_map_t& map) {
    return vpx_codec_control(&context_, VP8E_SET_ACTIVEMAP, &map);
}

vpx_codec_err_t LibvpxVp8Codec::LastQuantizer(int& quantizer) {
    return vpx_codec_control(&context_, VP8E_GET_LAST_QUANTIZER_64, &quantizer);
}

vpx_codec_err_t LibvpxVp8Codec::Encode(const vpx_image_t& image, vpx_codec_pts_t pts, unsigned long duration,
                                       vpx_enc_frame_flags_t flags) {
    return vpx_codec_encode(&context_, &image, pts, duration, flags, VPX_DL_REALTIME);
}

const vpx_codec_cx_pkt_t* LibvpxVp8Codec::NextPacket(vpx_codec_iter_t& iterator) {
    // Start with a null iterator after each Encode; libvpx advances it and returns null once the
    // packets run out.
    return vpx_codec_get_cx_data(&context_, &iterator);
}

void LibvpxVp8Codec::Destroy() {
    if (!initialised_) return;
    vpx_codec_destroy(&context_);
    initialised_ = false;
}

}  // namespace vopa
