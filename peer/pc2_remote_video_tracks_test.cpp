// A remote video track's frames reach its frame signal only as the pictures
// the client's own decoder attached.
#include "peer/pc2_remote_video_tracks.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "peer/xrtc/native_video_frame_buffer_wrapper.h"
#include "peer/xrtc/peer_connection_factory.h"

namespace vopa {
namespace {

// Frames are pushed by hand into a local track source, so no connection or decoder is involved.
class Pc2RemoteVideoTracksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }
    Pc2RemoteVideoTracksTest() { logger->SetSinks({sink}); }

    // Only the buffer is filled in; the other fields stay zero. DeliverFrame's result is false
    // when there was no error.
    void Deliver(XRTC_VideoFrameBufferOpaque* buffer) {
        XRTC_VideoFrame frame{};
        frame.buffer = buffer;
        EXPECT_FALSE(source.DeliverFrame(frame));
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    xrtc::PeerConnectionFactory factory =
        xrtc::PeerConnectionFactory::Create(xrtc::VopaAudioDeviceModule::Create(), {}, {}, {}, {});
    xrtc::VideoTrackSource source = xrtc::VideoTrackSource::Create();
    Pc2RemoteVideoTracks tracks{logger->GetComponent("pc2")};
};

TEST_F(Pc2RemoteVideoTracksTest, OurPicturesReachTheSignalAndOthersAreDroppedWithAnError) {
    // The source is the one Deliver pushes into, so the sink attached by Add sees those frames.
    // The temporary track may go after Add returns; the record keeps only the sink and the id.
    tracks.Add("desktopvideo", factory.CreateVideoTrack("desktopvideo", source));
    EXPECT_EQ(tracks.Find("other"), nullptr);
    RtcPeerInterface::FrameSignal* frames = tracks.Find("desktopvideo");
    ASSERT_NE(frames, nullptr);
    std::vector<Rect> seen;
    signals::connection watch = frames->connect([&](BitmapBuffer picture) { seen.push_back(picture.rect); });

    BitmapBuffer picture;
    picture.rect = {0, 0, 64, 48};
    xrtc::NativeVideoFrameBufferWrapper<BitmapBuffer> ours(picture);
    // The wrapper is given the picture's own size, 64 by 48, as is the foreign buffer below, so
    // the two differ in the attached picture and not in size.
    ours.SetResolution(64, 48);
    Deliver(ours.ToVideoFrameBuffer().get());
    // A native buffer that carries no picture of ours.
    xrtc::NativeVideoFrameBuffer foreign(XRTC_NativeVideoFrameBuffer_Create(nullptr), false);
    foreign.SetResolution(64, 48);
    Deliver(foreign.ToVideoFrameBuffer().get());

    // One picture from two deliveries: the foreign buffer produced the logged error instead. The
    // check follows without a wait, so it relies on frames being handed over within DeliverFrame.
    EXPECT_EQ(seen, std::vector<Rect>{(Rect{0, 0, 64, 48})});
    EXPECT_TRUE(sink->HasText("Could not get bitmap buffer"));
    watch.disconnect();

    // Clear destroys the signal that frames points to, so the slot is disconnected before it and
    // the pointer is not used again.
    tracks.Clear();
    EXPECT_EQ(tracks.Find("desktopvideo"), nullptr);
    // The sink is gone with its record: nothing is called any more.
    Deliver(ours.ToVideoFrameBuffer().get());
}

}  // namespace
}  // namespace vopa
