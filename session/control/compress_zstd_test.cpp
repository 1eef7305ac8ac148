/*
 * Checks that DecompressZSTD reads back what CompressZSTD writes, down to the exact bytes of a
 * frame: a flag byte, a length that may have zero padding in front, then the payload. The
 * fixture's Compress runs each message through one writer, whose payloads continue one zstd stream
 * from call to call, so a reader has to see them in order from the first. Tests that need a clean
 * start make their own reader or writer. Others build frames by hand to reach the waiting and
 * failing paths.
 */
#include "session/control/compress_zstd.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/streams/static_memory_stream.h"
#include "base/testing/capture_sink.h"
#include "session/control/decompress_zstd.h"
#include "session/control/filter_buffer.h"

namespace vopa {
namespace {

// Counts the 7-bit groups of the value, with one byte as the least: 76 takes 1 byte, 163 takes 2
// because 163 >> 7 is 1.
size_t VarintWidth(uint64_t value) {
    size_t width = 1;
    for (; value >= 0x80; value >>= 7) ++width;
    return width;
}

std::string Text(FilterBuffer& buffer) { return std::string(reinterpret_cast<char*>(buffer.data()), buffer.size()); }

// A message of `size` bytes that compresses, as control messages do.
std::string Message(size_t size, uint32_t seed = 1) {
    // The seed fixes the text, so a test can call Message again with the same arguments instead of
    // keeping a copy.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += "\"frames\":" + std::to_string(random() % 100) + ",";
    // The loop stops at or past the size, so the last entry may be cut in the middle.
    text.resize(size);
    return text;
}

class ZstdFilterTest : public ::testing::Test {
protected:
    ZstdFilterTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    // The frame the writer makes of `message`; empty when it refuses.
    std::string Compress(const std::string& message) {
        StaticMemoryStream input(message);
        FilterBuffer frame;
        if (!writer.Filter(input, frame)) return {};
        EXPECT_EQ(input.Available(), 0u);
        return Text(frame);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    // The writer and reader take their log from logger, so they must be declared after it.
    CompressZSTD writer{logger->GetComponent("session")};
    DecompressZSTD reader{logger->GetComponent("session")};
};

TEST_F(ZstdFilterTest, FrameShapes) {
    // The explicit lengths matter: the expected frame starts with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(Compress(std::string("\x0a\x01\x08", 3)), std::string("\x00\x03\x0a\x01\x08", 5));
    EXPECT_EQ(Compress(""), "") << "an empty write gives no frame";

    // Twelve bytes still go out raw behind flag 00 and length 0c; thirteen, below, are the first
    // to be compressed.
    const std::string twelve = Message(12);
    EXPECT_EQ(Compress(twelve), std::string("\x00\x0c", 2) + twelve);

    // The width of the length field follows from this bound and not from the final payload size:
    // 76 is below 128, so one byte is enough.
    EXPECT_EQ(CompressedBound(13), 76u);
    const std::string thirteen = Compress(Message(13));
    ASSERT_GE(thirteen.size(), 3u);
    EXPECT_EQ(thirteen[0], '\x01');
    EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(thirteen[1])), thirteen.size() - 2) << "a 1-byte length field";

    EXPECT_EQ(CompressedBound(100), 163u);
    const std::string hundred = Compress(Message(100));
    ASSERT_GE(hundred.size(), 4u);
    EXPECT_EQ(hundred[0], '\x01');
    EXPECT_EQ(hundred[1], '\x00') << "width 2: one byte of padding before a 1-byte length";
    EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(hundred[2])), hundred.size() - 3);
}

TEST_F(ZstdFilterTest, LargestWriteIsTakenAndOneByteMoreRefused) {
    // Decompresses to exactly the reader's limit, which must still pass; the reader fails only
    // from one byte more.
    const std::string largest(CompressZSTD::kMaxInput, 'a');
    const std::string frame = Compress(largest);
    ASSERT_FALSE(frame.empty());
    StaticMemoryStream in(frame);
    FilterBuffer plain;
    ASSERT_TRUE(reader.Filter(in, plain));
    EXPECT_EQ(plain.size(), largest.size());

    const std::string tooLarge(CompressZSTD::kMaxInput + 1, 'a');
    StaticMemoryStream input(tooLarge);
    FilterBuffer output;
    EXPECT_FALSE(writer.Filter(input, output));
    EXPECT_EQ(output.size(), 0u);
    EXPECT_TRUE(sink->HasText("Compress data size too big:33554433"));
}

TEST_F(ZstdFilterTest, ReaderTakesCompleteFramesAndWaitsForTheRest) {
    // The four bytes of "ping" travel raw between zstd payloads, which shows that a raw frame does
    // not disturb the zstd stream around it.
    const std::string messages[] = {Message(40, 1), Message(500, 2), std::string("ping"), Message(3000, 3)};
    std::string stream;
    for (const std::string& message : messages) stream += Compress(message);
    std::string expected;
    for (const std::string& message : messages) expected += message;

    // Fed a byte at a time and all at once, the plain bytes are the same.
    for (const size_t chunk : {size_t{1}, size_t{7}, stream.size()}) {
        SCOPED_TRACE(chunk);
        // Every pass replays the stream from the writer's first payload, so it needs a decoder
        // that has not read any of it yet.
        DecompressZSTD chunkReader{logger->GetComponent("session")};
        ByteQueueStream input(1 << 20);
        FilterBuffer plain;
        for (size_t offset = 0; offset < stream.size(); offset += chunk) {
            ASSERT_TRUE(input.Write(stream.data() + offset, std::min(chunk, stream.size() - offset)));
            // A partial frame is no failure: Filter returns true, consumes nothing of it and finds
            // it again, longer, on the next call.
            ASSERT_TRUE(chunkReader.Filter(input, plain));
        }
        EXPECT_EQ(input.Available(), 0u);
        EXPECT_EQ(Text(plain), expected);
    }
}

TEST_F(ZstdFilterTest, ReaderTable) {
    const std::string forty(40, 'r');
    // The header promises more payload than these 20 bytes hold, so the reader has to leave them
    // all unread.
    const std::string half = Compress(Message(200)).substr(0, 20);
    struct Case {
        const char* label;
        std::string input;
        std::string plain;
        size_t left;
    };
    // Byte literals are split before "abc" because a hex escape takes every hex digit that follows
    // it. In the padded case two zeros are skipped and 0x28 gives 40. In the last case 0x96 has
    // its top bit set, so the length needs another byte.
    for (const Case& c : {
             Case{"a lone flag byte", std::string(1, '\x01'), "", 1},
             Case{"raw frame, then half a zstd frame", std::string("\x00\x03" "abc", 5) + half, "abc", half.size()},
             Case{"flag 0x02 is raw", std::string("\x02\x02" "xy", 4), "xy", 0},
             Case{"padded length 00 00 28 is 40", std::string("\x00\x00\x00\x28", 4) + forty, forty, 0},
             Case{"length 00 96 waits for its second byte", std::string("\x01\x00\x96", 3), "", 3},
         }) {
        SCOPED_TRACE(c.label);
        DecompressZSTD caseReader{logger->GetComponent("session")};
        StaticMemoryStream input(c.input);
        FilterBuffer plain;
        ASSERT_TRUE(caseReader.Filter(input, plain));
        EXPECT_EQ(Text(plain), c.plain);
        EXPECT_EQ(input.Available(), c.left);
    }

    // Flag 0x03 reads as zstd (a first payload, which a fresh reader can decode).
    CompressZSTD freshWriter{logger->GetComponent("session")};
    // The fixture's writer has already produced a payload that the fixture's reader has not seen,
    // so this frame comes from a new writer.
    const std::string text = Message(300);
    StaticMemoryStream message(text);
    FilterBuffer frame;
    ASSERT_TRUE(freshWriter.Filter(message, frame));
    std::string zstd = Text(frame);
    // Only bit 0 of the flag selects zstd, and 0x03 still has it set.
    zstd[0] = '\x03';
    StaticMemoryStream input(zstd);
    FilterBuffer plain;
    ASSERT_TRUE(reader.Filter(input, plain));
    EXPECT_EQ(Text(plain), Message(300));
}

TEST_F(ZstdFilterTest, FramesThatCanNeverBeReadFail) {
    std::string corrupt = Compress(Message(300));
    // Skips the flag and the two length bytes, so the header still parses and it is zstd that
    // rejects the overwritten start of the payload.
    corrupt.replace(3, 8, "garbage!");
    struct Case {
        const char* label;
        std::string input;
        const char* line;
    };
    // The bytes 81 80 80 10 give 1 + (16 << 21) = 33554433, one over the limit, and fail although
    // no payload follows. In the last case a good raw frame comes first, so its "a" must be taken
    // back from the output when the second frame fails.
    for (const Case& c : {
             Case{"payload length over the limit", std::string("\x01\x81\x80\x80\x10", 5), "Bad payload size"},
             Case{"five zero bytes of length", std::string("\x01\x00\x00\x00\x00\x00\x05", 7), "Bad length field"},
             Case{"length that does not end", std::string("\x01\x80\x80\x80\x80\x80", 6), "Bad length field"},
             Case{"data zstd refuses", std::string("\x00\x01" "a", 3) + corrupt, nullptr},
         }) {
        SCOPED_TRACE(c.label);
        DecompressZSTD caseReader{logger->GetComponent("session")};
        StaticMemoryStream input(c.input);
        FilterBuffer plain;
        EXPECT_FALSE(caseReader.Filter(input, plain));
        EXPECT_EQ(input.Available(), c.input.size()) << "nothing consumed";
        EXPECT_EQ(plain.size(), 0u);
        if (c.line) {
            EXPECT_TRUE(sink->HasText(c.line));
        }
    }
}

TEST_F(ZstdFilterTest, DecompressionBombStopsAtTheLimit) {
    // 64 MiB of zeros in one zstd stream payload of a few kilobytes.
    const std::string zeros(64 * 1024 * 1024, '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    std::string payload(ZSTD_compressBound(zeros.size()), '\0');
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    ZSTD_outBuffer out{payload.data(), payload.size(), 0};
    // Flushing without ending the frame gives the kind of payload the writer makes; a result of 0
    // means that everything was written out.
    ASSERT_EQ(ZSTD_compressStream2(context, &out, &in, ZSTD_e_flush), 0u);
    ZSTD_freeCCtx(context);
    payload.resize(out.pos);
    // Two varint bytes carry 14 bits, so the length written by hand below must stay under 16384.
    ASSERT_LT(payload.size(), 16384u);
    std::string frame("\x01", 1);
    // Low seven bits first, with the top bit saying that more follows: a payload of 5000 bytes
    // would give 0x88 and 0x27, read back as 8 + 39 * 128.
    frame += static_cast<char>(0x80 | (payload.size() & 0x7F));
    frame += static_cast<char>(payload.size() >> 7);
    frame += payload;

    StaticMemoryStream input(frame);
    FilterBuffer plain;
    EXPECT_FALSE(reader.Filter(input, plain));
    // The output starts empty, so the decoder's bound is the limit plus the one byte that reveals
    // the excess.
    EXPECT_LE(plain.capacity(), DecompressZSTD::kMaxPayload + 1) << "memory never grew past the bound";
    EXPECT_TRUE(sink->HasText("Decompressed payload over 33554432 bytes"));
}

TEST_F(ZstdFilterTest, PayloadsOfOneWriterAreOneZstdStreamTheZstdProgramReads) {
    std::string plain;
    std::string zstdStream;
    for (uint32_t i = 0; i < 20; ++i) {
        // Sizes run from 13 to 1856, all above the raw limit of 12, so every frame carries a zstd
        // payload.
        const std::string message = Message(13 + i * 97, i);
        plain += message;
        const std::string frame = Compress(message);
        // flag, the padded length, the payload
        const size_t width = VarintWidth(CompressedBound(message.size()));
        // Drops the header and keeps the payload: 2 bytes go for the 13-byte message, 3 for the
        // 110-byte one.
        zstdStream += frame.substr(1 + width);
    }
    const auto path = std::filesystem::temp_directory_path() / ("control_zstd_" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program opens it.
    std::ofstream(path, std::ios::binary) << zstdStream;
    // The stream is never ended, so the program decodes all of it and then
    // reports the missing end.
    const std::string command = "zstd -d -c -q " + path.string() + " 2>/dev/null";
    // Needs zstd on the path; without it the shell still starts, nothing is decoded and the
    // comparison at the end fails.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "the zstd program";
    std::string decoded;
    char buffer[4096];
    while (const size_t count = fread(buffer, 1, sizeof buffer, pipe)) decoded.append(buffer, count);
    // The exit status is left out of the test because the unfinished stream makes the program
    // report an error.
    pclose(pipe);
    std::filesystem::remove(path);
    EXPECT_EQ(decoded, plain);
}

}  // namespace
}  // namespace vopa
