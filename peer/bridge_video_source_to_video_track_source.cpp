/*
 * Passes frames from an owned video source on to a library track source. The constructor connects
 * OnFrame to the source's signal; OnFrame wraps the frame's picture as a native buffer, and
 * LocalFrameRecord builds the packed record delivered with it. The start time is read once at
 * construction and every frame is timed against it. The destructor cuts the signal before the
 * members that OnFrame uses go away.
 */
#include "peer/bridge_video_source_to_video_track_source.h"

#include <cstddef>
#include <utility>

#include "api/video/video_frame.h"
#include "media/bitmap_picture_holder.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"

namespace vopa {
namespace {

// The build stops if the record's layout moves. It is packed: ntp_time_ms at 12 and buffer at 124
// are not multiples of eight, as natural alignment of 64-bit fields would need.
static_assert(sizeof(XRTC_VideoFrame) == 148);
static_assert(offsetof(XRTC_VideoFrame, ntp_time_ms) == 12);
static_assert(offsetof(XRTC_VideoFrame, rotation) == 30);
static_assert(offsetof(XRTC_VideoFrame, has_color_space) == 34);
static_assert(offsetof(XRTC_VideoFrame, color_space) == 35);
static_assert(offsetof(XRTC_VideoFrame, buffer) == 124);

XRTC_ColorSpace ColorSpaceRecord(const ColorSpaceInfo& info) {
    XRTC_ColorSpace record{};
    record.primaries = info.Primaries;
    record.transfer = info.Transfer;
    record.matrix = info.Matrix;
    record.range = info.Range;
    record.chroma_siting_horizontal = info.ChromaSitingHorizontal;
    record.chroma_siting_vertical = info.ChromaSitingVertical;
    // The mastering values below are copied even when this flag is 0, so the flag alone tells the
    // two cases apart.
    record.has_hdr_metadata = info.HasHDR ? 1 : 0;
    const HdrMasteringMetadata& hdr = info.HdrMasteringMetadata;
    record.red_x = hdr.PrimaryR.x;
    record.red_y = hdr.PrimaryR.y;
    record.green_x = hdr.PrimaryG.x;
    record.green_y = hdr.PrimaryG.y;
    record.blue_x = hdr.PrimaryB.x;
    record.blue_y = hdr.PrimaryB.y;
    record.white_x = hdr.WhitePoint.x;
    record.white_y = hdr.WhitePoint.y;
    record.luminance_max = hdr.LuminanceMax;
    record.luminance_min = hdr.LuminanceMin;
    record.max_content_light_level = info.MaxContentLightLevel;
    record.max_frame_average_light_level = info.MaxFrameAverageLightLevel;
    return record;
}

}  // namespace

XRTC_VideoFrame LocalFrameRecord(const BitmapBuffer& picture, XRTC_VideoFrameBufferOpaque* buffer, int64_t timeMs,
                                 int64_t startTimeMs) {
    // Zeroed first, so a picture without a colour space leaves the flag and the whole colour block
    // at 0.
    XRTC_VideoFrame record{};
    // Milliseconds since the start become microseconds: 1005 with a start of 1000 gives 5000. Both
    // times must come from the same clock.
    record.timestamp_us = (timeMs - startTimeMs) * 1000;
    record.ntp_time_ms = timeMs;
    record.rotation = 0;
    if (picture.colorspace) {
        record.has_color_space = 1;
        record.color_space = ColorSpaceRecord(*picture.colorspace);
    }
    record.buffer = buffer;
    return record;
}

Bridge_VideoSourceToVideoTrackSource::Bridge_VideoSourceToVideoTrackSource(std::string trackId,
                                                                           std::unique_ptr<VideoSource> source,
                                                                           xrtc::VideoTrackSource trackSource)
    : trackId_(std::move(trackId)),
      source_(std::move(source)),
      trackSource_(std::move(trackSource)),
      startTimeMs_(XRTC_Clock_GetCurrentNtpTimeMS()) {
    // Connected only after the members are set, since OnFrame reads trackSource_ and startTimeMs_.
    connections_.ConnectSameThread(source_->Frame,
                                   [this](const webrtc::VideoFrame* frame, int64_t timeMs) { OnFrame(frame, timeMs); });
}

Bridge_VideoSourceToVideoTrackSource::~Bridge_VideoSourceToVideoTrackSource() { connections_.DisconnectAll(true); }

void Bridge_VideoSourceToVideoTrackSource::OnFrame(const webrtc::VideoFrame* frame, int64_t timeMs) {
    if (!frame || !frame->video_frame_buffer()) return;
    // Only our own pictures can travel as native buffers.
    const auto* holder = dynamic_cast<const BitmapPictureHolder*>(frame->video_frame_buffer().get());
    if (!holder) return;
    xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer> native(holder->picture());
    // The size comes from the frame, not from the picture's own rectangle.
    native.SetResolution(frame->width(), frame->height());
    // The record carries only the raw handle, so this local has to live until DeliverFrame
    // returns.
    const xrtc::VideoFrameBuffer buffer = native.ToVideoFrameBuffer();
    trackSource_.DeliverFrame(LocalFrameRecord(holder->picture(), buffer.get(), timeMs, startTimeMs_));
}

}  // namespace vopa
