/*
 * Runs table-driven tests of hex encoding and decoding. Encoding rows go through both the byte and
 * the text overload, and decoding rows state either the expected bytes or that nothing comes back.
 */
#include "base/strings/hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vopa {
namespace {

using namespace std::string_literals;

// One encoding row; `hex` is the full text expected for the given case and separator.
struct EncodeCase {
    const char* label;
    std::vector<uint8_t> bytes;
    LetterCase letters;
    std::string separator;
    std::string hex;
};
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.label; }

class HexEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(HexEncodeTest, WritesTwoDigitsPerByteHighNibbleFirst) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(HexEncode(c.bytes, c.letters, c.separator), c.hex);
    const std::string text(c.bytes.begin(), c.bytes.end());
    // Where char is signed, 0xAB is negative in the string; the result must still be "ab", as for
    // the byte vector.
    EXPECT_EQ(HexEncode(text, c.letters, c.separator), c.hex) << "bytes given as text";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEncodeTest,
    ::testing::Values(EncodeCase{"Lower", {0x00, 0xAB, 0xFF, 0x10, 0x09}, LetterCase::Lower, "", "00abff1009"},
                      EncodeCase{"Upper", {0x00, 0xAB, 0xFF, 0x10, 0x09}, LetterCase::Upper, "", "00ABFF1009"},
                      EncodeCase{"SeparatorOnlyBetweenPairs", {0x0A, 0xBC, 0xDE}, LetterCase::Lower, " ", "0a bc de"},
                      EncodeCase{"LongerSeparator", {0x01, 0xF0}, LetterCase::Upper, ", ", "01, F0"},
                      EncodeCase{"OneByteHasNoSeparator", {0x7F}, LetterCase::Upper, " ", "7F"},
                      EncodeCase{"NoBytes", {}, LetterCase::Lower, " ", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// One decoding row; `bytes` is nullopt where the text must be refused.
struct DecodeCase {
    const char* label;
    std::string hex;
    std::optional<std::string> bytes;
};
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.label; }

class HexDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Compares whole optionals, so an empty result and no result count as different.
TEST_P(HexDecodeTest, GivesTheBytesOrNothing) { EXPECT_EQ(HexDecode(GetParam().hex), GetParam().bytes); }

// The s suffix keeps the leading zero byte of "\x00\xab\xff\x10", which a plain C string would end
// at. "Empty" expects a present, empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexDecodeTest,
    ::testing::Values(DecodeCase{"EitherCase", "00aBFf10", "\x00\xab\xff\x10"s},
                      DecodeCase{"Empty", "", ""s},
                      DecodeCase{"OddCount", "abc", std::nullopt},
                      DecodeCase{"NotHex", "0g", std::nullopt},
                      DecodeCase{"Space", "0a 0b", std::nullopt},
                      DecodeCase{"Prefix", "0x0a", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
