#pragma once

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace vopa {

// The libvpx VP8 encoder calls the RTC encoder makes, one per libvpx entry
// point, so that tests can watch and refuse them. LibvpxVp8Codec is the
// real one.
class Vp8Codec {
public:
    virtual ~Vp8Codec() = default;

    virtual vpx_codec_err_t DefaultConfig(vpx_codec_enc_cfg_t& config) = 0;
    // Initialises with the output split into its partitions.
    virtual vpx_codec_err_t Init(const vpx_codec_enc_cfg_t& config) = 0;
    virtual bool initialised() const = 0;
    virtual vpx_codec_err_t SetConfig(const vpx_codec_enc_cfg_t& config) = 0;
    // A control taking an int (VP8E_SET_*).
    virtual vpx_codec_err_t Control(vp8e_enc_control_id id, int value) = 0;
    virtual vpx_codec_err_t SetActiveMap(vpx_active_map_t& map) = 0;
    virtual vpx_codec_err_t LastQuantizer(int& quantizer) = 0;
    virtual vpx_codec_err_t Encode(const vpx_image_t& image, vpx_codec_pts_t pts, unsigned long duration,
                                   vpx_enc_frame_flags_t flags) = 0;
    virtual const vpx_codec_cx_pkt_t* NextPacket(vpx_codec_iter_t& iterator) = 0;
    // Ends the encoder when it is initialised.
    virtual void Destroy() = 0;
};

class LibvpxVp8Codec final : public Vp8Codec {
public:
    LibvpxVp8Codec() = default;
    ~LibvpxVp8Codec() override { Destroy(); }
    LibvpxVp8Codec(const LibvpxVp8Codec&) = delete;
    LibvpxVp8Codec& operator=(const LibvpxVp8Codec&) = delete;

    vpx_codec_err_t DefaultConfig(vpx_codec_enc_cfg_t& config) override;
    vpx_codec_err_t Init(const vpx_codec_enc_cfg_t& config) override;
    bool initialised() const override { return initialised_; }
    vpx_codec_err_t SetConfig(const vpx_codec_enc_cfg_t& config) override;
    vpx_codec_err_t Control(vp8e_enc_control_id id, int value) override;
    vpx_codec_err_t SetActiveMap(vpx_active_map_t& map) override;
    vpx_codec_err_t LastQuantizer(int& quantizer) override;
    vpx_codec_err_t Encode(const vpx_image_t& image, vpx_codec_pts_t pts, unsigned long duration,
                           vpx_enc_frame_flags_t flags) override;
    const vpx_codec_cx_pkt_t* NextPacket(vpx_codec_iter_t& iterator) override;
    void Destroy() override;

private:
    vpx_codec_ctx_t context_{};
    bool initialised_ = false;
};

}  // namespace vopa
