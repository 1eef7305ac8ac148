/*
 * Translates between the packed C records exchanged with the program and libwebrtc's frame and
 * colour-space objects, and exposes frame buffers to C as counted handles. On the way out,
 * FrameRecord copies a frame's fields and lends a buffer handle; on the way in, FrameOf rebuilds a
 * frame that shares the record's buffer, with Rotation and ColorSpaceOf translating those fields.
 * Neither direction copies pixels. A native buffer has two layers: the handles are thin wrappers,
 * and several of them can share one NativeFrame, which holds the user data, the size and the
 * delete callback.
 */
#include "platform/xrtc/video_frame.h"

#include <cstddef>
#include <cstring>

#include "api/make_ref_counted.h"
#include "api/video/color_space.h"
#include "api/video/hdr_metadata.h"

// The frame record's layout is shared with the program's decoder and
// source bridges, which write it byte by byte.
static_assert(sizeof(XRTC_ColorSpace) == 73);
static_assert(sizeof(XRTC_VideoFrame) == 148);
static_assert(offsetof(XRTC_VideoFrame, timestamp_us) == 0);
static_assert(offsetof(XRTC_VideoFrame, rtp_timestamp) == 8);
static_assert(offsetof(XRTC_VideoFrame, ntp_time_ms) == 12);
static_assert(offsetof(XRTC_VideoFrame, rotation) == 30);
static_assert(offsetof(XRTC_VideoFrame, has_color_space) == 34);
static_assert(offsetof(XRTC_VideoFrame, color_space) == 35);
// Colour space at 35, plus its 73 bytes, plus 16 reserved bytes gives 124. The total of 148 also
// relies on 8-byte pointers.
static_assert(offsetof(XRTC_VideoFrame, buffer) == 124);
static_assert(offsetof(XRTC_VideoFrame, processing_start_us) == 132);
static_assert(offsetof(XRTC_VideoFrame, processing_end_us) == 140);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, data) == 0);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, has_color_space) == 8);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, color_space) == 9);
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, ntp_time_ms) == 114);
// capture_time_ms ends at 130, and 42 reserved bytes lead to 172.
static_assert(offsetof(XRTC_VideoDecoder_DecodeInfo, rtp_timestamp) == 172);
static_assert(sizeof(XRTC_AudioData) == 40);
static_assert(offsetof(XRTC_AudioData, bits_per_sample) == 8);
static_assert(offsetof(XRTC_AudioData, sample_rate) == 12);
static_assert(offsetof(XRTC_AudioData, channels) == 16);
static_assert(offsetof(XRTC_AudioData, frames) == 24);
static_assert(offsetof(XRTC_AudioData, timestamp_ms) == 32);
static_assert(sizeof(XRTC_VideoDecoder_Info) == 65);

namespace vopa::platform::xrtc {
namespace {

// Angles other than the three listed, such as 45 or -90, count as no rotation instead of failing
// the frame.
webrtc::VideoRotation Rotation(int32_t degrees) {
    switch (degrees) {
        case 90: return webrtc::kVideoRotation_90;
        case 180: return webrtc::kVideoRotation_180;
        case 270: return webrtc::kVideoRotation_270;
        default: return webrtc::kVideoRotation_0;
    }
}

}  // namespace

// One refused code discards the whole colour space, so a half-filled one never gets out. FrameOf
// still delivers the frame, only without a colour space.
absl::optional<webrtc::ColorSpace> ColorSpaceOf(const XRTC_ColorSpace& record) {
    webrtc::ColorSpace space;
    // Codes libwebrtc does not know leave the colour space out.
    if (!space.set_primaries_from_uint8(static_cast<uint8_t>(record.primaries)) ||
        !space.set_transfer_from_uint8(static_cast<uint8_t>(record.transfer)) ||
        !space.set_matrix_from_uint8(static_cast<uint8_t>(record.matrix)) ||
        !space.set_range_from_uint8(static_cast<uint8_t>(record.range)) ||
        !space.set_chroma_siting_horizontal_from_uint8(static_cast<uint8_t>(record.chroma_siting_horizontal)) ||
        !space.set_chroma_siting_vertical_from_uint8(static_cast<uint8_t>(record.chroma_siting_vertical))) {
        return absl::nullopt;
    }
    // With the flag at 0 the HDR fields are ignored, whatever they hold.
    if (record.has_hdr_metadata) {
        webrtc::HdrMetadata hdr;
        const auto set = [](webrtc::HdrMasteringMetadata::Chromaticity& point, float x, float y) {
            point.x = x;
            point.y = y;
        };
        set(hdr.mastering_metadata.primary_r, record.red_x, record.red_y);
        set(hdr.mastering_metadata.primary_g, record.green_x, record.green_y);
        set(hdr.mastering_metadata.primary_b, record.blue_x, record.blue_y);
        set(hdr.mastering_metadata.white_point, record.white_x, record.white_y);
        hdr.mastering_metadata.luminance_max = record.luminance_max;
        hdr.mastering_metadata.luminance_min = record.luminance_min;
        hdr.max_content_light_level = record.max_content_light_level;
        hdr.max_frame_average_light_level = record.max_frame_average_light_level;
        // The values are copied into the colour space, so the local `hdr` may end with this block.
        space.set_hdr_metadata(&hdr);
    }
    return space;
}

XRTC_ColorSpace ColorSpaceRecord(const webrtc::ColorSpace& space) {
    // Zero-filling matters: without HDR metadata the flag stays 0, which ColorSpaceOf reads as
    // absent.
    XRTC_ColorSpace record{};
    record.primaries = static_cast<int32_t>(space.primaries());
    record.transfer = static_cast<int32_t>(space.transfer());
    record.matrix = static_cast<int32_t>(space.matrix());
    record.range = static_cast<int32_t>(space.range());
    record.chroma_siting_horizontal = static_cast<int32_t>(space.chroma_siting_horizontal());
    record.chroma_siting_vertical = static_cast<int32_t>(space.chroma_siting_vertical());
    if (const webrtc::HdrMetadata* hdr = space.hdr_metadata()) {
        record.has_hdr_metadata = 1;
        const webrtc::HdrMasteringMetadata& mastering = hdr->mastering_metadata;
        record.red_x = mastering.primary_r.x;
        record.red_y = mastering.primary_r.y;
        record.green_x = mastering.primary_g.x;
        record.green_y = mastering.primary_g.y;
        record.blue_x = mastering.primary_b.x;
        record.blue_y = mastering.primary_b.y;
        record.white_x = mastering.white_point.x;
        record.white_y = mastering.white_point.y;
        record.luminance_max = mastering.luminance_max;
        record.luminance_min = mastering.luminance_min;
        record.max_content_light_level = hdr->max_content_light_level;
        record.max_frame_average_light_level = hdr->max_frame_average_light_level;
    }
    return record;
}

// Stores `buffer` without adding a reference, so the caller must hold the handle while the record
// is in use.
XRTC_VideoFrame FrameRecord(const webrtc::VideoFrame& frame, XRTC_VideoFrameBufferOpaque* buffer) {
    XRTC_VideoFrame record{};
    record.timestamp_us = frame.timestamp_us();
    record.rtp_timestamp = frame.timestamp();
    record.ntp_time_ms = frame.ntp_time_ms();
    record.rotation = static_cast<int32_t>(frame.rotation());
    if (frame.color_space()) {
        record.has_color_space = 1;
        record.color_space = ColorSpaceRecord(*frame.color_space());
    }
    record.buffer = buffer;
    // Without a processing time both fields stay 0, which FrameOf takes as unknown.
    if (frame.processing_time()) {
        record.processing_start_us = frame.processing_time()->start.us();
        record.processing_end_us = frame.processing_time()->finish.us();
    }
    return record;
}

absl::optional<webrtc::VideoFrame> FrameOf(const XRTC_VideoFrame& record) {
    // Building a frame without a buffer is a fatal check in libwebrtc, so the handle and the
    // buffer behind it are both tested first.
    if (!record.buffer || !record.buffer->buffer) return absl::nullopt;
    webrtc::VideoFrame::Builder builder;
    // The builder takes its own reference to the pixel buffer, so the frame can outlive the record
    // and its lent handle.
    builder.set_video_frame_buffer(record.buffer->buffer)
        .set_timestamp_us(record.timestamp_us)
        .set_timestamp_rtp(record.rtp_timestamp)
        .set_ntp_time_ms(record.ntp_time_ms)
        .set_rotation(Rotation(record.rotation));
    if (record.has_color_space) builder.set_color_space(ColorSpaceOf(record.color_space));
    webrtc::VideoFrame frame = builder.build();
    // One non-zero field is enough: start 0 and end 5000 give a span of 0 to 5000 microseconds,
    // while 0 and 0 set none.
    if (record.processing_start_us != 0 || record.processing_end_us != 0) {
        frame.set_processing_time({webrtc::Timestamp::Micros(record.processing_start_us),
                                   webrtc::Timestamp::Micros(record.processing_end_us)});
    }
    return frame;
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;
using vopa::platform::xrtc::NativeFrame;

extern "C" {

// The owner argument is not used. Handle and NativeFrame are counted separately: releasing the
// handle destroys the frame only if no libwebrtc frame or other handle still refers to it.
XRTC_NativeVideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_Create(void*) {
    return HandOver(Make<XRTC_NativeVideoFrameBufferOpaque>(rtc::make_ref_counted<NativeFrame>()));
}

// Only the pointer is stored; replacing it or destroying the frame does not free what it points
// to.
void XRTC_NativeVideoFrameBuffer_SetUserData(XRTC_NativeVideoFrameBufferOpaque* buffer, void* user_data) {
    if (buffer) buffer->frame->userData.store(user_data);
}

void* XRTC_NativeVideoFrameBuffer_GetUserData(XRTC_NativeVideoFrameBufferOpaque* buffer) {
    return buffer ? buffer->frame->userData.load() : nullptr;
}

// A negative side drops the whole call: (-1, 720) keeps the earlier width and height. The size
// lives in the shared frame, so other handles to it report the change too.
void XRTC_NativeVideoFrameBuffer_SetResolution(XRTC_NativeVideoFrameBufferOpaque* buffer, int32_t width,
                                               int32_t height) {
    if (buffer && width >= 0 && height >= 0) buffer->frame->SetResolution(width, height);
}

XRTC_VideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(XRTC_NativeVideoFrameBufferOpaque* buffer) {
    return buffer ? HandOver(Make<XRTC_VideoFrameBufferOpaque>(buffer->frame)) : nullptr;
}

XRTC_NativeVideoFrameBufferOpaque* XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(
    XRTC_VideoFrameBufferOpaque* buffer) {
    // The type test turns away buffers with readable pixels; the cast then turns away native
    // buffers of another class.
    if (!buffer || buffer->buffer->type() != webrtc::VideoFrameBuffer::Type::kNative) return nullptr;
    auto* native = dynamic_cast<NativeFrame*>(buffer->buffer.get());
    return native ? HandOver(Make<XRTC_NativeVideoFrameBufferOpaque>(rtc::scoped_refptr<NativeFrame>(native)))
                  : nullptr;
}

// The slot sits in the NativeFrame, not in this handle, so releasing the handle does not end the
// callback while the frame lives on.
void* XRTC_AddCallback_NativeVideoFrameBuffer_OnDelete(XRTC_NativeVideoFrameBufferOpaque* buffer, void* context,
                                                       XRTC_NativeVideoFrameBuffer_OnDelete_Fn function) {
    return buffer && function ? buffer->frame->onDelete.Register(context, function) : nullptr;
}

// A native buffer reports the last size set, or 0 before the first.
int32_t XRTC_VideoFrameBuffer_GetWidth(XRTC_VideoFrameBufferOpaque* buffer) {
    return buffer ? buffer->buffer->width() : 0;
}

int32_t XRTC_VideoFrameBuffer_GetHeight(XRTC_VideoFrameBufferOpaque* buffer) {
    return buffer ? buffer->buffer->height() : 0;
}

}
