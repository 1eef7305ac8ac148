/*
 * Declares a decoder factory that wraps libwebrtc's own, together with the C handle that owns it.
 * The surround list is state shared between the program, which sets it through the handle, and
 * libwebrtc, which reads it when it asks for the supported decoders.
 */
#pragma once

#include <mutex>
#include <vector>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/make_ref_counted.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {

// libwebrtc's own audio decoders, offering surround Opus when asked to.
class SurroundAudioDecoderFactory : public webrtc::AudioDecoderFactory {
public:
    SurroundAudioDecoderFactory();
    // Pairs (codec, maximum average bitrate); see XRTC_VopaAudioDecoderFactory_SetCodecs.
    void SetCodecs(const std::vector<std::pair<int32_t, int32_t>>& codecs);

    std::vector<webrtc::AudioCodecSpec> GetSupportedDecoders() override;
    bool IsSupportedDecoder(const webrtc::SdpAudioFormat& format) override;
    std::unique_ptr<webrtc::AudioDecoder> MakeAudioDecoder(
        const webrtc::SdpAudioFormat& format, absl::optional<webrtc::AudioCodecPairId> codecPairId) override;

private:
    // Never reassigned after construction, so it is used without the mutex.
    const rtc::scoped_refptr<webrtc::AudioDecoderFactory> builtIn_;
    // Guards surround_.
    std::mutex mutex_;
    std::vector<webrtc::AudioCodecSpec> surround_;
};

}  // namespace vopa::platform::xrtc

// Holds one counted reference; the factory lives on after the handle if something else still holds
// another.
struct XRTC_VopaAudioDecoderFactoryOpaque final : vopa::platform::xrtc::Object {
    const rtc::scoped_refptr<vopa::platform::xrtc::SurroundAudioDecoderFactory> factory =
        rtc::make_ref_counted<vopa::platform::xrtc::SurroundAudioDecoderFactory>();
};
