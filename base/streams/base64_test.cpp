/*
 * Checks the base64 encoder and decoder from three sides: against fixed vectors, against the
 * base64 program on random payloads, and at the edges of b64_pton and b64_ntop, where the size of
 * the target decides between a result and -1. The parameterized tests draw their cases from
 * tables, and each case's label names its test. Tests that expect log entries run on a fixture
 * that captures them, because a text that does not decode shows itself only as empty output and a
 * logged message. The last tests cover embedded NULs, the size limit and how the decoded bytes
 * reach an output stream.
 */
#include "base/streams/base64.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/logging/duplicate_filter.h"
#include "base/logging/logger.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "base/testing/instance_capture.h"
#include "platform/testing/run_program.h"

namespace vopa {
namespace {

using platform::testing::RunProgram;

// Captures what the shared "unknown" component logs.
class Base64LogTest : public ::testing::Test {
protected:
    // A fresh filter, so that repeats other tests logged hide none of these.
    Base64LogTest() { Logger::Instance()->SetFilter(std::make_shared<DuplicateFilter>()); }

    // Picks the entries of one component at one level, in the order they were captured, so that a
    // test can compare both the texts and how many there are.
    std::vector<std::string> UnknownTexts() const {
        std::vector<std::string> out;
        for (const auto& entry : capture.entries()) {
            if (entry.component == "unknown" && entry.level == 40) out.push_back(entry.text);
        }
        return out;
    }

    // As a member it is constructed before the constructor body runs, so the capture already
    // exists when the filter is set on the logger.
    testing::InstanceCapture capture;
};

struct Vector {
    const char* label;
    const char* bytes;
    const char* text;
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const Vector& v, std::ostream* out) { *out << v.label; }

class Rfc4648Test : public ::testing::TestWithParam<Vector> {};

TEST_P(Rfc4648Test, EncodesAndDecodesTheVector) {
    EXPECT_EQ(Base64Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(Base64DecodeToString(GetParam().text), GetParam().bytes);
}

// The lengths 0 to 6 take every remainder by three twice or more: "foob" is one whole group and
// one byte over, so "Zm9v" is followed by "Yg==". The labels become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, Rfc4648Test,
                         ::testing::Values(Vector{"Empty", "", ""}, Vector{"f", "f", "Zg=="},
                                           Vector{"fo", "fo", "Zm8="}, Vector{"foo", "foo", "Zm9v"},
                                           Vector{"foob", "foob", "Zm9vYg=="}, Vector{"fooba", "fooba", "Zm9vYmE="},
                                           Vector{"foobar", "foobar", "Zm9vYmFy"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The distribution draws int because the standard does not allow character types there. The result
// may contain NUL bytes, so callers must go by its size.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(byte(random));
    return bytes;
}

// Sizes 0 to 12 meet each remainder by three at least four times. 57 bytes make exactly 76
// characters, the last size that fills one line of wrapped output; 58 make 80 and need a second
// line.
std::vector<std::size_t> PayloadSizes() {
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 12; ++size) sizes.push_back(size);
    for (std::size_t size : {57u, 58u, 59u, 255u, 256u, 4096u, 65537u}) sizes.push_back(size);
    return sizes;
}

TEST(Base64CoreutilsTest, RandomPayloadsMatchTheBase64Program) {
    // The fixed seed repeats the payloads from run to run. All sizes draw from this one generator,
    // so changing the list of sizes also changes the payloads after the change.
    std::mt19937 random(4648);
    for (const std::size_t size : PayloadSizes()) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(random, size);

        // With -w0 the program writes no line breaks, not even a final one, so its output can be
        // compared as it stands.
        const auto encoded = RunProgram({"base64", "-w0"}, bytes);
        ASSERT_TRUE(encoded && encoded->exitCode == 0);
        EXPECT_EQ(Base64Encode(bytes), encoded->output);

        // The program's default output is wrapped at 76 columns; the line
        // breaks are white space to the decoder.
        const auto wrapped = RunProgram({"base64"}, bytes);
        ASSERT_TRUE(wrapped && wrapped->exitCode == 0);
        EXPECT_EQ(Base64DecodeToString(wrapped->output), bytes);

        const auto decoded = RunProgram({"base64", "-d"}, Base64Encode(bytes));
        ASSERT_TRUE(decoded && decoded->exitCode == 0);
        EXPECT_EQ(decoded->output, bytes);
    }
}

// One text with two expected results, since counting and decoding can disagree: some faults show
// only when bytes are written. -1 stands for a refused text.
struct PtonCase {
    const char* label;
    std::string text;
    int64_t counted;  // result without a target
    int64_t decoded;  // result into a roomy target
};
void PrintTo(const PtonCase& c, std::ostream* out) { *out << c.label; }

class PtonTest : public ::testing::TestWithParam<PtonCase> {};

TEST_P(PtonTest, CountsAndDecodes) {
    const auto& param = GetParam();
    // A null target of size 0 asks only for the number of bytes the text would give.
    EXPECT_EQ(b64_pton(param.text.c_str(), nullptr, 0), param.counted);
    uint8_t target[64] = {};
    EXPECT_EQ(b64_pton(param.text.c_str(), target, sizeof target), param.decoded);
}

// In the two cases with left-over bits the results differ. "Zh==" carries 12 bits, 01100110 for
// "f" and then 0001; counting gives 1, but decoding refuses the text because the four spare bits
// are not zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, PtonTest,
    ::testing::Values(PtonCase{"Empty", "", 0, 0},
                      PtonCase{"OnlyWhiteSpace", " \t\n\v\f\r", 0, 0},
                      PtonCase{"WhiteSpaceBetweenCharacters", " Zm\r\n9v\tYg =\n= ", 4, 4},
                      PtonCase{"OnePad", "Zm8=", 2, 2},
                      PtonCase{"SpaceAfterPadding", "Zm8=  \n", 2, 2},
                      PtonCase{"PadInFirstPosition", "=Zm8", -1, -1},
                      PtonCase{"PadInSecondPosition", "Z===", -1, -1},
                      PtonCase{"PadAfterAWholeGroup", "Zm9v=", -1, -1},
                      PtonCase{"OnePadAfterTwoCharacters", "Zg=", -1, -1},
                      PtonCase{"PadThenCharacter", "Zg=A", -1, -1},
                      PtonCase{"OnePadThenCharacter", "Zm8=A", -1, -1},
                      PtonCase{"DoublePadThenCharacter", "Zg==A", -1, -1},
                      PtonCase{"DoublePadThenGroup", "Zg==Zm9v", -1, -1},
                      PtonCase{"CutOffAfterOneCharacter", "Zm9vY", -1, -1},
                      PtonCase{"CutOffAfterThreeCharacters", "Zm9", -1, -1},
                      PtonCase{"LeftOverBitsBeforeTwoPads", "Zh==", 1, -1},
                      PtonCase{"LeftOverBitsBeforeOnePad", "Zm9=", 2, -1},
                      PtonCase{"UrlSafeAlphabet", "-_-_", -1, -1},
                      PtonCase{"OtherPunctuation", "Zm9v.", -1, -1},
                      PtonCase{"HighByte", "Zm9v\x80", -1, -1},
                      PtonCase{"LatinOneByte", "Z\xe9==", -1, -1},
                      PtonCase{"ByteFF", "\xff", -1, -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PtonTargetTest, DecodingNeedsOneByteBeyondTheResult) {
    uint8_t target[8] = {};
    // The text holds "foob", four bytes with the last one in a padded group. Five bytes of room
    // are enough, and four, the exact size of the result, are not.
    EXPECT_EQ(b64_pton("Zm9vYg==", target, 5), 4);
    EXPECT_EQ(b64_pton("Zm9vYg==", target, 4), -1);
    EXPECT_EQ(b64_pton("Zm9v", target, 3), 3) << "a whole group needs no spare byte";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 3), "foo");
}

TEST(PtonTargetTest, WholeGroupsFillATargetOfExactlyTheirSize) {
    // Exactly as large as the bytes, so that the sanitizer catches a write beyond them.
    for (const std::size_t groups : {1u, 2u, 3u, 17u}) {
        SCOPED_TRACE(groups);
        // Only the first group differs from the rest, so two groups give "fooxxx". A multiple of
        // three bytes encodes without padding, which is what lets the target be exactly full.
        const std::string bytes = std::string(groups * 3, 'x').replace(0, 3, "foo");
        const auto target = std::make_unique<uint8_t[]>(bytes.size());
        EXPECT_EQ(b64_pton(Base64Encode(bytes).c_str(), target.get(), bytes.size()), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(target.get()), bytes.size()), bytes);
        EXPECT_EQ(b64_pton(Base64Encode(bytes).c_str(), target.get(), bytes.size() - 1), -1);
    }
}

TEST(PtonTest, RefusesAnyNonAlphabetByteAmongWholeGroups) {
    // Each place of a group, in a run of groups long enough to be decoded as whole groups.
    const std::string text = Base64Encode(std::string(48, 'y'));
    // 48 bytes encode to 64 characters without padding, so the loop breaks each place of 16 whole
    // groups in turn.
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The bytes 0x80 and 0xff are negative where char is signed, so they would index before a
        // lookup table if used without a cast to unsigned.
        for (const char bad : {'!', '-', '\x80', '\xff'}) {
            std::string broken = text;
            broken[at] = bad;
            SCOPED_TRACE(::testing::Message() << at << " " << int(bad));
            EXPECT_EQ(b64_pton(broken.c_str(), nullptr, 0), -1);
            // Larger than the 48 bytes the intact text holds, so a result of -1 comes from the bad
            // byte and not from lack of room.
            uint8_t target[64];
            EXPECT_EQ(b64_pton(broken.c_str(), target, sizeof target), -1);
            EXPECT_EQ(Base64DecodeToString(broken), "");
        }
    }
}

TEST(NtopTest, NeedsRoomForTheTextAndItsNul) {
    const uint8_t bytes[] = {'f', 'o', 'o', 'b'};
    char target[16];
    // Four bytes make eight characters, and the NUL needs a ninth place. The return value leaves
    // the NUL out.
    EXPECT_EQ(b64_ntop(bytes, 4, target, 9), 8);
    EXPECT_STREQ(target, "Zm9vYg==");
    EXPECT_EQ(b64_ntop(bytes, 4, target, 8), -1);
    EXPECT_EQ(b64_ntop(bytes, 3, target, 4), -1);
    // Empty input still writes the NUL, so one byte of room is enough and none is refused.
    EXPECT_EQ(b64_ntop(bytes, 0, target, 1), 0);
    EXPECT_EQ(b64_ntop(bytes, 0, target, 0), -1);
}

TEST_F(Base64LogTest, ReadAllAsBase64ConsumesTheReadableBytes) {
    std::string bytes = "xxfoob";
    StaticMemoryStream stream(bytes.data(), bytes.size());
    // Moves past "xx", so that the encoding must start at the read position and not at the start
    // of the region.
    stream.Consume(2);
    std::string text;
    stream.ReadAllAsBase64(text);
    EXPECT_EQ(text, "Zm9vYg==");
    EXPECT_EQ(stream.Available(), 0u);
    EXPECT_TRUE(UnknownTexts().empty());
}

TEST_F(Base64LogTest, TextThatDoesNotDecodeWritesNothingAndIsLogged) {
    GrowableMemoryStream out(64);
    Base64Decode("Zm9v!", out);
    EXPECT_EQ(out.Available(), 0u);
    EXPECT_EQ(Base64DecodeToString("Zh=="), "") << "fails in the decoding pass only";
    // One entry for each of the two refused texts, whichever pass refused it.
    EXPECT_EQ(UnknownTexts(), (std::vector<std::string>{"b64_pton failed", "b64_pton failed"}));
}

TEST_F(Base64LogTest, NulInsideTheTextIsRefused) {
    // The explicit length of 9 keeps the NUL and what follows it in the string. Read as a C string
    // it would end after the valid "Zm9v" and pass for "foo".
    EXPECT_EQ(Base64DecodeToString(std::string("Zm9v\0Zm9v", 9)), "");
    EXPECT_EQ(UnknownTexts(), std::vector<std::string>{"b64_pton failed"});
}

TEST(Base64DecodeTest, NulAnywhereInTheTextIsRefused) {
    for (const std::string text : {"Zm9vYmFy", "Zm8=", "Zg==", "Zm9v YmFy"}) {
        // The upper bound is inclusive, so the NUL is also tried behind the last character, where
        // it counts as part of the string's size.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const std::string withNul = text.substr(0, at) + '\0' + text.substr(at);
            SCOPED_TRACE(::testing::Message() << text << " " << at);
            EXPECT_EQ(Base64DecodeToString(withNul), "");
        }
    }
}

TEST(Base64LimitTest, DecodesUpToTwoMebibytes) {
    std::mt19937 random(2);
    const std::string atLimit = RandomBytes(random, kBase64DecodeLimit);
    EXPECT_EQ(Base64DecodeToString(Base64Encode(atLimit)), atLimit);
    // The limit applies to decoded bytes: the encoded text of the previous line is about a third
    // longer than the limit and still decodes, while a single byte more gives nothing.
    EXPECT_EQ(Base64DecodeToString(Base64Encode(atLimit + "x")), "");
}

TEST(Base64DecodeTest, WritesAllBytesInOneWrite) {
    class CountingStream : public ByteOutputStream {
    public:
        bool Write(const void* data, uint64_t length) override {
            // Appending keeps the content right even if it came in pieces, so only the counter can
            // tell one write from several.
            bytes.append(static_cast<const char*>(data), length);
            ++writes;
            return true;
        }
        std::string bytes;
        int writes = 0;
    } out;
    Base64Decode("Zm9v YmFy", out);
    EXPECT_EQ(out.bytes, "foobar");
    EXPECT_EQ(out.writes, 1);
}

}  // namespace
}  // namespace vopa
