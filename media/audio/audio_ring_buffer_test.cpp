/*
 * Checks that the ring returns bytes in order across its end, drops the oldest after an overrun,
 * and signals writes and reads. The test bytes follow their position in the stream, so a lost,
 * repeated or misplaced byte shows up as a mismatch.
 */
#include "media/audio/audio_ring_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vopa {
namespace {

// The pattern repeats after 251 bytes, which divides neither 16 nor 4096, so a byte from the wrong
// lap of the ring differs from the expected one.
std::vector<uint8_t> Counting(uint32_t first, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((first + i) % 251);
    return bytes;
}

TEST(AudioRingBuffer, ReadsAcrossTheEndInOrder) {
    AudioRingBuffer<16> ring;
    ring.Write(Counting(0, 12).data(), 12);
    std::vector<uint8_t> out(10);
    ring.Read(out.data(), 10);
    // Bytes 12 to 21 are stored in two pieces: 4 at indices 12 to 15, then 6 at 0 to 5.
    ring.Write(Counting(12, 10).data(), 10);  // wraps
    EXPECT_EQ(ring.Readable(), 12u);
    out.resize(12);
    ring.Read(out.data(), 12);
    EXPECT_EQ(out, Counting(10, 12));
}

TEST(AudioRingBuffer, AnOverrunDropsTheOldestAndNeverRepeats) {
    AudioRingBuffer<4096> ring;
    const std::vector<uint8_t> written = Counting(0, 6000);
    ring.Write(written.data(), 6000);
    EXPECT_EQ(ring.Readable(), 4096u);

    std::vector<uint8_t> out(400);
    ring.Read(out.data(), 400);
    EXPECT_EQ(out, Counting(6000 - 4096, 400));  // the oldest bytes still held
    // The read first skips 6000 - 4096 = 1904 overwritten bytes, then takes 400: 2304.
    EXPECT_EQ(ring.readCounter(), 6000u - 4096u + 400u);
    EXPECT_EQ(ring.Readable(), 4096u - 400u);

    std::vector<uint8_t> rest(3696);
    ring.Read(rest.data(), 3696);
    EXPECT_EQ(rest, Counting(6000 - 4096 + 400, 3696));
}

TEST(AudioRingBuffer, SignalsEachWriteAndRead) {
    AudioRingBuffer<64> ring;
    int writes = 0;
    int reads = 0;
    ring.afterWrite.connect([&] { ++writes; });
    ring.afterRead.connect([&] { ++reads; });
    uint8_t byte = 1;
    ring.Write(&byte, 1);
    ring.Read(&byte, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reads, 1);
    ring.Reset();
    EXPECT_EQ(ring.writeCounter(), 0u);
    EXPECT_EQ(ring.Readable(), 0u);
}

}  // namespace
}  // namespace vopa
