#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vopa {

// Codec numbers used inside the process and in control messages; 0 is no
// codec or a name that was not recognised.
using VideoCodec = int32_t;
inline constexpr VideoCodec kVideoCodecNone = 0;
inline constexpr VideoCodec kVideoCodecVP8 = 1;
inline constexpr VideoCodec kVideoCodecVP9 = 2;
inline constexpr VideoCodec kVideoCodecH264 = 3;
inline constexpr VideoCodec kVideoCodecH265 = 4;
inline constexpr VideoCodec kVideoCodecAV1 = 5;

// Implementation identifiers of the encoders a host may use...
inline constexpr std::string_view kEncoderVopaVP8 = "vopa.vpx.vp8";
inline constexpr std::string_view kEncoderVopaAV1 = "vopa.aom.av1";
inline constexpr std::string_view kEncoderAppleH264 = "vt.h264";
inline constexpr std::string_view kEncoderAppleH265 = "vt.h265";
inline constexpr std::string_view kEncoderAppleAV1 = "vt.av1";
inline constexpr std::string_view kEncoderNvidiaH264 = "nv.h264";
inline constexpr std::string_view kEncoderNvidiaH265 = "nv.h265";
inline constexpr std::string_view kEncoderNvidiaAV1 = "nv.av1";

// ...and of the decoders (the implementation name a decoder reports).
inline constexpr std::string_view kDecoderVopaVP8 = "vopa.vpx.vp8";
inline constexpr std::string_view kDecoderDav1d = "vopa.dav1d";
inline constexpr std::string_view kDecoderAppleH264 = "vt.h264";
inline constexpr std::string_view kDecoderAppleH265 = "vt.h265";
inline constexpr std::string_view kDecoderAppleAV1 = "vt.av1";

// The SDP codec name ("VP8", ...); "Unknown" for other numbers.
std::string CodecName(VideoCodec codec);
// The number whose SDP name equals `name` ignoring ASCII case; 0 for none.
VideoCodec CodecFromName(std::string_view name);

// The name shown to the user for an encoder or decoder identifier (compared
// exactly); any other text comes back unchanged.
std::string CodecDisplayName(std::string_view encoder);
std::string DecoderDisplayName(std::string_view decoder);

}  // namespace vopa
