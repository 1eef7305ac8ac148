#pragma once

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace vopa::platform {

// Opus (multi-channel too, offered only when asked for), G.722 and G.711:
// the library's built-in lists leave Opus out in this build.
rtc::scoped_refptr<webrtc::AudioEncoderFactory> MakeAudioEncoderFactory();
rtc::scoped_refptr<webrtc::AudioDecoderFactory> MakeAudioDecoderFactory();

}  // namespace vopa::platform
