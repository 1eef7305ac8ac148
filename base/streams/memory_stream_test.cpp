/*
 * Checks the two memory streams and the searching that they inherit from the input stream
 * interface. The fixed-region stream is followed through its read position and its count of filled
 * bytes, which together decide where the next write lands and whether it fits. The growing stream
 * is checked for its exact size, its maximum and its content, which survives consuming. Find and
 * ReadUntil run on the fixed-region stream, with offsets counted from the read position.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"

namespace vopa {
namespace {

// Copies by explicit length, since the readable bytes need not end in a NUL, and consumes nothing,
// so a test may call it between steps.
std::string Readable(ByteInputStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

TEST(StaticMemoryStreamTest, ConsumeMovesTheReadPositionUpToTheEnd) {
    char bytes[] = "0123456789";
    // The array holds eleven bytes with its NUL; the stream is given only the ten digits.
    StaticMemoryStream stream(bytes, 10);
    EXPECT_EQ(stream.Available(), 10u);
    stream.Consume(4);
    EXPECT_EQ(stream.Available(), 6u);
    EXPECT_EQ(stream.Data(), reinterpret_cast<const uint8_t*>(bytes + 4));
    // The overload with a minimum length comes from the base class and forwards to Data(), as the
    // region is contiguous anyway.
    EXPECT_EQ(stream.Data(6), stream.Data());
    // Asking for more than the six bytes left stops at the end of the region.
    stream.Consume(100);
    EXPECT_EQ(stream.Available(), 0u);
    EXPECT_EQ(stream.Data(), reinterpret_cast<const uint8_t*>(bytes + 10));
}

TEST(StaticMemoryStreamTest, WritesFillTheRegionFromTheReadPositionAndRefuseWhatDoesNotFit) {
    char bytes[] = "..........";
    StaticMemoryStream stream(bytes, 10);
    EXPECT_TRUE(stream.Write("abcdef", 6));
    // Six of ten bytes are filled, so there is room for four and a block of five is refused whole.
    EXPECT_FALSE(stream.Write("12345", 5)) << "a refused write changes nothing";
    EXPECT_EQ(std::string(bytes, 10), "abcdef....");
    EXPECT_TRUE(stream.Write("1234", 4));
    EXPECT_FALSE(stream.Write("x", 1));
    // An empty write succeeds even in a full region.
    EXPECT_TRUE(stream.Write("", 0));
    EXPECT_EQ(std::string(bytes, 10), "abcdef1234");
    EXPECT_EQ(stream.fillCount(), 10u);

    // The read position moves to 4 and six filled bytes remain, which take up all the space from
    // there to the end.
    stream.Consume(4);
    EXPECT_EQ(stream.fillCount(), 6u);
    EXPECT_FALSE(stream.Write("x", 1)) << "no room is left behind the filled bytes";
    EXPECT_EQ(Readable(stream), "ef1234");

    stream.Consume(8);
    EXPECT_EQ(stream.fillCount(), 0u);
    EXPECT_EQ(stream.Available(), 0u);
}

TEST(StaticMemoryStreamTest, ReadsTheWholeRestOfTheRegionWhetherWrittenOrNot) {
    char bytes[] = "abcdefgh";
    StaticMemoryStream stream(bytes, 8);
    ASSERT_TRUE(stream.Write("XY", 2));
    EXPECT_EQ(Readable(stream), "XYcdefgh");
    // Moves the read position to 1 and leaves one filled byte, "Y", so the next write lands on
    // index 2, over the "c".
    stream.Consume(1);
    ASSERT_TRUE(stream.Write("Z", 1));
    EXPECT_EQ(Readable(stream), "YZdefgh");
}

TEST(StaticMemoryStreamTest, ReadOnlyViewRefusesWrites) {
    const std::string text = "abc";
    // The string_view constructor leaves the stream without a writable pointer, so its room for
    // writing is zero.
    StaticMemoryStream stream{std::string_view(text)};
    EXPECT_FALSE(stream.Write("x", 1));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Readable(stream), "abc");
}

TEST(StaticMemoryStreamTest, AttachTakesANewRegionAndFreesOnlyOwnedOnes) {
    char outside[] = "outside";
    StaticMemoryStream stream(outside, 7);
    stream.Consume(3);

    // The block must come from malloc, because the stream releases an owned region with free.
    auto* owned = static_cast<char*>(std::malloc(4));
    std::memcpy(owned, "heap", 4);
    stream.Attach(owned, 4, true);
    // The whole block is readable although three bytes had been consumed before: attaching puts
    // the read position back to the start.
    EXPECT_EQ(Readable(stream), "heap");
    EXPECT_EQ(stream.fillCount(), 0u);
    EXPECT_TRUE(stream.Write("HE", 2));
    EXPECT_EQ(Readable(stream), "HEap");

    // Re-attaching releases the owned block (the leak checker would notice
    // otherwise) and leaves the outside region alone.
    stream.Attach(outside, 7, false);
    EXPECT_EQ(Readable(stream), "outside");
}

TEST(GrowableMemoryStreamTest, GrowsToExactlyWhatWasWrittenUpToTheMaximum) {
    GrowableMemoryStream stream(8);
    EXPECT_EQ(stream.Available(), 0u);
    EXPECT_TRUE(stream.Write("abcde", 5));
    EXPECT_EQ(stream.Available(), 5u);
    // Five and three bytes reach the maximum of eight exactly; the single byte after them is
    // refused.
    EXPECT_TRUE(stream.Write("fgh", 3));
    EXPECT_FALSE(stream.Write("i", 1));
    EXPECT_EQ(Readable(stream), "abcdefgh");
    stream.Consume(3);
    EXPECT_EQ(Readable(stream), "abcdefgh") << "consuming leaves the content in place";
}

TEST(GrowableMemoryStreamTest, RefusesAWriteBeyondTheMaximumWithoutChange) {
    GrowableMemoryStream stream(4);
    ASSERT_TRUE(stream.Write("ab", 2));
    EXPECT_FALSE(stream.Write("cde", 3));
    EXPECT_EQ(Readable(stream), "ab");
    // The length is checked before any byte is copied, so the one-character source is not read
    // past its end.
    EXPECT_FALSE(stream.Write("x", UINT64_MAX)) << "a length that would overflow the size";
    EXPECT_TRUE(stream.Write("cd", 2));
    EXPECT_EQ(Readable(stream), "abcd");
}

// One search: the bytes left to read, the text to look for, and the expected offset from the read
// position, or -1.
struct FindCase {
    const char* label;
    std::string readable;
    const char* text;
    int64_t expected;
};
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.label; }

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, ReportsTheFirstOccurrenceWithinTheReadableBytes) {
    const auto& param = GetParam();
    // The prefix is consumed before the search, so it must neither match nor shift the offsets.
    // With "ip" readable the region holds "skipip", yet "skip" is not found.
    std::string bytes = "skip" + param.readable;
    StaticMemoryStream stream(bytes.data(), bytes.size());
    stream.Consume(4);
    EXPECT_EQ(stream.Find(param.text), param.expected);
}

// "aab" in "aaab" needs a second try: the match begun at offset 0 fails at its third character,
// and the one at offset 1 succeeds.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindTest,
    ::testing::Values(FindCase{"InTheMiddle", "ab\r\ncd", "\r\n", 2},
                      FindCase{"EndingAtTheLastByte", "ab\r\n", "\r\n", 2},
                      FindCase{"AsLongAsTheReadableBytes", "\r\n", "\r\n", 0},
                      FindCase{"FirstOfTwo", "a\r\nb\r\n", "\r\n", 1},
                      FindCase{"CutOffAtTheEnd", "ab\r", "\r\n", -1},
                      FindCase{"Absent", "abcdef", "xy", -1},
                      FindCase{"LongerThanTheReadableBytes", "ab", "abc", -1},
                      FindCase{"BeforeTheReadPositionIsNotSeen", "ip", "skip", -1},
                      FindCase{"RepeatedFirstCharacter", "aaab", "aab", 1},
                      FindCase{"EmptyText", "ab", "", 0},
                      FindCase{"EmptyTextInEmptyStream", "", "", 0},
                      FindCase{"NothingReadable", "", "a", -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadUntilTest, ReadsUpToTheDelimiterAndDropsIt) {
    std::string bytes = "ab\r\ncd";
    StaticMemoryStream stream(bytes.data(), bytes.size());
    std::string out;
    ASSERT_TRUE(stream.ReadUntil(out, "\r\n"));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(Readable(stream), "cd");
}

TEST(ReadUntilTest, ReadsALineThatEndsTheStream) {
    std::string bytes = "ab\r\n\r\n";
    StaticMemoryStream stream(bytes.data(), bytes.size());
    std::string out;
    ASSERT_TRUE(stream.ReadUntil(out, "\r\n"));
    EXPECT_EQ(out, "ab");
    // The delimiter is now at offset 0, so the read succeeds with an empty line, which differs
    // from finding no delimiter.
    ASSERT_TRUE(stream.ReadUntil(out, "\r\n"));
    EXPECT_EQ(out, "");
    EXPECT_EQ(stream.Available(), 0u);
}

TEST(ReadUntilTest, MissingDelimiterConsumesNothingAndKeepsTheOutput) {
    // Holds the first character of the delimiter without the second, which must not count as a
    // match.
    std::string bytes = "ab\rcd";
    StaticMemoryStream stream(bytes.data(), bytes.size());
    std::string out = "before";
    EXPECT_FALSE(stream.ReadUntil(out, "\r\n"));
    EXPECT_EQ(out, "before");
    EXPECT_EQ(Readable(stream), "ab\rcd");
}

}  // namespace
}  // namespace vopa
