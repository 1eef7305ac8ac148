/*
 * Checks how the encoder selector turns the library's callbacks into signals and the receivers'
 * replies into answers, and what the null encoder factories offer. Each selector test connects
 * receivers to the shared signals object, calls the selector directly and inspects the returned
 * format. A format that tests false means the library keeps its own choice.
 */
#include "peer/pc2_video_encoder_selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "peer/null_video_encoder_factories.h"

namespace vopa {
namespace {

class PC2VideoEncoderSelectorTest : public ::testing::Test {
protected:
    // Shared with the selector below, so a receiver connected here hears what the selector raises;
    // it must be declared first because the selector's initializer uses it.
    std::shared_ptr<RtcPeerInterface::VideoEventSignals> signals = std::make_shared<RtcPeerInterface::VideoEventSignals>();
    PC2VideoEncoderSelector selector{"desktopvideo", signals};
};

TEST_F(PC2VideoEncoderSelectorTest, CurrentEncoderIsLookedUpIgnoringCase) {
    std::vector<std::pair<std::string, VideoCodec>> reports;
    signals->CurrentEncoder.connect([&](const std::string& id, VideoCodec codec) { reports.emplace_back(id, codec); });
    selector.OnCurrentEncoder(xrtc::SdpVideoFormat::Create("vp8"));
    selector.OnCurrentEncoder(xrtc::SdpVideoFormat::Create("MJPEG"));
    // Lower-case "vp8" still maps to VP8, while the unknown "MJPEG" is reported as kVideoCodecNone
    // instead of being dropped.
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, VideoCodec>>{{"desktopvideo", kVideoCodecVP8},
                                                                         {"desktopvideo", kVideoCodecNone}}));
}

TEST_F(PC2VideoEncoderSelectorTest, UnansweredQuestionsKeepTheLibrarysChoice) {
    int64_t reported = 0;
    signals->AvailableBitrate.connect([&](const std::string&, int64_t bitrate, std::optional<VideoCodec>&) {
        reported = bitrate;
    });
    // The receiver read the bitrate but left the choice empty, so no format is returned.
    EXPECT_FALSE(selector.OnAvailableBitrate(2500000));
    EXPECT_EQ(reported, 2500000);
    EXPECT_FALSE(selector.OnEncoderBroken());
}

TEST_F(PC2VideoEncoderSelectorTest, AReceiversCodecBecomesTheAnswer) {
    signals->ResolutionChange.connect([](const std::string&, int32_t width, int32_t, std::optional<VideoCodec>& choice) {
        if (width > 1920) choice = kVideoCodecAV1;
    });
    // 99 matches no codec, yet it still counts as a choice and comes back named "Unknown".
    signals->EncoderBroken.connect([](const std::string&, std::optional<VideoCodec>& choice) { choice = 99; });
    const xrtc::SdpVideoFormat answer = selector.OnResolutionChange(3840, 2160);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.GetName().GetData(), "AV1");
    // 1280 is not above 1920, so the same receiver leaves the choice empty this time.
    EXPECT_FALSE(selector.OnResolutionChange(1280, 720));
    EXPECT_EQ(selector.OnEncoderBroken().GetName().GetData(), "Unknown");
}

TEST(NullVideoEncoderFactoriesTest, OfferNothingOrTheLibrarysOwnFormats) {
    NullVideoEncoderFactory none;
    EXPECT_TRUE(none.GetSupportedFormats().empty());
    EXPECT_EQ(none.CreateEncoder(xrtc::SdpVideoFormat::Create("VP8")), nullptr);
    NullVopaVideoEncoderFactory builtIn;
    const auto formats = builtIn.GetSupportedFormats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.size(), static_cast<size_t>(XRTC_VopaVideoEncoderFactory_GetNumBuiltInSupportedVideoFormats()));
    // Even a format the factory lists itself yields no encoder.
    EXPECT_EQ(builtIn.CreateEncoder(formats.front()), nullptr);
}

}  // namespace
}  // namespace vopa
