/*
 * Tests the audio track by writing a known byte pattern into a ring, calling DeliverPcm and
 * examining what recording sinks received. The pattern depends on the running byte count, so lost,
 * repeated or reordered bytes show up as wrong values. The cases cover chunk sizes, wrapping, a
 * producer that laps the reader, sink registration, refused formats and the track's fixed answers.
 */
#include "media/audio/rtc_audio_track.h"

#include <api/make_ref_counted.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/logging/logger.h"

namespace vopa {
namespace {

// A sink that keeps what it is handed.
class RecordingSink : public webrtc::AudioTrackSinkInterface {
public:
    struct Chunk {
        std::vector<uint8_t> bytes;
        int bits;
        int rate;
        size_t channels;
        size_t frames;
    };

    void OnData(const void* data, int bits, int rate, size_t channels, size_t frames) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the bytes, because the track reuses its scratch buffer for the next chunk. For
        // 480 frames of 16-bit stereo the length is 480 * 2 * 16 / 8 = 1920.
        chunks.push_back({{bytes, bytes + frames * channels * bits / 8}, bits, rate, channels, frames});
    }

    std::vector<Chunk> chunks;
};

// The producer's side: writes a running byte count into the ring.
class Producer {
public:
    void Write(uint32_t bytes) {
        // Never looks at the read position, so a large write can overtake the reader on purpose.
        for (uint32_t i = 0; i < bytes; ++i) ring->data[(ring->write + i) & (PcmRing::kSize - 1)] = Byte(written + i);
        ring->write += bytes;
        written += bytes;
    }
    // 253 shares no factor with a power of two, so a byte from one ring lap earlier or later has a
    // different value.
    static uint8_t Byte(uint64_t count) { return static_cast<uint8_t>(count % 253); }

    std::unique_ptr<PcmRing> ring = std::make_unique<PcmRing>();
    uint64_t written = 0;
};

// A track, the producer's ring and one sink.
struct TrackRig {
    const rtc::scoped_refptr<RtcAudioTrack> track =
        rtc::make_ref_counted<RtcAudioTrack>(Logger::Instance()->GetComponent("protocol"), "peeraudio");
    Producer producer;
    RecordingSink sink;
};

class RtcAudioTrackTest : public ::testing::Test, protected TrackRig {};

// A plain TEST, since each table row needs its own rig with an empty ring and sink.
TEST(RtcAudioTrack, CutsWholeTenMillisecondChunks) {
    struct Case {
        uint32_t rate;
        uint32_t readable;
        size_t chunks;
        size_t frames;
        uint32_t left;
    };
    // At 48000 Hz a chunk is 480 frames of 4 bytes, so 5000 - 2 * 1920 leaves 1160. At 44100 Hz it
    // is 1764 bytes, leaving 1472. The last row is one byte short of a chunk, so nothing is taken.
    for (const Case c : {Case{48000, 5000, 2, 480, 1160}, Case{44100, 5000, 2, 441, 1472}, Case{48000, 1919, 0, 0, 1919}}) {
        TrackRig fresh;
        fresh.track->AddSink(&fresh.sink);
        fresh.producer.Write(c.readable);
        fresh.track->DeliverPcm({c.rate, 16, 2}, *fresh.producer.ring);
        ASSERT_EQ(fresh.sink.chunks.size(), c.chunks) << c.rate;
        for (const auto& chunk : fresh.sink.chunks) {
            EXPECT_EQ(chunk.frames, c.frames);
            EXPECT_EQ(chunk.rate, static_cast<int>(c.rate));
            EXPECT_EQ(chunk.bits, 16);
            EXPECT_EQ(chunk.channels, 2u);
        }
        EXPECT_EQ(fresh.producer.ring->write - fresh.producer.ring->read.load(), c.left);
    }
}

TEST_F(RtcAudioTrackTest, HandsOutTheBytesInOrderAcrossTheRingsEnd) {
    track->AddSink(&sink);
    uint64_t delivered = 0;
    for (int round = 0; round < 300; ++round) {  // about 1.1 laps of the ring
        // 1920 has the factor 15 and so never divides the power-of-two ring size; one chunk must
        // therefore be split across the end.
        producer.Write(1920);
        track->DeliverPcm({48000, 16, 2}, *producer.ring);
    }
    ASSERT_EQ(sink.chunks.size(), 300u);
    for (const auto& chunk : sink.chunks) {
        for (uint8_t byte : chunk.bytes) ASSERT_EQ(byte, Producer::Byte(delivered++));
    }
}

TEST_F(RtcAudioTrackTest, ALappingProducerLosesItsOldestAudioOnly) {
    track->AddSink(&sink);
    producer.Write(PcmRing::kSize + 3840);  // two chunks more than the ring holds
    track->DeliverPcm({48000, 16, 2}, *producer.ring);
    ASSERT_EQ(sink.chunks.size(), PcmRing::kSize / 1920);
    // The first 3840 bytes were overwritten, so delivery starts with the byte after them.
    uint64_t expected = 3840;
    for (const auto& chunk : sink.chunks) {
        for (uint8_t byte : chunk.bytes) ASSERT_EQ(byte, Producer::Byte(expected++));
    }
}

TEST_F(RtcAudioTrackTest, SinksInRegistrationOrderDuplicatesIncluded) {
    RecordingSink other;
    track->AddSink(&sink);
    track->AddSink(&other);
    track->AddSink(&sink);
    producer.Write(1920);
    track->DeliverPcm({48000, 16, 2}, *producer.ring);
    EXPECT_EQ(sink.chunks.size(), 2u);
    EXPECT_EQ(other.chunks.size(), 1u);

    // One call drops both registrations: sink stays at two chunks while other goes on to its
    // second.
    track->RemoveSink(&sink);
    producer.Write(1920);
    track->DeliverPcm({48000, 16, 2}, *producer.ring);
    EXPECT_EQ(sink.chunks.size(), 2u);
    EXPECT_EQ(other.chunks.size(), 2u);

    track->RemoveSink(&other);
    producer.Write(1920);
    track->DeliverPcm({48000, 16, 2}, *producer.ring);  // taken out and dropped
    EXPECT_EQ(producer.ring->write, producer.ring->read.load());
}

TEST_F(RtcAudioTrackTest, RefusesChunksItCannotHold) {
    track->AddSink(&sink);
    // Enough for even the largest chunk below, so a refusal cannot be mistaken for a lack of data.
    producer.Write(65536);
    // The first three formats give a chunk of zero bytes. The last gives 1920 frames of 32 bytes,
    // 61440 in all, which exceeds kScratchSize.
    for (const PCMAudioFormat format : {PCMAudioFormat{48000, 4, 2}, PCMAudioFormat{99, 16, 2},
                                        PCMAudioFormat{48000, 32, 0}, PCMAudioFormat{192000, 32, 8}}) {
        track->DeliverPcm(format, *producer.ring);
    }
    EXPECT_TRUE(sink.chunks.empty());
    EXPECT_EQ(producer.ring->read.load(), 0u);
}

TEST_F(RtcAudioTrackTest, AnswersAsALiveLocalTrack) {
    EXPECT_EQ(track->kind(), "audio");
    EXPECT_EQ(track->id(), "peeraudio");
    EXPECT_TRUE(track->enabled());
    EXPECT_FALSE(track->set_enabled(false));
    EXPECT_EQ(track->state(), webrtc::MediaStreamTrackInterface::kLive);
    // An arbitrary value that shows the output is left untouched when the call returns false.
    int level = 5;
    EXPECT_FALSE(track->GetSignalLevel(&level));
    EXPECT_EQ(level, 5);
    EXPECT_EQ(track->GetAudioProcessor(), nullptr);
    ASSERT_NE(track->GetSource(), nullptr);
    EXPECT_EQ(track->GetSource()->state(), webrtc::MediaSourceInterface::kEnded);
    EXPECT_FALSE(track->GetSource()->remote());
}

}  // namespace
}  // namespace vopa
