/*
 * Checks the VP8 decoder against streams made by vpxenc and the pixels vpxdec gets from them. Each
 * test builds its decoder through the factory, as the program does, and feeds it packets through a
 * driver that collects the delivered frames. Besides the good path, the tests cover a damaged
 * packet, calls outside Init and Release, the thread count and a storage factory that yields
 * nothing. Log lines are checked through a capture sink set up by the fixture.
 */
#include "media/decoder/rtc_vpx_decoder.h"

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

// Answers each request with null, so a valid packet decodes but has nowhere to put its pixels.
class NoStorages final : public BitmapStorageFactory {
public:
    std::shared_ptr<BitmapStorageInterface> Create(PixelFormat, Size, BitmapAlign) override { return nullptr; }
};

class RtcVPXDecoderTest : public ::testing::Test {
protected:
    RtcVPXDecoderTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    std::unique_ptr<RtcVideoDecoderInterface> Make(int32_t maxThreads,
                                                   std::shared_ptr<BitmapStorageFactory> storages = nullptr) {
        // The family is a local that ends with this call. The decoder may outlive it because it
        // receives the log, limits and storages themselves and no reference to the family.
        RtcVPXDecoderFactory family(logger->GetComponent("session"), maxThreads, false);
        return family.Create(family.SupportedCodecs().front(),
                             storages ? std::move(storages) : std::make_shared<PooledStorageFactory>());
    }

    // A 641 x 361 stream of vpxenc with every frame a key frame.
    static const testing::ReferenceStream& Stream() {
        // Built on first use and then shared by the tests of this process, so tests must not
        // change it. Odd sizes make the chroma planes round up: 641 x 361 gives 321 x 181.
        static const testing::ReferenceStream stream = testing::MakeReferenceStream(
            {641, 361, "420jpeg"}, "vpxenc", {"--codec=vp8", "--kf-max-dist=1", "--good", "--cpu-used=16"});
        return stream;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

TEST_F(RtcVPXDecoderTest, StreamOfVpxencDecodesToVpxdecPixelsAtItsOwnSize) {
    const auto& stream = Stream();
    ASSERT_EQ(stream.error, "");
    auto decoder = Make(8);
    ASSERT_TRUE(decoder->Init());
    testing::DecoderDriver driver(*decoder);
    for (const auto& frame : stream.frames) EXPECT_EQ(driver.Decode(frame), XRTC_VIDEO_DECODED);
    ASSERT_EQ(driver.frames.size(), stream.frames.size());
    std::string pixels;
    for (const auto& frame : driver.frames) {
        ASSERT_EQ(frame.storage()->GetPixelFormat(), PixelFormat::kI420);
        EXPECT_EQ(frame.storage()->GetSize().width, 641);
        EXPECT_EQ(frame.storage()->GetSize().height, 361);
        pixels += testing::PackedPlanes(frame);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print both pixel strings in full.
    EXPECT_TRUE(pixels == stream.pixels) << "decoded pixels differ from vpxdec's";
    EXPECT_EQ(decoder->ImplementationName().implementationName, "vopa.vpx.vp8");
    EXPECT_FALSE(decoder->ImplementationName().isHardwareAccelerated);
}

TEST_F(RtcVPXDecoderTest, CorruptPacketFailsAndTheNextKeyFrameDecodes) {
    const auto& stream = Stream();
    ASSERT_EQ(stream.error, "");
    auto decoder = Make(8);
    ASSERT_TRUE(decoder->Init());
    testing::DecoderDriver driver(*decoder);
    std::string corrupt = stream.frames[0];
    // A VP8 key frame has a 3-byte frame tag followed by the start code 9d 01 2a, so index 3 is
    // the first start code byte. The rest of the packet stays intact.
    corrupt[3] = '\0';  // the key frame's start code
    EXPECT_EQ(driver.Decode(corrupt), XRTC_VIDEO_FAILED);
    EXPECT_TRUE(sink->HasText("Decoder error"));
    EXPECT_TRUE(driver.frames.empty());
    EXPECT_EQ(driver.Decode(stream.frames[0]), XRTC_VIDEO_DECODED);
    ASSERT_EQ(driver.frames.size(), 1u);
    // The reference holds the frames one after another, so the first one is its first 641 * 361 +
    // 2 * 321 * 181 = 231401 + 116202 = 347603 bytes.
    EXPECT_TRUE(testing::PackedPlanes(driver.frames[0]) == stream.pixels.substr(0, 641 * 361 + 2 * 321 * 181));
}

TEST_F(RtcVPXDecoderTest, DecodeBeforeInitAndAfterReleaseFails) {
    auto decoder = Make(8);
    testing::DecoderDriver driver(*decoder);
    EXPECT_EQ(driver.Decode("\x10\x02\x00"), XRTC_VIDEO_FAILED);
    ASSERT_TRUE(decoder->Init());
    ASSERT_TRUE(decoder->Init());  // a second Init starts afresh
    decoder->Release();
    // A repeated Release must be harmless, and decoding afterwards must fail instead of reaching a
    // closed decoder.
    decoder->Release();
    EXPECT_EQ(driver.Decode(Stream().frames.at(0)), XRTC_VIDEO_FAILED);
}

TEST_F(RtcVPXDecoderTest, ThreadsAreTheSmallerOfTheMaximumAndThePhysicalCores) {
    const auto cores = static_cast<int32_t>(CPUInfo::CoreCount());
    for (const int32_t max : {0, 1, 8, 64}) {
        auto decoder = Make(max);
        ASSERT_TRUE(decoder->Init());
        // With 4 cores the maxima 0, 1, 8 and 64 give 0, 1, 4 and 4 threads. The sink keeps the
        // lines of earlier rounds, but each line carries its own maximum, so an old line cannot
        // satisfy a later round.
        const std::string line = "Using threads:" + std::to_string(std::min(max, cores)) +
                                 ", physical:" + std::to_string(cores) + ", max:" + std::to_string(max);
        EXPECT_TRUE(sink->HasText(line)) << line;
    }
}

TEST_F(RtcVPXDecoderTest, MissingStorageIsAFailureNotAnEmptyFrame) {
    auto decoder = Make(1, std::make_shared<NoStorages>());
    ASSERT_TRUE(decoder->Init());
    testing::DecoderDriver driver(*decoder);
    // The packet itself is good, so the failure can only come from the missing storage.
    EXPECT_EQ(driver.Decode(Stream().frames.at(0)), XRTC_VIDEO_FAILED);
    EXPECT_TRUE(driver.frames.empty());
    EXPECT_TRUE(sink->HasText("No storage for a 641x361 frame"));
}

TEST_F(RtcVPXDecoderTest, FamilyMakesOnlyItsOwnDecoder) {
    RtcVPXDecoderFactory family(logger->GetComponent("session"), 8, false);
    ASSERT_EQ(family.SupportedCodecs().size(), 1u);
    EXPECT_EQ(family.SupportedCodecs()[0], (RtcVideoDecoderFactory::SupportedCodec{1, 1, "vopa.vpx.vp8"}));
    // Codec and rank equal the family's own entry here; only the name differs, and that must be
    // enough to refuse.
    EXPECT_EQ(family.Create({1, 1, "vopa.dav1d"}, std::make_shared<PooledStorageFactory>()), nullptr);
}

}  // namespace
}  // namespace vopa
