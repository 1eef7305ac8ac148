/*
 * Keeps one heap-allocated record per remote track, joining a library video sink to a frame
 * signal. The library calls the sink with a frame, the picture attached to its buffer is looked
 * up, and the signal emits it to the listeners. Frames without such a picture are logged and
 * dropped.
 */
#include "peer/pc2_remote_video_tracks.h"

#include "base/logging/log.h"
#include "media/bitmap_buffer.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"

namespace vopa {

void Pc2RemoteVideoTracks::Add(const std::string& trackId, const xrtc::VideoTrack& track) {
    auto record = std::make_unique<Record>();
    record->trackId = trackId;
    // The callback keeps this raw pointer. It stays valid when the vector grows, because only the
    // unique_ptr moves, not the record.
    Record* held = record.get();
    record->sink.OnFrame([this, held](const XRTC_VideoFrame* frame) { OnVideoFrame(*held, frame); });
    if (const xrtc::Error error = track.GetSource().AddSink(record->sink)) {
        VOPA_LOG_ERROR(log_, "Could not add video sink: {}", error.ToString().GetData());
    }
    records_.push_back(std::move(record));
}

RtcPeerInterface::FrameSignal* Pc2RemoteVideoTracks::Find(const std::string& trackId) {
    for (const auto& record : records_) {
        if (record->trackId == trackId) return &record->frames;
    }
    return nullptr;
}

void Pc2RemoteVideoTracks::OnVideoFrame(Record& record, const XRTC_VideoFrame* frame) {
    // A null frame and a buffer that carries no BitmapBuffer both end up as a null picture.
    const std::shared_ptr<BitmapBuffer> picture =
        frame ? xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer>::FrameOf(frame->buffer) : nullptr;
    if (!picture) {
        VOPA_LOG_ERROR(log_, "Could not get bitmap buffer");
        return;
    }
    record.frames(*picture);
}

}  // namespace vopa
