#include "media/decoder/rtc_vp8_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/video_frame.h"
#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/testing/capture_sink.h"
#include "media/decoder/decoder_test_support.h"
#include "media/decoder/rtc_video_decoder_control.h"
#include "media/encoder/bitmap_video_frame_buffer.h"
#include "media/pooled_storage_factory.h"
#include "media/testing/reference_streams.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

class RtcVP8DecoderTest : public ::testing::Test {
protected:
    RtcVP8DecoderTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        stats->SetControl(control);
        decodeTimes = control->OnDecodeTime.connect([this](TimeVal) { ++published; });
        decoder.RegisterDecodeCompleteCallback(&recorder);
    }
    ~RtcVP8DecoderTest() override { decodeTimes.disconnect(); }

    static const testing::ReferenceStream& Stream() {
        static const testing::ReferenceStream stream = testing::MakeReferenceStream(
            {641, 361, "420jpeg"}, "vpxenc", {"--codec=vp8", "--kf-max-dist=1", "--good", "--cpu-used=16"});
        return stream;
    }

    static webrtc::EncodedImage Image(const std::string& bytes, uint32_t rtpTimestamp) {
        webrtc::EncodedImage image;
        image.SetEncodedData(
            webrtc::EncodedImageBuffer::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        image.SetTimestamp(rtpTimestamp);
        image.ntp_time_ms_ = 777;
        return image;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "c1");
    std::shared_ptr<RtcVideoDecoderControl> stats =
        std::make_shared<RtcVideoDecoderControl>(logger->GetComponent("session"));
    RtcVP8Decoder decoder{logger->GetComponent("session"), stats, std::make_shared<PooledStorageFactory>()};
    testing::FrameRecorder recorder;
    signals::connection decodeTimes;
    int published = 0;
};

TEST_F(RtcVP8DecoderTest, DecodesVpxencStreamIntoNativeBuffersWithVpxdecPixels) {
    ASSERT_EQ(Stream().error, "");
    ASSERT_TRUE(decoder.Configure({}));
    std::string pixels;
    for (size_t i = 0; i < Stream().frames.size(); ++i) {
        ASSERT_EQ(decoder.Decode(Image(Stream().frames[i], 3000 * static_cast<uint32_t>(i)), false, 0),
                  WEBRTC_VIDEO_CODEC_OK);
        ASSERT_EQ(recorder.frames.size(), i + 1);
        const webrtc::VideoFrame& frame = recorder.frames.back();
        EXPECT_EQ(frame.timestamp(), 3000 * i);
        EXPECT_EQ(frame.ntp_time_ms(), 777);
        EXPECT_EQ(frame.rotation(), webrtc::kVideoRotation_0);
        const BitmapBuffer* picture = BitmapVideoFrameBuffer::PictureOf(*frame.video_frame_buffer());
        ASSERT_NE(picture, nullptr);
        pixels += testing::PackedPlanes(*picture);
    }
    EXPECT_TRUE(pixels == Stream().pixels) << "decoded pixels differ from vpxdec's";
    EXPECT_EQ(published, static_cast<int>(Stream().frames.size()));
}

TEST_F(RtcVP8DecoderTest, FailuresAreWebrtcResults) {
    EXPECT_EQ(decoder.Release(), WEBRTC_VIDEO_CODEC_OK);  // never initialised
    EXPECT_EQ(decoder.Decode(Image(Stream().frames.at(0), 0), false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    ASSERT_TRUE(decoder.Configure({}));
    std::string corrupt = Stream().frames.at(0);
    corrupt[3] = '\0';
    EXPECT_EQ(decoder.Decode(Image(corrupt, 0), false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    EXPECT_TRUE(sink->HasText("Decoder error"));
    recorder.answer = -1;
    EXPECT_EQ(decoder.Decode(Image(Stream().frames.at(0), 0), false, 0), -1);
    EXPECT_TRUE(sink->HasText("Decoder image callback failed"));
    EXPECT_EQ(decoder.Release(), WEBRTC_VIDEO_CODEC_OK);
}

}  // namespace
}  // namespace vopa
