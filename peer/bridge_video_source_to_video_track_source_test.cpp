// Frames pushed into a local video source come out of the library's track
// source carrying our picture, timed from the bridge's start.
#include "peer/bridge_video_source_to_video_track_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "api/make_ref_counted.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "peer/testing/pushed_video_source.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"
#include "peer/xrtc/video_sink.h"

namespace vopa {
namespace {

using Native = xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer>;
using testing::PushedVideoSource;

// One frame as the sink saw it, copied out inside the callback so that the tests never hold on to
// the library's record.
struct Delivered {
    int64_t timestampUs = 0;
    int64_t ntpTimeMs = 0;
    bool hasColorSpace = false;
    // The library's colour record is packed: the fields are copied out.
    int32_t primaries = 0;
    int32_t range = 0;
    bool hdr = false;
    float luminanceMax = 0;
    int32_t maxContentLightLevel = 0;
    std::shared_ptr<BitmapBuffer> picture;
};

// Joins a library track source to a sink that notes down each frame. A test gives the bridge a
// copy of trackSource, and whatever the bridge delivers there has to show up in `delivered`.
class BridgeVideoSourceTest : public ::testing::Test {
protected:
    BridgeVideoSourceTest() {
        sink.OnFrame([this](const XRTC_VideoFrame* frame) {
            // The callback and the test body may run on different threads, so both go through the
            // mutex to reach the list.
            std::lock_guard lock(mutex);
            const XRTC_ColorSpace& space = frame->color_space;
            delivered.push_back({frame->timestamp_us, frame->ntp_time_ms, frame->has_color_space != 0, space.primaries,
                                 space.range, space.has_hdr_metadata != 0, space.luminance_max,
                                 space.max_content_light_level, Native::FrameOf(frame->buffer)});
        });
        // AddSink yields an error value that is false on success.
        EXPECT_FALSE(trackSource.AddSink(sink));
    }

    // Returns a copy, so a test can inspect the frames without holding the lock.
    std::vector<Delivered> Taken() {
        std::lock_guard lock(mutex);
        return delivered;
    }

    // The pushed source counts its Start and Stop calls here; the counters belong to the fixture
    // and so outlive the source.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    xrtc::VideoTrackSource trackSource = xrtc::VideoTrackSource::Create();
    xrtc::VideoSink sink = xrtc::VideoSink::Create();
    std::mutex mutex;
    std::vector<Delivered> delivered;
};

TEST_F(BridgeVideoSourceTest, PushedPicturesLeaveTheTrackSourceTimedFromTheStart) {
    auto owned = std::make_unique<PushedVideoSource>(starts, stops);
    // Ownership moves to the bridge below; this reference stays valid only as long as the bridge
    // lives.
    PushedVideoSource& source = *owned;
    const int64_t before = XRTC_Clock_GetCurrentNtpTimeMS();
    Bridge_VideoSourceToVideoTrackSource bridge("screen", std::move(owned), trackSource);
    // The start time is read inside the constructor, so it must lie between a reading taken before
    // and one taken after.
    EXPECT_GE(bridge.startTimeMs(), before);
    EXPECT_LE(bridge.startTimeMs(), XRTC_Clock_GetCurrentNtpTimeMS());
    EXPECT_EQ(bridge.trackId(), "screen");

    BitmapBuffer plain;
    plain.rect = {0, 0, 320, 240};
    BitmapBuffer coloured = plain;
    // These numbers only have to arrive unchanged. Primaries and Range differ, 9 against 2, so
    // mixing up those two fields would show.
    coloured.colorspace = ColorSpaceInfo{};
    coloured.colorspace->Primaries = 9;
    coloured.colorspace->Transfer = 16;
    coloured.colorspace->Matrix = 9;
    coloured.colorspace->Range = 2;
    coloured.colorspace->HasHDR = true;
    coloured.colorspace->HdrMasteringMetadata.LuminanceMax = 1000;
    coloured.colorspace->MaxContentLightLevel = 400;
    source.Push(plain, bridge.startTimeMs());
    // 40 ms after the start, which has to come out as 40000 microseconds.
    source.Push(coloured, bridge.startTimeMs() + 40);
    // Neither a frame whose buffer carries no picture of ours nor no frame
    // at all is delivered.
    const webrtc::VideoFrame foreign =
        webrtc::VideoFrame::Builder().set_video_frame_buffer(webrtc::I420Buffer::Create(16, 16)).build();
    source.Frame(&foreign, bridge.startTimeMs());
    source.Frame(nullptr, 0);

    // Read without waiting: the test relies on a pushed frame reaching the sink before the push
    // returns.
    const std::vector<Delivered> frames = Taken();
    // Four frames were signalled, but OnFrame drops the I420 one, whose buffer fails the cast, and
    // the null one.
    ASSERT_EQ(frames.size(), 2u);
    // Pushed at exactly the start time, so the relative stamp is 0 while the NTP time stays
    // absolute.
    EXPECT_EQ(frames[0].timestampUs, 0);
    EXPECT_EQ(frames[0].ntpTimeMs, bridge.startTimeMs());
    EXPECT_FALSE(frames[0].hasColorSpace);
    ASSERT_NE(frames[0].picture, nullptr);
    EXPECT_EQ(frames[0].picture->rect, (Rect{0, 0, 320, 240}));
    EXPECT_FALSE(frames[0].picture->colorspace);
    EXPECT_EQ(frames[1].timestampUs, 40000);
    ASSERT_TRUE(frames[1].hasColorSpace);
    EXPECT_EQ(frames[1].primaries, 9);
    EXPECT_EQ(frames[1].range, 2);
    EXPECT_TRUE(frames[1].hdr);
    EXPECT_EQ(frames[1].luminanceMax, 1000.0f);
    EXPECT_EQ(frames[1].maxContentLightLevel, 400);
    ASSERT_NE(frames[1].picture, nullptr);
    EXPECT_TRUE(frames[1].picture->colorspace);
}

TEST_F(BridgeVideoSourceTest, StartAndStopReachTheSourceAndFramesEndWithTheBridge) {
    auto owned = std::make_unique<PushedVideoSource>(starts, stops);
    PushedVideoSource* source = owned.get();
    auto bridge = std::make_unique<Bridge_VideoSourceToVideoTrackSource>("screen", std::move(owned), trackSource);
    // Stop comes before Start on purpose: the bridge keeps no running state and hands each call
    // straight to the source.
    bridge->Stop();
    bridge->Start();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    // The bridge owns the source: it keeps the signal alive until it goes.
    BitmapBuffer picture;
    picture.rect = {0, 0, 16, 16};
    source->Push(picture, bridge->startTimeMs());
    EXPECT_EQ(Taken().size(), 1u);
    // Destroys the source as well, so the raw pointer dangles from here on and nothing more may be
    // pushed through it.
    bridge.reset();
    EXPECT_EQ(Taken().size(), 1u);
}

TEST(LocalFrameRecordTest, WithoutColourSpaceTheBlockStaysZero) {
    BitmapBuffer picture;
    // Never dereferenced, only carried through the record, so an arbitrary bit pattern will do.
    auto* buffer = reinterpret_cast<XRTC_VideoFrameBufferOpaque*>(uintptr_t{0x1122334455667788});
    const XRTC_VideoFrame record = LocalFrameRecord(picture, buffer, 1005, 1000);
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    // Bytes 30 to 123 run from the rotation through the colour flag at 34 and the colour block at
    // 35, up to the buffer handle at 124. The rotation is 0 as well, so the whole stretch must be
    // zero.
    for (size_t offset = 30; offset < 124; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
    // The record is packed: its fields are read by value.
    const int64_t timestampUs = record.timestamp_us;
    const int64_t ntpTimeMs = record.ntp_time_ms;
    XRTC_VideoFrameBufferOpaque* const carried = record.buffer;
    // 1005 - 1000 = 5 ms, times 1000.
    EXPECT_EQ(timestampUs, 5000);
    EXPECT_EQ(ntpTimeMs, 1005);
    EXPECT_EQ(carried, buffer);
}

}  // namespace
}  // namespace vopa
