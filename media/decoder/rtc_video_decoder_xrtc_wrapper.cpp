#include "media/decoder/rtc_video_decoder_xrtc_wrapper.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/logging/log.h"
#include "media/decoder/rtc_video_decoder_control.h"
#include "media/performance_counter.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"

namespace vopa {
namespace {

static_assert(sizeof(XRTC_VideoFrame) == 148);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, ntp_time_ms) == 114);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, rtp_timestamp) == 172);

ColorSpaceInfo ColorSpaceOf(const XRTC_ColorSpace& record) {
    ColorSpaceInfo info;
    info.Primaries = record.primaries;
    info.Transfer = record.transfer;
    info.Matrix = record.matrix;
    info.Range = record.range;
    info.ChromaSitingHorizontal = record.chroma_siting_horizontal;
    info.ChromaSitingVertical = record.chroma_siting_vertical;
    info.HasHDR = record.has_hdr_metadata != 0;
    info.HdrMasteringMetadata.PrimaryR = {record.red_x, record.red_y};
    info.HdrMasteringMetadata.PrimaryG = {record.green_x, record.green_y};
    info.HdrMasteringMetadata.PrimaryB = {record.blue_x, record.blue_y};
    info.HdrMasteringMetadata.WhitePoint = {record.white_x, record.white_y};
    info.HdrMasteringMetadata.LuminanceMax = record.luminance_max;
    info.HdrMasteringMetadata.LuminanceMin = record.luminance_min;
    info.MaxContentLightLevel = record.max_content_light_level;
    info.MaxFrameAverageLightLevel = record.max_frame_average_light_level;
    return info;
}

}  // namespace

XRTC_VideoFrame DecodedFrameRecord(const XRTC_VideoDecoder_DecodeInfo& info, XRTC_VideoFrameBufferOpaque* frame,
                                   int64_t decodeStartUs, int64_t decodeEndUs) {
    XRTC_VideoFrame record{};
    record.rtp_timestamp = info.rtp_timestamp;
    record.ntp_time_ms = info.ntp_time_ms;
    record.has_color_space = info.has_color_space;
    std::memcpy(&record.color_space, &info.color_space, sizeof record.color_space);
    record.buffer = frame;
    record.processing_start_us = decodeStartUs;
    record.processing_end_us = decodeEndUs;
    return record;
}

XRTC_VideoDecoder_Info DecoderInfoRecord(const RtcVideoDecoderInterface::DecoderInfo& info) {
    XRTC_VideoDecoder_Info record{};
    const size_t length = std::min(info.implementationName.size(), sizeof record.implementation_name - 1);
    std::memcpy(record.implementation_name, info.implementationName.data(), length);
    record.is_hardware_accelerated = info.isHardwareAccelerated ? 1 : 0;
    return record;
}

RtcVideoDecoderXRTCWrapper::RtcVideoDecoderXRTCWrapper(const std::shared_ptr<LogComponent>& parentLog,
                                                       std::shared_ptr<RtcVideoDecoderControl> stats,
                                                       std::unique_ptr<RtcVideoDecoderInterface> decoder)
    : stats_(std::move(stats)), decoder_(std::move(decoder)), log_(parentLog->CreateChild("ve_dec")) {
    const XRTC_VideoDecoder_Info info = DecoderInfoRecord(decoder_->ImplementationName());
    XRTC_VopaVideoDecoder_SetDecoderInfo(get(), &info);
    connections_.ConnectSameThread(decoder_->FrameDecoded,
                                   [this](const XRTC_VideoDecoder_DecodeInfo& decoded, BitmapBuffer& frame) {
                                       OnDecoded(decoded, frame);
                                   });
}

RtcVideoDecoderXRTCWrapper::~RtcVideoDecoderXRTCWrapper() {
    connections_.DisconnectAll(false);
    decoder_.reset();
}

bool RtcVideoDecoderXRTCWrapper::Configure(const XRTC_VideoDecoder_Settings*) { return decoder_->Init(); }

int32_t RtcVideoDecoderXRTCWrapper::Decode(const XRTC_VideoDecoder_DecodeInfo* info) {
    stats_->decodeStart = PerformanceCounter();
    decodeStartUs_ = XRTC_VideoFrame_GetCurrentTimestampMicros();
    return decoder_->Decode(info);
}

void RtcVideoDecoderXRTCWrapper::Release() { decoder_->Release(); }

void RtcVideoDecoderXRTCWrapper::OnDecoded(const XRTC_VideoDecoder_DecodeInfo& info, BitmapBuffer& frame) {
    stats_->OnDecodeEnd();
    const int64_t decodeEndUs = XRTC_VideoFrame_GetCurrentTimestampMicros();
    if (info.has_color_space) frame.colorspace = ColorSpaceOf(info.color_space);

    xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer> native(frame);
    native.SetResolution(frame.rect.width, frame.rect.height);
    const xrtc::VideoFrameBuffer buffer = native.ToVideoFrameBuffer();
    const XRTC_VideoFrame record = DecodedFrameRecord(info, buffer.get(), decodeStartUs_, decodeEndUs);
    if (log_->IsEnabled(30)) log_->Log(30, "Decoded: {}", frame.ToString());
    XRTC_Object_Release(XRTC_VopaVideoDecoder_Decoded(get(), &record, (decodeEndUs - decodeStartUs_) / 1000, 0));
}

}  // namespace vopa
