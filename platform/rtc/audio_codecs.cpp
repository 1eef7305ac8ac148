/*
 * Builds the WebRTC factories that create audio encoders and decoders, both from the same codecs:
 * Opus, multichannel Opus, G.722 and G.711. A wrapper around multichannel Opus forwards parsing
 * and creation but adds nothing to the list of supported formats, so a session description that
 * names the format can still use it.
 */
#include "platform/rtc/audio_codecs.h"

#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/g711/audio_decoder_g711.h"
#include "api/audio_codecs/g711/audio_encoder_g711.h"
#include "api/audio_codecs/g722/audio_decoder_g722.h"
#include "api/audio_codecs/g722/audio_encoder_g722.h"
#include "api/audio_codecs/opus/audio_decoder_multi_channel_opus.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_multi_channel_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"

namespace vopa::platform {
namespace {

// Decodes and encodes, but stays out of the offered formats.
template <typename T>
struct NotAdvertised {
    using Config = typename T::Config;
    // Forwarding keeps the codec usable: the factory asks this to recognise a format, and an empty
    // result makes it try the next codec.
    static absl::optional<Config> SdpToConfig(const webrtc::SdpAudioFormat& format) { return T::SdpToConfig(format); }
    // Leaving the list untouched is what hides the codec, since offers are built from these lists.
    static void AppendSupportedEncoders(std::vector<webrtc::AudioCodecSpec>*) {}
    static void AppendSupportedDecoders(std::vector<webrtc::AudioCodecSpec>*) {}
    // One wrapper serves encoders and decoders although each T has only half of these functions,
    // because a template's member bodies are compiled only when used.
    static webrtc::AudioCodecInfo QueryAudioEncoder(const Config& config) { return T::QueryAudioEncoder(config); }
    static std::unique_ptr<webrtc::AudioEncoder> MakeAudioEncoder(
        const Config& config, int payloadType, absl::optional<webrtc::AudioCodecPairId> codecPairId = absl::nullopt,
        const webrtc::FieldTrialsView* trials = nullptr) {
        return T::MakeAudioEncoder(config, payloadType, codecPairId, trials);
    }
    static std::unique_ptr<webrtc::AudioDecoder> MakeAudioDecoder(
        const Config& config, absl::optional<webrtc::AudioCodecPairId> codecPairId = absl::nullopt,
        const webrtc::FieldTrialsView* trials = nullptr) {
        return T::MakeAudioDecoder(config, codecPairId, trials);
    }
};

}  // namespace

rtc::scoped_refptr<webrtc::AudioEncoderFactory> MakeAudioEncoderFactory() {
    // The order matters: formats are listed and matched from left to right, so Opus comes first.
    return webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus, NotAdvertised<webrtc::AudioEncoderMultiChannelOpus>,
                                             webrtc::AudioEncoderG722, webrtc::AudioEncoderG711>();
}

rtc::scoped_refptr<webrtc::AudioDecoderFactory> MakeAudioDecoderFactory() {
    // Keep this in step with the encoder list, so that each codec works in both directions.
    return webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus, NotAdvertised<webrtc::AudioDecoderMultiChannelOpus>,
                                             webrtc::AudioDecoderG722, webrtc::AudioDecoderG711>();
}

}  // namespace vopa::platform
