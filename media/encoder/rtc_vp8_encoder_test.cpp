/*
 * Runs RtcVP8Encoder against the real libvpx, with a codec wrapper in between that records the
 * arguments and can refuse chosen calls by name. Painted pictures go in through native frames, a
 * real encoder control does the steering, and a recording callback stands where the engine would
 * and copies what comes out. Tests therefore check both sides: what libvpx was asked and what the
 * engine received. A test must call Init before it encodes, and the last one has the external
 * vpxdec program decode the stream and compares the pixels with the input.
 */
#include "media/encoder/rtc_vp8_encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "base/logging/logger.h"
#include "base/system/cpu_info.h"
#include "base/testing/capture_sink.h"
#include "media/encoder/bitmap_video_frame_buffer.h"
#include "media/encoder/rtc_video_encoder_control.h"
#include "media/testing/captured_storage.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

using ::testing::Contains;
using ::testing::Not;

// What the encoder asked of libvpx, with the calls a test wants refused.
struct CodecCalls {
    std::vector<std::pair<vp8e_enc_control_id, int>> controls;
    // Holds the configurations of Init and of later SetConfig calls in one sequence, so index 0 is
    // the set-up and back() is the newest.
    std::vector<vpx_codec_enc_cfg_t> configs;
    std::vector<vpx_codec_pts_t> pts;
    std::vector<unsigned long> durations;
    std::vector<vpx_enc_frame_flags_t> flags;
    // Names as passed to Refused, such as "Init" or "SetConfig". A test may change the set between
    // frames, since the codec looks it up on each call.
    std::set<std::string> refuse;
    // Makes encoding succeed while yielding no packets, as when an encoder drops a frame.
    bool dropOutput = false;

    // Searches from the newest entry backwards, because each encoded frame appends its steering
    // again. An id that was never set fails the test instead of passing for a value of 0.
    int LastControl(vp8e_enc_control_id id) const {
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            if (it->first == id) return it->second;
        }
        ADD_FAILURE() << "control " << id << " never set";
        return 0;
    }
};

// libvpx itself, watched.
class RecordingCodec final : public Vp8Codec {
public:
    // The record is shared with the test, which keeps access to it after the encoder has taken
    // ownership of this codec.
    explicit RecordingCodec(std::shared_ptr<CodecCalls> calls) : calls_(std::move(calls)) {}

    vpx_codec_err_t DefaultConfig(vpx_codec_enc_cfg_t& config) override {
        return Refused("DefaultConfig") ? VPX_CODEC_ERROR : real_.DefaultConfig(config);
    }
    vpx_codec_err_t Init(const vpx_codec_enc_cfg_t& config) override {
        // Recorded before the refusal is decided, so tests also see what a refused call was given.
        calls_->configs.push_back(config);
        return Refused("Init") ? VPX_CODEC_ERROR : real_.Init(config);
    }
    // Answered by the real codec: a refused Init never reaches it, so the encoder finds it
    // uninitialised and refuses to encode.
    bool initialised() const override { return real_.initialised(); }
    vpx_codec_err_t SetConfig(const vpx_codec_enc_cfg_t& config) override {
        calls_->configs.push_back(config);
        return Refused("SetConfig") ? VPX_CODEC_INVALID_PARAM : real_.SetConfig(config);
    }
    vpx_codec_err_t Control(vp8e_enc_control_id id, int value) override {
        calls_->controls.emplace_back(id, value);
        // Of the controls just this one can be refused; the others go straight to libvpx.
        if (id == VP8E_SET_STATIC_THRESHOLD && Refused("StaticThreshold")) return VPX_CODEC_INVALID_PARAM;
        return real_.Control(id, value);
    }
    vpx_codec_err_t SetActiveMap(vpx_active_map_t& map) override {
        return Refused("ActiveMap") ? VPX_CODEC_INVALID_PARAM : real_.SetActiveMap(map);
    }
    vpx_codec_err_t LastQuantizer(int& quantizer) override {
        return Refused("LastQuantizer") ? VPX_CODEC_ERROR : real_.LastQuantizer(quantizer);
    }
    vpx_codec_err_t Encode(const vpx_image_t& image, vpx_codec_pts_t pts, unsigned long duration,
                           vpx_enc_frame_flags_t flags) override {
        calls_->pts.push_back(pts);
        calls_->durations.push_back(duration);
        calls_->flags.push_back(flags);
        return Refused("Encode") ? VPX_CODEC_ERROR : real_.Encode(image, pts, duration, flags);
    }
    const vpx_codec_cx_pkt_t* NextPacket(vpx_codec_iter_t& iterator) override {
        if (calls_->dropOutput) {
            // Takes the real packets out and discards them, so the encoder sees an empty frame
            // from a codec that did its work.
            while (real_.NextPacket(iterator)) {
            }
            return nullptr;
        }
        return real_.NextPacket(iterator);
    }
    void Destroy() override { real_.Destroy(); }

private:
    bool Refused(const std::string& call) const { return calls_->refuse.count(call) != 0; }

    std::shared_ptr<CodecCalls> calls_;
    LibvpxVp8Codec real_;
};

// A copy of one delivered frame, made because the encoder clears its image and may reuse the
// buffer once the callback returns.
struct EncodedFrame {
    std::string bytes;
    webrtc::VideoFrameType type;
    uint32_t rtpTimestamp;
    int64_t captureTimeMs;
    uint32_t width;
    uint32_t height;
};

class RecordingCallback : public webrtc::EncodedImageCallback {
public:
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo* info) override {
        EXPECT_EQ(info->codecType, webrtc::kVideoCodecVP8);
        frames.push_back({std::string(reinterpret_cast<const char*>(image.data()), image.size()), image._frameType,
                          image.Timestamp(), image.capture_time_ms_, image._encodedWidth, image._encodedHeight});
        return Result(Result::OK);
    }

    std::vector<EncodedFrame> frames;
};

// A picture with smooth gradients that move with `index`, and a sharp box.
void Paint(testing::CapturedStorage& storage, int index) {
    I420Buffer& planes = *storage.GetI420();
    const Size size = storage.GetSize();
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            // The box is 48 wide and 32 high and moves 4 pixels a step: columns 16 to 63 at index
            // 0, 60 to 107 at index 11. Its rows stay 16 to 47.
            const bool box = x >= 16 + index * 4 && x < 64 + index * 4 && y >= 16 && y < 48;
            // The gradient fits a byte at the sizes used: at 320x240 and index 11 the last pixel
            // is 32 + (319 + 478 + 11) / 4 = 234, one below the box. Larger pictures could wrap.
            planes.DataY()[y * planes.StrideY() + x] = box ? 235 : static_cast<uint8_t>(32 + (x + 2 * y + index) / 4);
        }
    }
    // Half the size, rounded up, as I420 stores chroma. It does not depend on `index`, so movement
    // shows in luma alone.
    for (int32_t y = 0; y < (size.height + 1) / 2; ++y) {
        for (int32_t x = 0; x < (size.width + 1) / 2; ++x) {
            planes.DataU()[y * planes.StrideU() + x] = static_cast<uint8_t>(96 + x / 4);
            planes.DataV()[y * planes.StrideV() + x] = static_cast<uint8_t>(160 - y / 4);
        }
    }
}

class RtcVP8EncoderTest : public ::testing::Test {
protected:
    RtcVP8EncoderTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    // The fixed picture id replaces the random source, which makes ids predictable. The callback
    // is registered here because Encode refuses frames without one, and the control is shared by
    // all encoders a test makes.
    std::unique_ptr<RtcVP8Encoder> MakeEncoder(uint32_t firstPictureId = 100) {
        auto encoder = std::make_unique<RtcVP8Encoder>(logger->GetComponent("session"), control, 4,
                                                       std::make_unique<RecordingCodec>(calls),
                                                       [firstPictureId] { return firstPictureId; });
        encoder->RegisterEncodeCompleteCallback(&callback);
        return encoder;
    }

    // Returns InitEncode's result for the test to check. The engine settings are there to satisfy
    // the signature; the encoder does not read them.
    int Init(RtcVP8Encoder& encoder, Size size, uint32_t startKbps = 500) {
        webrtc::VideoCodec codec;
        codec.codecType = webrtc::kVideoCodecVP8;
        codec.width = static_cast<uint16_t>(size.width);
        codec.height = static_cast<uint16_t>(size.height);
        codec.startBitrate = startKbps;
        return encoder.InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false),
                                                                         1, 1200));
    }

    // Wraps the storage without copying it, so painting the storage again also changes frames made
    // earlier. Tests paint, encode and then paint the next picture.
    static webrtc::VideoFrame FrameOf(std::shared_ptr<BitmapStorageInterface> storage, uint32_t rtpTimestamp = 9000,
                                      int64_t renderMs = 77) {
        return webrtc::VideoFrame::Builder()
            .set_video_frame_buffer(BitmapVideoFrameBuffer::Create(BitmapBuffer(std::move(storage))))
            .set_timestamp_rtp(rtpTimestamp)
            .set_timestamp_ms(renderMs)
            .build();
    }

    // Covers everything logged since the fixture was built, in order, so errors of earlier steps
    // in a test are still in the list.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.level == LogLevel::Error) out.push_back(entry.text);
        }
        return out;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    // Uses the default clock, so refinement timing follows real time here; tests of that timing
    // belong with the control itself.
    std::shared_ptr<RtcVideoEncoderControl> control =
        std::make_shared<RtcVideoEncoderControl>(logger->GetComponent("session"));
    std::shared_ptr<CodecCalls> calls = std::make_shared<CodecCalls>();
    RecordingCallback callback;
    // 160x96 is 10 by 6 whole macroblocks, and it matches the size most tests pass to Init.
    std::shared_ptr<testing::CapturedStorage> storage = std::make_shared<testing::CapturedStorage>(Size{160, 96});
};

TEST_F(RtcVP8EncoderTest, InitEncodeConfiguresLibvpxForRealTimeScreenContent) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}, 700), 0);
    // Set-up sends one configuration and the four controls below. Speed, active map and static
    // threshold come with the first frame, so they are absent here.
    ASSERT_EQ(calls->configs.size(), 1u);
    const vpx_codec_enc_cfg_t& config = calls->configs[0];
    EXPECT_EQ(config.g_w, 160u);
    EXPECT_EQ(config.g_h, 96u);
    EXPECT_EQ(config.g_timebase.num, 1);
    EXPECT_EQ(config.g_timebase.den, 90000);
    EXPECT_EQ(config.g_threads, std::min(4u, CPUInfo::CoreCount()));
    EXPECT_EQ(config.g_error_resilient, 1u);
    EXPECT_EQ(config.g_lag_in_frames, 0u);
    EXPECT_EQ(config.rc_end_usage, VPX_CBR);
    EXPECT_EQ(config.rc_target_bitrate, 700u);
    // The control has no bitrate yet, and its floor for 0 kbit/s is 6; the start bitrate of 700
    // reaches libvpx but not the control.
    EXPECT_EQ(config.rc_min_quantizer, 6u);
    EXPECT_EQ(config.rc_max_quantizer, 63u);
    EXPECT_EQ(config.rc_undershoot_pct, 100u);
    EXPECT_EQ(config.rc_overshoot_pct, 0u);
    EXPECT_EQ(config.rc_buf_sz, 1000u);
    EXPECT_EQ(config.rc_buf_initial_sz, 500u);
    EXPECT_EQ(config.rc_buf_optimal_sz, 600u);
    EXPECT_EQ(config.kf_mode, VPX_KF_DISABLED);
    EXPECT_EQ(calls->controls, (std::vector<std::pair<vp8e_enc_control_id, int>>{
                                   {VP8E_SET_SCREEN_CONTENT_MODE, 1},
                                   {VP8E_SET_TOKEN_PARTITIONS, 3},
                                   {VP8E_SET_NOISE_SENSITIVITY, 0},
                                   {VP8E_SET_MAX_INTRA_BITRATE_PCT, 100},
                               }));
}

TEST_F(RtcVP8EncoderTest, FailedSetUpIsReported) {
    for (const auto& [call, line] : {std::pair<std::string, std::string>{"DefaultConfig", "Could not init vpx"},
                                     std::pair<std::string, std::string>{"Init", "could not set enc config"}}) {
        calls->refuse = {call};
        auto encoder = MakeEncoder();
        EXPECT_EQ(Init(*encoder, {160, 96}), -1);
        EXPECT_THAT(ErrorLines(), Contains(line));
        // A failed set-up must leave the encoder unusable: the codec is not initialised, so Encode
        // returns before it touches anything.
        EXPECT_EQ(encoder->Encode(FrameOf(storage), nullptr), -1);
    }
}

TEST_F(RtcVP8EncoderTest, SpeedAndStaticThresholdFollowTheBitrateAtEveryBoundary) {
    struct Case {
        uint32_t kbps;
        int cpuUsed;
        int staticThreshold;
    };
    // Pairs sit on both sides of each limit: 3000 kbit/s still has threshold 200 and 3001 has 100.
    // The row for 0 must stay first, because the control is shared between rounds and would
    // otherwise still hold the previous bitrate.
    const Case cases[] = {
        {0, -8, 200},         {1, -10, 200},      {3000, -10, 200},     {3001, -10, 100},  {4999, -10, 100},
        {5000, -10, 50},      {10000, -10, 50},   {10001, -10, 25},     {18000, -10, 25},  {18001, -12, 25},
        {20000, -12, 25},     {20001, -12, 10},   {25000, -12, 10},     {25001, -14, 5},   {30000, -14, 5},
        {30001, -16, 5},      {40000, -16, 5},    {40001, -8, 5},       {100000, -8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kbps);
        auto encoder = MakeEncoder();
        ASSERT_EQ(Init(*encoder, {160, 96}), 0);
        if (c.kbps != 0) {
            ASSERT_EQ(encoder->SetRates(c.kbps, 30), 0);
        }
        Paint(*storage, 0);
        ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
        EXPECT_EQ(calls->LastControl(VP8E_SET_CPUUSED), c.cpuUsed);
        EXPECT_EQ(calls->LastControl(VP8E_SET_STATIC_THRESHOLD), c.staticThreshold);
        // The quantizer floor does not follow the bitrate: it is 6 in each of these rows.
        EXPECT_EQ(calls->configs.back().rc_min_quantizer, 6u);
    }
    EXPECT_THAT(ErrorLines(), ::testing::IsEmpty());
}

TEST_F(RtcVP8EncoderTest, SetRatesLeavesLibvpxFifteenPercentHeadroom) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    EXPECT_EQ(encoder->SetRates(1000, 30), 0);
    EXPECT_EQ(calls->configs.back().rc_target_bitrate, 850u);
    EXPECT_EQ(encoder->config().rc_target_bitrate, 850u);
    EXPECT_EQ(control->bitrate(), 1000u);

    webrtc::VideoBitrateAllocation allocation;
    // The allocation counts in bits per second: 2,000,000 is 2000 kbit/s, and 85 percent of that
    // is 1700.
    allocation.SetBitrate(0, 0, 2'000'000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30.0));
    EXPECT_EQ(calls->configs.back().rc_target_bitrate, 1700u);
    EXPECT_EQ(control->bitrate(), 2000u);

    calls->refuse = {"SetConfig"};
    EXPECT_EQ(encoder->SetRates(3000, 30), -1);
    EXPECT_EQ(control->bitrate(), 2000u) << "the control is told only what libvpx took";
}

TEST_F(RtcVP8EncoderTest, ZeroRateFromThePausedEngineStillEncodes) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    // A rate of 0 is accepted like any other: libvpx gets a target of 0 and the speed falls to the
    // entry for no bitrate.
    ASSERT_EQ(encoder->SetRates(0, 30), 0);
    Paint(*storage, 0);
    EXPECT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(calls->LastControl(VP8E_SET_CPUUSED), -8);
}

TEST_F(RtcVP8EncoderTest, SecondInitEncodeStartsAfresh) {
    auto encoder = MakeEncoder(7);
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    Paint(*storage, 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    auto larger = std::make_shared<testing::CapturedStorage>(Size{320, 240});
    Paint(*larger, 0);
    ASSERT_EQ(Init(*encoder, {320, 240}), 0);
    // Two frames had moved the id from 7 to 9. The new set-up asks the source again and gets 7,
    // which shows that the id is drawn afresh and not carried over.
    EXPECT_EQ(encoder->pictureId(), 7);
    ASSERT_EQ(encoder->Encode(FrameOf(larger), nullptr), 0);
    // The third time is 0 and not 3000, because InitEncode restarts the clock of the stream.
    EXPECT_EQ(calls->pts, (std::vector<vpx_codec_pts_t>{0, 1500, 0}));
    ASSERT_EQ(callback.frames.size(), 3u);
    EXPECT_EQ(callback.frames[2].type, webrtc::VideoFrameType::kVideoFrameKey);
    EXPECT_EQ(callback.frames[2].width, 320u);
}

TEST_F(RtcVP8EncoderTest, NativeBufferOffersItsI420PlanesWithoutCopying) {
    const auto buffer = BitmapVideoFrameBuffer::Create(BitmapBuffer(storage));
    EXPECT_EQ(buffer->width(), 160);
    EXPECT_EQ(buffer->height(), 96);
    const auto i420 = buffer->ToI420();
    ASSERT_NE(i420, nullptr);
    // Equal addresses prove that the planes are shared and not copied.
    EXPECT_EQ(i420->DataY(), storage->GetI420()->DataY());
    EXPECT_EQ(i420->StrideV(), storage->GetI420()->StrideV());
    const auto rgb = std::make_shared<testing::CapturedStorage>(Size{16, 16}, PixelFormat::k32BitRGBA);
    // A buffer without I420 planes offers no conversion, so callers of ToI420 must expect null.
    EXPECT_EQ(BitmapVideoFrameBuffer::Create(BitmapBuffer(rgb))->ToI420(), nullptr);
}

TEST_F(RtcVP8EncoderTest, KeyFrameOnlyWhenRequested) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    const std::vector<webrtc::VideoFrameType> delta = {webrtc::VideoFrameType::kVideoFrameDelta};
    // The key request stands second on purpose: the encoder has to search the whole list and not
    // just its first entry.
    const std::vector<webrtc::VideoFrameType> key = {webrtc::VideoFrameType::kVideoFrameDelta,
                                                     webrtc::VideoFrameType::kVideoFrameKey};
    const std::vector<webrtc::VideoFrameType>* requests[] = {nullptr, nullptr, &delta, &key, nullptr};
    for (int i = 0; i < 5; ++i) {
        Paint(*storage, i);
        ASSERT_EQ(encoder->Encode(FrameOf(storage), requests[i]), 0);
    }
    // The first flag is 0 although that frame becomes a key frame, so libvpx makes it one by
    // itself. The encoder forces just the fourth.
    EXPECT_EQ(calls->flags, (std::vector<vpx_enc_frame_flags_t>{0, 0, 0, VPX_EFLAG_FORCE_KF, 0}));
    ASSERT_EQ(callback.frames.size(), 5u);
    std::vector<webrtc::VideoFrameType> types;
    for (const auto& frame : callback.frames) types.push_back(frame.type);
    const auto keyType = webrtc::VideoFrameType::kVideoFrameKey;
    const auto deltaType = webrtc::VideoFrameType::kVideoFrameDelta;
    // The first frame of a stream is a key frame whatever was asked.
    EXPECT_EQ(types, (std::vector<webrtc::VideoFrameType>{keyType, deltaType, deltaType, keyType, deltaType}));
}

TEST_F(RtcVP8EncoderTest, FramesCarryTheirTimesAndAdvancePtsByTheMaxFrameRate) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    Paint(*storage, 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage, 1234, 5678), nullptr), 0);
    rtcproto::SetDesktopCaptureDisplayMesg sevenFps;
    sevenFps.set_max_frame_rate(7);
    // Called directly, without a session, between the first and second frame. The first therefore
    // lasts 90000 / 60 = 1500 ticks and the next two last 90000 / 7, cut to 12857.
    control->OnCaptureDisplay(sevenFps);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    // A frame starts where the one before it ended, so the new duration shows in the third time,
    // not in the second.
    EXPECT_EQ(calls->pts, (std::vector<vpx_codec_pts_t>{0, 1500, 1500 + 12857}));
    EXPECT_EQ(calls->durations, (std::vector<unsigned long>{1500, 12857, 12857}));
    ASSERT_FALSE(callback.frames.empty());
    EXPECT_EQ(callback.frames[0].rtpTimestamp, 1234u);
    EXPECT_EQ(callback.frames[0].captureTimeMs, 5678);
    EXPECT_EQ(callback.frames[0].width, 160u);
    EXPECT_EQ(callback.frames[0].height, 96u);
}

TEST_F(RtcVP8EncoderTest, OutputIsTheConcatenationOfNinePartitions) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {320, 240}, 1000), 0);
    auto large = std::make_shared<testing::CapturedStorage>(Size{320, 240});
    Paint(*large, 0);
    ASSERT_EQ(encoder->Encode(FrameOf(large), nullptr), 0);
    ASSERT_EQ(callback.frames.size(), 1u);
    const auto& partitions = encoder->partitions();
    // One first partition plus the 2^3 = 8 token partitions.
    ASSERT_EQ(partitions.size(), 9u);
    size_t offset = 0;
    for (const auto& partition : partitions) {
        // Each partition begins where the last one ended, so there are no gaps or overlaps, and
        // the sum must equal the delivered size.
        EXPECT_EQ(partition.offset, offset);
        offset += partition.length;
    }
    EXPECT_EQ(offset, callback.frames[0].bytes.size());
}

TEST_F(RtcVP8EncoderTest, PictureIdWrapsAfter0x7fff) {
    // The upper bits check the mask: 0xffff7ffe keeps its low 15 bits and starts at 0x7ffe, two
    // frames before the wrap to 0.
    auto encoder = MakeEncoder(0xffff'7ffe);
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    EXPECT_EQ(encoder->pictureId(), 0x7ffe);
    Paint(*storage, 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(encoder->pictureId(), 0x7fff);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(encoder->pictureId(), 0);
}

TEST_F(RtcVP8EncoderTest, FrameWithoutOutputIsNotHandedOnButTimeMovesOn) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    Paint(*storage, 0);
    calls->dropOutput = true;
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_TRUE(callback.frames.empty());
    // The picture id counts delivered frames and stays at 100, whereas the presentation time
    // counts frames libvpx accepted and moves to 1500.
    EXPECT_EQ(encoder->pictureId(), 100);
    calls->dropOutput = false;
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(calls->pts, (std::vector<vpx_codec_pts_t>{0, 1500}));
    EXPECT_EQ(callback.frames.size(), 1u);
}

TEST_F(RtcVP8EncoderTest, RefusedFramesLeavePtsUnchanged) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);

    auto rgb = std::make_shared<testing::CapturedStorage>(Size{160, 96}, PixelFormat::k32BitRGBA);
    EXPECT_EQ(encoder->Encode(FrameOf(rgb), nullptr), -1);
    EXPECT_THAT(ErrorLines(), Contains("Bad pixel format - only 420 is supported!"));

    // Half the configured width. libvpx would read 160 bytes a row from an 80-byte picture, so the
    // encoder has to compare sizes before it encodes.
    auto wrongSize = std::make_shared<testing::CapturedStorage>(Size{80, 96});
    EXPECT_EQ(encoder->Encode(FrameOf(wrongSize), nullptr), -1);

    calls->refuse = {"Encode"};
    EXPECT_EQ(encoder->Encode(FrameOf(storage), nullptr), -1);
    // The number is libvpx's own code for VPX_CODEC_ERROR.
    EXPECT_THAT(ErrorLines(), Contains("Could not encode frame: 1"));
    calls->refuse.clear();

    // WebRTC's own I420 buffer has the right size and format but carries no BitmapBuffer, so it is
    // turned away before the control or the log hears of it.
    const auto plain = webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(webrtc::I420Buffer::Create(160, 96))
                           .set_timestamp_rtp(1)
                           .build();
    const size_t linesBefore = sink->entries().size();
    EXPECT_EQ(encoder->Encode(plain, nullptr), -1);
    EXPECT_EQ(sink->entries().size(), linesBefore) << "a frame without our handle is refused silently";

    // The refused Encode call also recorded time 0, so this frame gets the same time again.
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(calls->pts.back(), 0) << "no refused frame moved the time on";
    EXPECT_EQ(callback.frames.size(), 1u);
}

TEST_F(RtcVP8EncoderTest, RejectedSteeringIsLoggedAndEncodingGoesOn) {
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    // Refused after Init, so set-up succeeds and the refusals hit the steering of the one frame
    // below. The expected log lines follow the order in which ApplySteering makes the calls.
    calls->refuse = {"ActiveMap", "SetConfig", "StaticThreshold"};
    Paint(*storage, 0);
    EXPECT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    EXPECT_EQ(callback.frames.size(), 1u);
    EXPECT_THAT(ErrorLines(), ::testing::ElementsAre("Failed to set amap", "could not set enc config qp",
                                                     "could not set enc config static thresh"));
}

TEST_F(RtcVP8EncoderTest, EncodedFramesReachTheControlsStatistics) {
    auto session = std::make_shared<RtcControl>(logger->GetComponent("session"), "c1");
    std::vector<rtcproto::StatsVideoEncoderCombinedMesg> recorded;
    auto connection = session->OnRecordStats.connect(
        [&](const rtcproto::StatsMesg& stats) { recorded.push_back(stats.video_encoder().combined()); });
    control->SetControl(session);

    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, {160, 96}), 0);
    encoder->SetRates(800, 30);
    // Rounded to 3 and kept until the round-trip time arrives. The pair then goes on as 3 / 255,
    // which the statistics turn back into 3.
    encoder->OnPacketLossRateUpdate(3 / 256.0f);
    encoder->OnRttUpdate(45);
    // Covers the first frame alone, so the statistics mix one unknown quantizer with one real one:
    // the minimum is -1 and the maximum lies between the floor of 6 and 63.
    calls->refuse = {"LastQuantizer"};
    Paint(*storage, 0);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);
    calls->refuse.clear();
    Paint(*storage, 1);
    ASSERT_EQ(encoder->Encode(FrameOf(storage), nullptr), 0);

    rtcproto::ControlEvent request;
    request.mutable_request_stats();
    session->HandleControlEvent(request, true);
    ASSERT_EQ(recorded.size(), 1u);
    const auto& stats = recorded[0];
    EXPECT_EQ(stats.frame_size().count(), 2u);
    // The order of the two sizes is not fixed by the test, so the smaller is worked out from what
    // the callback received.
    EXPECT_EQ(stats.frame_size().min(), static_cast<int64_t>(std::min(callback.frames[0].bytes.size(),
                                                                      callback.frames[1].bytes.size())));
    EXPECT_EQ(stats.quantizer().min(), -1) << "a failed readout arrives as -1";
    EXPECT_GE(stats.quantizer().max(), 6);
    EXPECT_LE(stats.quantizer().max(), 63);
    EXPECT_EQ(stats.target_bitrate_kbps().avg(), 800);
    EXPECT_EQ(stats.packet_loss().avg(), 3);
    EXPECT_EQ(stats.rtt_ms().avg(), 45);
    EXPECT_THAT(sink->texts(), Contains("PacketLoss: 3, RTT: 45"));
    EXPECT_THAT(sink->texts(), Contains("Video: SetRates: 800kbit, 30fps, 60maxfps"));
    // Detaches before the session and `recorded`, both local to this test, go away; the control
    // belongs to the fixture and outlives them.
    control->SetControl(nullptr);
}

// An IVF file, the container vpxdec reads.
std::string Ivf(const std::vector<EncodedFrame>& frames, Size size) {
    std::string file;
    // Writes the lowest byte first, as IVF is little-endian: 32 in two bytes becomes 20 00 in hex.
    const auto put = [&file](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
    };
    file += "DKIF";
    put(0, 2);
    // The header's own length: the fields written from "DKIF" to the last zero add up to 32 bytes.
    put(32, 2);
    file += "VP80";
    put(static_cast<uint64_t>(size.width), 2);
    put(static_cast<uint64_t>(size.height), 2);
    put(30, 4);
    put(1, 4);
    put(frames.size(), 4);
    put(0, 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame is preceded by 12 bytes: its length in four and its time in eight. The time
        // is the frame's index, counted in the header's units of 1/30 second.
        put(frames[i].bytes.size(), 4);
        put(i, 8);
        file += frames[i].bytes;
    }
    return file;
}

// Peak signal-to-noise ratio in decibels over `count` bytes, which must not be 0. A mean squared
// error of 1 gives about 48.1, and the limit of 35 used below allows about 20.6.
double Psnr(const uint8_t* a, const uint8_t* b, size_t count) {
    double squared = 0;
    for (size_t i = 0; i < count; ++i) squared += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Identical data would divide by zero, so it gets a fixed high score.
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(count)));
}

TEST_F(RtcVP8EncoderTest, VpxdecDecodesWhatWeEncodeCloseToTheInput) {
    const Size size{320, 240};
    auto encoder = MakeEncoder();
    ASSERT_EQ(Init(*encoder, size, 2000), 0);
    ASSERT_EQ(encoder->SetRates(2000, 30), 0);
    auto picture = std::make_shared<testing::CapturedStorage>(size);
    std::vector<std::string> inputs;
    const std::vector<webrtc::VideoFrameType> key = {webrtc::VideoFrameType::kVideoFrameKey};
    for (int i = 0; i < 12; ++i) {
        Paint(*picture, i);
        // The box moved: tell the encoder where, as a capturer does.
        picture->ring().Push({0, 0, size.width, 64});
        // Frame 8 is forced to be a key frame, so the decoder also has to cope with a restart in
        // the middle of the stream.
        ASSERT_EQ(encoder->Encode(FrameOf(picture), i == 8 ? &key : nullptr), 0);
        const I420Buffer& planes = *picture->GetI420();
        std::string yuv;
        // Copied row by row because a stride may be wider than the picture, while vpxdec writes
        // rows without padding. Planes follow in the order Y, U, V, as with --i420.
        for (int32_t y = 0; y < size.height; ++y)
            yuv.append(reinterpret_cast<const char*>(planes.DataY() + y * planes.StrideY()), size.width);
        for (int32_t y = 0; y < size.height / 2; ++y)
            yuv.append(reinterpret_cast<const char*>(planes.DataU() + y * planes.StrideU()), size.width / 2);
        for (int32_t y = 0; y < size.height / 2; ++y)
            yuv.append(reinterpret_cast<const char*>(planes.DataV() + y * planes.StrideV()), size.width / 2);
        inputs.push_back(yuv);
    }
    // One output for each input, so that decoded frame i can be compared with input i.
    ASSERT_EQ(callback.frames.size(), inputs.size());

    const platform::testing::ScopedTempDir folder;
    const std::string stream = folder.WriteFile("stream.ivf", Ivf(callback.frames, size));
    const std::string decoded = folder.Child("decoded.yuv");
    const auto result =
        platform::testing::RunProgram({"timeout", "60", "vpxdec", "--i420", "-o", decoded, stream});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->exitCode, 0) << "vpxdec (vpx-tools) must be installed and accept the stream";
    const std::string pixels = platform::testing::ReadWholeFile(decoded);
    const size_t frameBytes = inputs[0].size();
    // A frame takes 320 * 240 * 3 / 2 = 115200 bytes, so twelve give 1382400. Checking the total
    // first keeps the offsets in the loop inside the file's contents.
    ASSERT_EQ(pixels.size(), frameBytes * inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const double psnr = Psnr(reinterpret_cast<const uint8_t*>(inputs[i].data()),
                                 reinterpret_cast<const uint8_t*>(pixels.data()) + i * frameBytes, frameBytes);
        // Judged frame by frame over luma and chroma together, so one bad frame cannot hide in an
        // average of the run.
        EXPECT_GT(psnr, 35.0) << "frame " << i;
    }
}

}  // namespace
}  // namespace vopa
