/*
 * Turns VP8 packets into bitmaps by handing them to a decode core and mapping its three results
 * onto the XRTC status codes. A decoder needs Init before it can decode, and Decode fails again
 * after Release. The factory keeps the log, thread limit and serialise flag and gives them to each
 * decoder it makes, while the storages come with each Create call.
 */
#include "media/decoder/rtc_vpx_decoder.h"

#include <mutex>
#include <optional>
#include <utility>

#include "base/logging/log.h"
#include "peer/xrtc/data_buffer.h"

namespace vopa {

RtcVPXDecoder::RtcVPXDecoder(const std::shared_ptr<LogComponent>& parentLog, int32_t maxThreads,
                             std::shared_ptr<BitmapStorageFactory> storages, bool serializeDecoding)
    : serializeDecoding_(serializeDecoding),
      maxThreads_(maxThreads),
      core_(parentLog->CreateChild("rtc_vdec"), std::move(storages)) {}

bool RtcVPXDecoder::Init() { return core_.Init(maxThreads_); }

int32_t RtcVPXDecoder::Decode(const XRTC_VideoDecoder_DecodeInfo* info) {
    std::optional<std::lock_guard<std::mutex>> serialized;
    // The mutex is picked by type, not by instance, so decoders with the flag set take turns. It
    // is held until return, which includes the FrameDecoded delivery.
    if (serializeDecoding_) serialized.emplace(SerializedDecodes<RtcVPXDecoder>());
    const xrtc::DataBuffer data(info ? info->data : nullptr, true);
    BitmapBuffer frame;
    // Only kFrame delivers the bitmap; a packet that yields no picture has a status of its own and
    // is not a failure.
    switch (core_.Decode(data.GetData(), data.GetSize(), frame)) {
        case Vp8DecodeCore::Result::kFrame: FrameDecoded(*info, frame); return XRTC_VIDEO_DECODED;
        case Vp8DecodeCore::Result::kNoPicture: return XRTC_VIDEO_NO_PICTURE;
        case Vp8DecodeCore::Result::kFailed: break;
    }
    return XRTC_VIDEO_FAILED;
}

void RtcVPXDecoder::Release() { core_.Release(); }

RtcVideoDecoderInterface::DecoderInfo RtcVPXDecoder::ImplementationName() const {
    return {std::string(kDecoderVopaVP8), false};
}

RtcVPXDecoderFactory::RtcVPXDecoderFactory(std::shared_ptr<LogComponent> log, int32_t maxThreads,
                                           bool serializeDecoding)
    : log_(std::move(log)), maxThreads_(maxThreads), serializeDecoding_(serializeDecoding) {}

std::vector<RtcVideoDecoderFactory::SupportedCodec> RtcVPXDecoderFactory::SupportedCodecs() const {
    return {{kVideoCodecVP8, 1, std::string(kDecoderVopaVP8)}};
}

std::unique_ptr<RtcVideoDecoderInterface> RtcVPXDecoderFactory::Create(const SupportedCodec& entry,
                                                                       std::shared_ptr<BitmapStorageFactory> storages) {
    // The implementation name alone decides; the entry's codec and rank are not looked at.
    if (entry.implementation != kDecoderVopaVP8) return nullptr;
    return std::make_unique<RtcVPXDecoder>(log_, maxThreads_, std::move(storages), serializeDecoding_);
}

}  // namespace vopa
