/*
 * Answers which video formats can be received and builds a decoder for a requested one. The first
 * question fills a registry of decoder families, their codec entries and the formats derived from
 * them, and later questions read the same lists. Creating a decoder turns the format's name into a
 * codec, picks matching entries by rank, lets the families try them, and wraps the result with
 * statistics bound to the current control.
 */
#include "media/decoder/video_decoder_factory.h"

#include <algorithm>
#include <utility>

#include "base/logging/log.h"
#include "media/decoder/rtc_dav1d_decoder.h"
#include "media/decoder/rtc_video_decoder_control.h"
#include "media/decoder/rtc_video_decoder_xrtc_wrapper.h"
#include "media/decoder/rtc_vpx_decoder.h"
#include "media/video_codec.h"

namespace vopa {
namespace {

// The AV1 family runs as many threads as the cores allow, up to this.
constexpr int32_t kDav1dMaxThreads = 16;

// Rank 0 stands for any rank: (H264, 0) matches each H264 entry, while (AV1, 2) needs an AV1 entry
// of exactly rank 2.
bool HasEntry(const std::vector<RtcVideoDecoderFactory::SupportedCodec>& entries, VideoCodec codec, int32_t rank) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry.codec == codec && (rank == 0 || entry.rank == rank);
    });
}

}  // namespace

VideoDecoderFactory::VideoDecoderFactory(const std::shared_ptr<LogComponent>& parentLog,
                                         std::shared_ptr<BitmapStorageFactory> storages)
    : storageFactory(std::move(storages)), log_(parentLog->CreateChild("rtc.denc_f")) {}

VideoDecoderFactory::~VideoDecoderFactory() = default;

void VideoDecoderFactory::SetControl(std::shared_ptr<RtcControl> control) { control_ = std::move(control); }

void VideoDecoderFactory::BuildSupportedFormats() {
    // The family list doubles as the "already built" mark. The VP8 family copies maxThreads and
    // serializeDecoding when it is made, so both must be set before the first question: if the
    // limit goes from 8 to 4 after that, new VP8 decoders still get 8.
    if (!families_.empty()) return;
    families_.push_back(std::make_unique<RtcDav1dDecoderFactory>(log_, kDav1dMaxThreads));
    families_.push_back(std::make_unique<RtcVPXDecoderFactory>(log_, maxThreads, serializeDecoding));
    for (const auto& family : families_) {
        for (auto& entry : family->SupportedCodecs()) entries_.push_back(std::move(entry));
    }
    // The order of the formats is the order of preference. AV1 leads when a rank 2 entry exists;
    // otherwise it follows H265 and H264, just before VP8. With only rank 1 entries for AV1 and
    // VP8 the list is AV1, VP8.
    const bool preferredAV1 = HasEntry(entries_, kVideoCodecAV1, 2);
    if (preferredAV1) formats_.push_back(xrtc::SdpVideoFormat::Create(CodecName(kVideoCodecAV1)));
    if (HasEntry(entries_, kVideoCodecH265, 0)) {
        formats_.push_back(xrtc::SdpVideoFormat::Create(
            CodecName(kVideoCodecH265), {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}}));
    }
    if (HasEntry(entries_, kVideoCodecH264, 0)) {
        formats_.push_back(xrtc::SdpVideoFormat::Create(
            CodecName(kVideoCodecH264), {{"packetization-mode", "1"}, {"profile-level-id", "42001f"}}));
    }
    if (!preferredAV1) formats_.push_back(xrtc::SdpVideoFormat::Create(CodecName(kVideoCodecAV1)));
    formats_.push_back(xrtc::SdpVideoFormat::Create(CodecName(kVideoCodecVP8)));
}

std::vector<xrtc::SdpVideoFormat> VideoDecoderFactory::GetSupportedFormats() {
    BuildSupportedFormats();
    return formats_;
}

std::vector<VideoDecoderFactoryInterface::SupportedDecoder> VideoDecoderFactory::SupportedDecoders() {
    BuildSupportedFormats();
    std::vector<SupportedDecoder> decoders;
    for (const SupportedCodec& entry : entries_)
        decoders.push_back({static_cast<int32_t>(entry.codec), entry.implementation, entry.rank});
    return decoders;
}

std::unique_ptr<xrtc::VopaVideoDecoderBase> VideoDecoderFactory::CreateDecoder(const xrtc::SdpVideoFormat& format) {
    const xrtc::String formatName = format.GetName();
    const std::string& name = formatName.GetData();
    const VideoCodec codec = CodecFromName(name);
    if (codec == kVideoCodecNone) {
        log_->Log(60, "Invalid codec: {}", name);
        return nullptr;
    }
    // Without storages a decoder could deliver no frame at all.
    const std::shared_ptr<BitmapStorageFactory> storages = storageFactory;
    // The local copy keeps the storage factory alive for the rest of the call, even if the field
    // is replaced meanwhile.
    if (!storages) {
        log_->Log(60, "No storage factory for a {} decoder", CodecName(codec));
        return nullptr;
    }
    BuildSupportedFormats();
    std::vector<SupportedCodec> candidates;
    // Higher rank first, and registry order within a rank. An entry with another rank would never
    // become a candidate.
    for (const int32_t rank : {2, 1}) {
        std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(candidates),
                     [&](const SupportedCodec& entry) { return entry.codec == codec && entry.rank == rank; });
    }
    for (const SupportedCodec& candidate : candidates) {
        // A family answers null for an entry that is not its own, so asking each in turn finds the
        // owner without a lookup table.
        for (const auto& family : families_) {
            std::unique_ptr<RtcVideoDecoderInterface> decoder = family->Create(candidate, storages);
            if (!decoder) continue;
            log_->Log(40, "Created decoder: {}", candidate.implementation);
            // Made anew for each decoder, with the control as it is now; a later SetControl does
            // not reach it.
            auto stats = std::make_shared<RtcVideoDecoderControl>(log_);
            stats->SetControl(control_);
            return std::make_unique<RtcVideoDecoderXRTCWrapper>(log_, std::move(stats), std::move(decoder));
        }
    }
    // A known codec with no entry, such as H264 with these families, ends here without a log line.
    return nullptr;
}

void VideoDecoderFactory::ApplySessionSettings(const SessionSettings& settings) {
    maxThreads = settings.maxThreads;
    serializeDecoding = settings.serializeDecoding;
    // Read at each CreateDecoder, so unlike the two values above it still takes effect once the
    // registry is built.
    storageFactory = settings.storageFactory;
}

}  // namespace vopa
