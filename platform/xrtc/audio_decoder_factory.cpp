/*
 * Puts surround Opus formats in front of libwebrtc's built-in decoder list. The C function turns a
 * flat integer array into pairs, SetCodecs turns the pairs it knows into codec specs and swaps
 * them in under the mutex, and GetSupportedDecoders merges them with the built-in list. Support
 * checks and decoder creation go straight to the built-in factory and do not consult the
 * configured specs.
 */
#include "platform/xrtc/audio_decoder_factory.h"

#include <string>

#include "platform/rtc/audio_codecs.h"

namespace vopa::platform::xrtc {
namespace {

// The surround layouts libwebrtc's multi-stream Opus decoder takes.
absl::optional<webrtc::SdpAudioFormat> SurroundFormat(int32_t codec, int32_t maxBitrate) {
    webrtc::SdpAudioFormat::Parameters parameters{{"minptime", "10"}, {"useinbandfec", "1"}};
    size_t channels = 0;
    switch (codec) {
        case 2:
            channels = 6;
            // Coupled streams carry two channels and the rest one: of 4 streams 2 are coupled, so
            // 2 * 2 + 2 = 6 channels. The next case has 3 * 2 + 2 = 8.
            parameters.insert({{"channel_mapping", "0,4,1,2,3,5"}, {"num_streams", "4"}, {"coupled_streams", "2"}});
            break;
        case 3:
            channels = 8;
            parameters.insert(
                {{"channel_mapping", "0,6,1,2,3,4,5,7"}, {"num_streams", "5"}, {"coupled_streams", "3"}});
            break;
        default: return absl::nullopt;
    }
    if (maxBitrate > 0) parameters["maxaveragebitrate"] = std::to_string(maxBitrate);
    return webrtc::SdpAudioFormat("multiopus", 48000, channels, parameters);
}

}  // namespace

SurroundAudioDecoderFactory::SurroundAudioDecoderFactory() : builtIn_(MakeAudioDecoderFactory()) {}

// Replaces the earlier selection as a whole, so an empty list turns surround off. Unknown codecs
// are skipped, and the order of the pairs becomes the order of the offer.
void SurroundAudioDecoderFactory::SetCodecs(const std::vector<std::pair<int32_t, int32_t>>& codecs) {
    std::vector<webrtc::AudioCodecSpec> surround;
    for (const auto& [codec, maxBitrate] : codecs) {
        absl::optional<webrtc::SdpAudioFormat> format = SurroundFormat(codec, maxBitrate);
        if (!format) continue;
        // Reads the channel count before the next line moves the format away. Without a positive
        // limit the info states 510000 bit/s, while the format carries no maxaveragebitrate.
        webrtc::AudioCodecInfo info(48000, format->num_channels, maxBitrate > 0 ? maxBitrate : 510000);
        surround.push_back({std::move(*format), info});
    }
    std::lock_guard lock(mutex_);
    surround_ = std::move(surround);
}

std::vector<webrtc::AudioCodecSpec> SurroundAudioDecoderFactory::GetSupportedDecoders() {
    std::vector<webrtc::AudioCodecSpec> decoders = builtIn_->GetSupportedDecoders();
    std::lock_guard lock(mutex_);
    // Offered first: the sender takes the first format both sides know.
    decoders.insert(decoders.begin(), surround_.begin(), surround_.end());
    return decoders;
}

bool SurroundAudioDecoderFactory::IsSupportedDecoder(const webrtc::SdpAudioFormat& format) {
    return builtIn_->IsSupportedDecoder(format);
}

std::unique_ptr<webrtc::AudioDecoder> SurroundAudioDecoderFactory::MakeAudioDecoder(
    const webrtc::SdpAudioFormat& format, absl::optional<webrtc::AudioCodecPairId> codecPairId) {
    return builtIn_->MakeAudioDecoder(format, codecPairId);
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_VopaAudioDecoderFactoryOpaque* XRTC_VopaAudioDecoderFactory_Create(void) {
    return HandOver(Make<XRTC_VopaAudioDecoderFactoryOpaque>());
}

void XRTC_VopaAudioDecoderFactory_SetCodecs(XRTC_VopaAudioDecoderFactoryOpaque* factory, const int32_t* pairs,
                                            int32_t count) {
    // A count of 0 is valid even with null `pairs` and clears the selection.
    if (!factory || count < 0 || (count > 0 && !pairs)) return;
    std::vector<std::pair<int32_t, int32_t>> codecs;
    // The array holds 2 * count integers: {2, 256000, 3, 0} with count 2 gives six channels
    // limited to 256000 bit/s, then eight without a limit.
    for (int32_t index = 0; index < count; ++index) codecs.emplace_back(pairs[2 * index], pairs[2 * index + 1]);
    factory->factory->SetCodecs(codecs);
}

}
