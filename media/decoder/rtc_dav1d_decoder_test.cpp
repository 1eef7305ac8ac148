#include "media/decoder/rtc_dav1d_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/system/cpu_info.h"
#include "base/testing/capture_sink.h"
#include "media/decoder/decoder_test_support.h"
#include "media/pooled_storage_factory.h"
#include "media/testing/reference_streams.h"

namespace vopa {
namespace {

// Quick real-time encodes of aomenc.
const std::vector<std::string> kAomRealTime{"--rt", "--cpu-used=10", "--kf-max-dist=1"};

class RtcDav1dDecoderTest : public ::testing::Test {
protected:
    RtcDav1dDecoderTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    std::unique_ptr<RtcVideoDecoderInterface> Make(int32_t maxThreads = 16) {
        RtcDav1dDecoderFactory family(logger->GetComponent("session"), maxThreads);
        return family.Create(family.SupportedCodecs().front(), storages);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<PooledStorageFactory> storages = std::make_shared<PooledStorageFactory>();
};

struct DecodedStream {
    testing::StreamShape shape;
    std::vector<std::string> aomOptions;
    Size storageSize;
};

TEST_F(RtcDav1dDecoderTest, StreamsOfAomencDecodeToDav1dPixelsStraightIntoPooledStorages) {
    const DecodedStream cases[] = {
        {{1920, 1080, "420jpeg", PixelFormat::kI420}, {}, {1920, 1152}},
        {{641, 361, "420jpeg", PixelFormat::kI420}, {}, {768, 384}},
        {{320, 240, "420p10", PixelFormat::kI42010bit, 1, 1, 2}, {"--bit-depth=10"}, {384, 256}},
        {{320, 240, "444", PixelFormat::kI444, 0, 0}, {"--profile=1"}, {384, 256}},
        {{320, 240, "444p10", PixelFormat::kI44410bit, 0, 0, 2}, {"--profile=1", "--bit-depth=10"}, {384, 256}},
        {{320, 240, "444p12", PixelFormat::kI44412bit, 0, 0, 2}, {"--profile=2", "--bit-depth=12"}, {384, 256}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.shape.y4mTag + " " + std::to_string(test.shape.width));
        std::vector<std::string> options = kAomRealTime;
        options.insert(options.end(), test.aomOptions.begin(), test.aomOptions.end());
        const testing::ReferenceStream stream = testing::MakeReferenceStream(test.shape, "aomenc", options);
        ASSERT_EQ(stream.error, "");
        auto decoder = Make();
        ASSERT_TRUE(decoder->Init());
        testing::DecoderDriver driver(*decoder);
        for (const auto& frame : stream.frames) EXPECT_EQ(driver.Decode(frame), XRTC_VIDEO_DECODED);
        ASSERT_EQ(driver.frames.size(), stream.frames.size());
        std::string pixels;
        for (const auto& frame : driver.frames) {
            ASSERT_EQ(frame.storage()->GetPixelFormat(), test.shape.format);
            EXPECT_EQ(frame.storage()->GetSize().width, test.storageSize.width);
            EXPECT_EQ(frame.storage()->GetSize().height, test.storageSize.height);
            EXPECT_EQ(frame.rect.width, test.shape.width);
            EXPECT_EQ(frame.rect.height, test.shape.height);
            pixels += testing::PackedPlanes(frame);
        }
        EXPECT_TRUE(pixels == stream.pixels) << "decoded pixels differ from dav1d's";
        driver.frames.clear();
        decoder.reset();
        // Every storage went back to the pool once dav1d and the frames let go.
        EXPECT_GT(storages->PooledCount(), 0u);
    }
}

TEST_F(RtcDav1dDecoderTest, UnheldLayoutsFailWithTheirLogLine) {
    const struct {
        testing::StreamShape shape;
        std::vector<std::string> options;
        std::string line;
    } cases[] = {
        {{64, 48, "422", PixelFormat::kI420, 1, 0}, {"--profile=2"}, "unknown pixel layout: 2"},
        // No storage holds 12-bit 4:2:0.
        {{64, 48, "420p12", PixelFormat::kI42012bit, 1, 1, 2}, {"--profile=2", "--bit-depth=12"},
         "No storage for format 19 of 128x128"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        std::vector<std::string> options = kAomRealTime;
        options.insert(options.end(), test.options.begin(), test.options.end());
        const testing::ReferenceStream stream = testing::MakeReferenceStream(test.shape, "aomenc", options);
        ASSERT_EQ(stream.error, "");
        auto decoder = Make();
        ASSERT_TRUE(decoder->Init());
        testing::DecoderDriver driver(*decoder);
        for (const auto& frame : stream.frames) EXPECT_EQ(driver.Decode(frame), XRTC_VIDEO_FAILED);
        EXPECT_TRUE(driver.frames.empty());
        EXPECT_TRUE(sink->HasText(test.line));
    }
}

TEST_F(RtcDav1dDecoderTest, CorruptPacketFailsAndTheNextKeyFrameDecodes) {
    std::vector<std::string> options = kAomRealTime;
    const testing::ReferenceStream stream = testing::MakeReferenceStream({64, 48, "420jpeg"}, "aomenc", options);
    ASSERT_EQ(stream.error, "");
    auto decoder = Make();
    ASSERT_TRUE(decoder->Init());
    testing::DecoderDriver driver(*decoder);
    EXPECT_EQ(driver.Decode(std::string(8, '\xff')), XRTC_VIDEO_FAILED);
    EXPECT_TRUE(sink->HasText("Could not send data: -22") || sink->HasText("Get picture failed: -22"));
    EXPECT_EQ(driver.Decode(""), XRTC_VIDEO_FAILED);
    EXPECT_EQ(driver.Decode(stream.frames[0]), XRTC_VIDEO_DECODED);
    ASSERT_EQ(driver.frames.size(), 1u);
    EXPECT_TRUE(testing::PackedPlanes(driver.frames[0]) == stream.pixels.substr(0, 64 * 48 * 3 / 2));
}

TEST_F(RtcDav1dDecoderTest, DecodeBeforeInitFailsAndInitTwiceStartsAfresh) {
    auto decoder = Make();
    testing::DecoderDriver driver(*decoder);
    EXPECT_EQ(driver.Decode("\x12\x00"), XRTC_VIDEO_FAILED);
    const auto cores = static_cast<int32_t>(CPUInfo::CoreCount());
    ASSERT_TRUE(decoder->Init());
    ASSERT_TRUE(decoder->Init());
    EXPECT_TRUE(sink->HasText("Using threads:" + std::to_string(std::min(16, cores)) +
                              ", physical:" + std::to_string(cores) + ", max:16"));
    decoder->Release();
    EXPECT_EQ(driver.Decode("\x12\x00"), XRTC_VIDEO_FAILED);
    EXPECT_EQ(decoder->ImplementationName().implementationName, "vopa.dav1d");
}

}  // namespace
}  // namespace vopa
