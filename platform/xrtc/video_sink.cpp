/*
 * Carries frames from video sources to a C callback: AddSink attaches the sink's receiver to a
 * source, and OnFrame turns each delivered frame into a record for the registered function.
 */
#include "platform/xrtc/video_sink.h"

#include "platform/xrtc/media_track.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/video_frame.h"

void XRTC_VideoSinkOpaque::Attach(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
    // Frames may arrive from this call on, even before the source is listed below for removal.
    source->AddOrUpdateSink(&receiver_, rtc::VideoSinkWants());
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
}

XRTC_VideoSinkOpaque::~XRTC_VideoSinkOpaque() {
    // A source stops delivering before RemoveSink returns.
    for (const auto& source : sources_) source->RemoveSink(&receiver_);
}

void XRTC_VideoSinkOpaque::Receiver::OnFrame(const webrtc::VideoFrame& frame) {
    // This handle is held only until OnFrame returns; a callback that keeps the buffer must add a
    // reference.
    auto buffer = vopa::platform::xrtc::Make<XRTC_VideoFrameBufferOpaque>(frame.video_frame_buffer());
    const XRTC_VideoFrame record = vopa::platform::xrtc::FrameRecord(frame, buffer.get());
    onFrame.Invoke(&record);
}

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_VideoSinkOpaque* XRTC_VideoSink_Create(void) { return HandOver(Make<XRTC_VideoSinkOpaque>()); }

void* XRTC_AddCallback_VideoSink_OnFrame(XRTC_VideoSinkOpaque* sink, void* context,
                                         XRTC_VideoSink_OnFrame_Fn function) {
    return sink && function ? sink->RegisterOnFrame(context, function) : nullptr;
}

XRTC_ErrorOpaque* XRTC_VideoTrackSource_AddSink(XRTC_VideoTrackSourceOpaque* source, XRTC_VideoSinkOpaque* sink) {
    if (!source || !sink) return Fail("no source or sink");
    // The source gets a plain pointer to the receiver, so attaching does not keep the sink alive.
    sink->Attach(source->source);
    return nullptr;
}

}
