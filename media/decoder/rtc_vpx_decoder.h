/*
 * Declares a VP8 decoder whose decoding sits in a Vp8DecodeCore, and the factory that advertises
 * one codec entry and builds a decoder for it. Callers take an entry from SupportedCodecs, pass it
 * to Create with the storages for the output, then call Init, Decode and Release on the result.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/decoder/rtc_video_decoder_interface.h"
#include "media/decoder/vp8_decode_core.h"

namespace vopa {

class LogComponent;

// VP8 through libvpx for the rtcv2 connection ("vopa.vpx.vp8").
class RtcVPXDecoder final : public RtcVideoDecoderInterface {
public:
    RtcVPXDecoder(const std::shared_ptr<LogComponent>& parentLog, int32_t maxThreads,
                  std::shared_ptr<BitmapStorageFactory> storages, bool serializeDecoding);

    bool Init() override;
    int32_t Decode(const XRTC_VideoDecoder_DecodeInfo* info) override;
    void Release() override;
    DecoderInfo ImplementationName() const override;

private:
    const bool serializeDecoding_;
    const int32_t maxThreads_;
    Vp8DecodeCore core_;
};

// The VP8 family of the decoder factory.
class RtcVPXDecoderFactory final : public RtcVideoDecoderFactory {
public:
    RtcVPXDecoderFactory(std::shared_ptr<LogComponent> log, int32_t maxThreads, bool serializeDecoding);

    std::vector<SupportedCodec> SupportedCodecs() const override;
    std::unique_ptr<RtcVideoDecoderInterface> Create(const SupportedCodec& entry,
                                                     std::shared_ptr<BitmapStorageFactory> storages) override;

private:
    const std::shared_ptr<LogComponent> log_;
    // Fixed at construction, like the flag below, so a changed setting reaches only decoders made
    // from a new factory.
    const int32_t maxThreads_;
    const bool serializeDecoding_;
};

}  // namespace vopa
