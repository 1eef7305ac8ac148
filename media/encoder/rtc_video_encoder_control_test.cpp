/*
 * Drives a real RtcVideoEncoderControl attached to a real RtcControl, with a manual clock and a
 * manual runner so that time and queued work move when a test says so. Calls on the encoder side
 * go in directly, requests of the peer go in through the RtcControl, and the fixture's two signal
 * handlers collect what comes back: published statistics and the duplicate-frame decision. That
 * decision arrives through the runner, so a test must run the pending work before it looks.
 */
#include "media/encoder/rtc_video_encoder_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/testing/captured_storage.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

using Combined = rtcproto::StatsVideoEncoderCombinedMesg;

class RtcVideoEncoderControlTest : public ::testing::Test {
protected:
    RtcVideoEncoderControlTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        control->SetRunner(&runner);
        connections.push_back(control->OnRecordStats.connect(
            [this](const rtcproto::StatsMesg& stats) { recorded.push_back(stats.video_encoder().combined()); }));
        connections.push_back(
            control->OnSuppressDuplicateFrames.connect([this](bool suppress) { suppressed.push_back(suppress); }));
        // Attaching comes last, once the runner is set and both handlers are listening, so nothing
        // the control sends can be missed.
        encoderControl.SetControl(control);
    }

    // What the capturer is told after one encoded frame of quantizer q.
    bool SuppressAfterFrame(int32_t q) {
        // Old decisions are dropped first, so the size check below proves that one encoded frame
        // leads to exactly one decision.
        suppressed.clear();
        // The control takes the quantizer as a fraction of 63, so q = 7 goes in as 7 / 63.0 and is
        // judged as 7 again.
        encoderControl.OnEncodedFrame(1000, q / 63.0);
        runner.RunPending();
        EXPECT_EQ(suppressed.size(), 1u);
        return suppressed.empty() ? false : suppressed.back();
    }

    // The reply needs no RunPending: tests read `recorded` straight after this call.
    void RequestStats() {
        rtcproto::ControlEvent event;
        event.mutable_request_stats();
        control->HandleControlEvent(event, true);
    }

    // Without a value the field stays unset in the message, which is a different case from asking
    // for a rate of 0.
    void AskForFrameRate(std::optional<float> rate) {
        rtcproto::SetDesktopCaptureDisplayMesg request;
        if (rate) request.set_max_frame_rate(*rate);
        control->OnSetCaptureDisplay(request);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    // Built on the clock, so it has to be declared after it; the two controls below likewise need
    // the logger first.
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "c1");
    RtcVideoEncoderControl encoderControl{logger->GetComponent("session"), [this] { return clock.Now(); }};
    std::vector<signals::connection> connections;
    std::vector<Combined> recorded;
    std::vector<bool> suppressed;
};

TEST_F(RtcVideoEncoderControlTest, StartsAtSixtyFramesWithoutBitrate) {
    EXPECT_EQ(encoderControl.maxFps(), 60.0);
    EXPECT_EQ(encoderControl.bitrate(), 0u);
    EXPECT_EQ(encoderControl.MinQp(0), 6);
    EXPECT_TRUE(encoderControl.activeMap().empty());
}

TEST_F(RtcVideoEncoderControlTest, ChangedPictureOpensTheRefinementWindow) {
    testing::CapturedStorage storage({64, 48});
    encoderControl.OnFrame(&storage);  // first frame: a new size
    // The floor is 6 while no bitrate is set, so 7 still leaves something to refine and duplicates
    // must keep coming.
    EXPECT_FALSE(SuppressAfterFrame(7));
    EXPECT_TRUE(SuppressAfterFrame(6)) << "refined: the map is emptied";
    EXPECT_EQ(encoderControl.activeMap().data()[0], 0);

    // After 2001 ms without a change the window has closed, and a quantizer of 7 no longer keeps
    // duplicates flowing.
    clock.AdvanceMilliseconds(2001);
    encoderControl.OnFrame(&storage);  // nothing changed
    EXPECT_TRUE(SuppressAfterFrame(7));
    // One dirty rectangle of 16x16 at the origin covers exactly the first macroblock, and it opens
    // the window again.
    storage.ring().Push({0, 0, 16, 16});
    encoderControl.OnFrame(&storage);
    EXPECT_EQ(encoderControl.activeMap().data()[0], 1);
    EXPECT_FALSE(SuppressAfterFrame(7));
}

TEST_F(RtcVideoEncoderControlTest, FrameWithoutStorageActivatesEverythingAndCountsAsChange) {
    testing::CapturedStorage storage({64, 48});
    encoderControl.OnFrame(&storage);
    // Reaching the floor empties the map, so the ones found further down can come only from the
    // frame without storage.
    EXPECT_TRUE(SuppressAfterFrame(6));
    clock.AdvanceMilliseconds(5000);
    encoderControl.OnFrame(nullptr);
    const auto& map = encoderControl.activeMap();
    EXPECT_TRUE(std::all_of(map.data(), map.data() + map.cols() * map.rows(), [](uint8_t v) { return v == 1; }));
    EXPECT_FALSE(SuppressAfterFrame(7));
}

TEST_F(RtcVideoEncoderControlTest, PacketLossAboveTwo255thsTouches) {
    encoderControl.OnPacketLoss(2 / 255.0f);
    // No picture has changed yet, so even a coarse quantizer of 30 lets duplicates be suppressed.
    // A loss of 2/255 leaves that as it is, while 3/255 reopens refinement.
    EXPECT_TRUE(SuppressAfterFrame(30));
    encoderControl.OnPacketLoss(3 / 255.0f);
    EXPECT_FALSE(SuppressAfterFrame(30));

    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].packet_loss().count(), 2u);
    EXPECT_EQ(recorded[0].packet_loss().min(), 2);
    EXPECT_EQ(recorded[0].packet_loss().max(), 3);
}

TEST_F(RtcVideoEncoderControlTest, UnknownQuantizerIsRecordedButJudgesNothing) {
    encoderControl.OnEncodedFrame(10, -1 / 63.0);
    runner.RunPending();
    // A known quantizer of 30 would give true in this state, as the packet loss test shows; -1
    // gives false, yet it still enters the statistics.
    EXPECT_THAT(suppressed, ::testing::ElementsAre(false));
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].quantizer().min(), -1);
}

TEST_F(RtcVideoEncoderControlTest, MaxFrameRateIsRoundedUpWithinOneToSixty) {
    struct Case {
        float asked;
        double maxFps;
    };
    // Fractions round up before the limits apply: 29.2 becomes 30, 0.5 becomes 1, and 75 is cut to
    // 60.
    for (const Case& c : {Case{0.5f, 1}, Case{29.2f, 30}, Case{75, 60}, Case{1, 1}, Case{60, 60}}) {
        AskForFrameRate(c.asked);
        EXPECT_EQ(encoderControl.maxFps(), c.maxFps) << c.asked;
    }
    EXPECT_THAT(sink->texts(), ::testing::Contains("MaxFPS: 30"));
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    // Each of the five requests adds a sample, and the samples hold the resulting rate, not the
    // one asked for.
    EXPECT_EQ(recorded[0].max_fps().count(), 5u);
    EXPECT_EQ(recorded[0].max_fps().min(), 1);
    EXPECT_EQ(recorded[0].max_fps().max(), 60);
}

TEST_F(RtcVideoEncoderControlTest, MessageWithoutARateOrWithNaNKeepsTheRate) {
    AskForFrameRate(29.2f);
    AskForFrameRate(std::nullopt);
    AskForFrameRate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(encoderControl.maxFps(), 30.0);
}

TEST_F(RtcVideoEncoderControlTest, NothingIsPublishedBeforeTheFirstSample) {
    RequestStats();
    EXPECT_TRUE(recorded.empty());
}

TEST_F(RtcVideoEncoderControlTest, OneEncodedFramePublishesEverySubMessageOnce) {
    clock.AdvanceMilliseconds(41'234);
    encoderControl.OnEncodedFrame(4321, 20 / 63.0);
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    const Combined& stats = recorded[0];
    // The manual clock starts at 1000 ms, so 41234 ms later the stamp reads 42234.
    EXPECT_EQ(stats.timestamp_ms(), 42'234u);
    EXPECT_EQ(stats.frame_size().count(), 1u);
    EXPECT_EQ(stats.frame_size().avg(), 4321);
    EXPECT_EQ(stats.quantizer().avg(), 20);
    EXPECT_EQ(stats.quantizer_max().avg(), 63);
    EXPECT_EQ(stats.encode_time_us().count(), 1u);
    // Statistics without samples are still present as sub-messages, with a count of 0 and no min,
    // max or avg that could be mistaken for a measured zero.
    for (const auto& empty : {stats.rtt_ms(), stats.packet_loss(), stats.target_bitrate_kbps(), stats.max_fps()}) {
        EXPECT_EQ(empty.count(), 0u);
        EXPECT_FALSE(empty.has_min() || empty.has_max() || empty.has_avg());
    }
    EXPECT_TRUE(stats.has_rtt_ms() && stats.has_max_fps());

    RequestStats();
    EXPECT_EQ(recorded.size(), 1u) << "the next request has nothing new";
}

TEST_F(RtcVideoEncoderControlTest, BitrateAndRoundTripSamplesArePublished) {
    encoderControl.SetTargetBitrate(1000);
    encoderControl.AddRttSample(40);
    encoderControl.AddRttSample(60);
    EXPECT_EQ(encoderControl.bitrate(), 1000u);
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].target_bitrate_kbps().avg(), 1000);
    EXPECT_EQ(recorded[0].rtt_ms().avg(), 50);
    // One kind of sample is enough to publish: no frame was encoded here.
    EXPECT_EQ(recorded[0].frame_size().count(), 0u);
}

TEST_F(RtcVideoEncoderControlTest, DetachedControlHearsNothingAndIsToldNothing) {
    // The RtcControl itself stays alive and keeps receiving requests, which shows that detaching
    // also cut the connections to it.
    encoderControl.SetControl(nullptr);
    encoderControl.OnEncodedFrame(10, 30 / 63.0);
    runner.RunPending();
    EXPECT_TRUE(suppressed.empty());
    RequestStats();
    AskForFrameRate(10);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(encoderControl.maxFps(), 60.0);
}

}  // namespace
}  // namespace vopa
