/*
 * Checks the pasteboard's byte form in both directions. The expected bytes are built by Field and
 * Item from the format itself rather than by the writer, so reader and writer are each measured
 * against an independent description. A table of cut, oversized and miscounted inputs then tests
 * which items survive a failed read, and random lists go through a full write and read.
 */
#include "protocol/vnc/mac_pasteboard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/streams/growable_memory_stream.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa {
namespace {

using testing::U32;

constexpr uint64_t kWriteLimit = 16u << 20;

// A big-endian length and the text: "hi" becomes 00 00 00 02 68 69.
std::string Field(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }

// The tag is the same whatever the UTI, which does not matter to these tests, as the format code
// comes from the UTI.
std::string Item(const std::string& uti, const std::string& data) {
    return Field(uti) + U32(0) + U32(1) + Field("com.apple.ostype") + Field("utf8") + Field(data);
}

const std::string kHiPasteboard = U32(1) + Item("public.utf8-plain-text", "hi");

bool Read(MacPasteboard& pasteboard, const std::string& bytes) {
    return pasteboard.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Written(const MacPasteboard& pasteboard) {
    GrowableMemoryStream stream(kWriteLimit);
    EXPECT_TRUE(pasteboard.Write(stream));
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Available());
}

// The 72 bytes are 4 for the count, 4 + 22 for the UTI, 4 for the unknown number, 4 for the tag
// count, 4 + 16 and 4 + 4 for the tag, and 4 + 2 for the data.
TEST(MacPasteboardTest, OneTextItemSerialisesToItsSeventyTwoBytes) {
    MacPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.AddText(reinterpret_cast<const uint8_t*>("hi"), 2));
    const std::string bytes = Written(pasteboard);
    EXPECT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes, kHiPasteboard);
}

TEST(MacPasteboardTest, RtfItemCarriesItsOsType) {
    MacPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.AddRtf(reinterpret_cast<const uint8_t*>("{\\rtf1}"), 7));
    ASSERT_EQ(pasteboard.items().size(), 1u);
    const MacPasteboardItem& item = pasteboard.items()[0];
    EXPECT_EQ(item.uti, "public.rtf");
    EXPECT_EQ(item.tags, (std::vector<std::pair<std::string, std::string>>{{"com.apple.ostype", "RTF"}}));
    EXPECT_EQ(MacPasteboardFormatOf(item), 4);
}

// `itemData` lists the data of the items left after the read, which matters for failed reads too:
// items read whole before the failure stay.
struct ReadCase {
    const char* name;
    std::string bytes;
    bool read;
    std::vector<std::string> itemData;
};

class MacPasteboardReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MacPasteboardReadTest, ReadsWhatIsWholeAndNeverBeyondTheBytes) {
    const ReadCase& c = GetParam();
    // A copy of exactly the fixture's length, so a read beyond it is seen by
    // AddressSanitizer.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    MacPasteboard pasteboard;
    EXPECT_EQ(pasteboard.Read(exact.data(), exact.size()), c.read);
    std::vector<std::string> data;
    for (const MacPasteboardItem& item : pasteboard.items()) data.emplace_back(item.data.begin(), item.data.end());
    EXPECT_EQ(data, c.itemData);
}

const std::string kOneItem = Item("public.utf8-plain-text", "hi");

// The maximum cases put 0xFFFFFFFF in one length or count at a time, with at most a few bytes
// behind it. With the count far above the items, the first item is kept and the second fails at
// its UTI length with no bytes left. The broken second item ends where its tag count should be.
// The cut at 71 leaves one byte for data that claims two.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, MacPasteboardReadTest,
    ::testing::Values(
        ReadCase{"hi", kHiPasteboard, true, {"hi"}},
        ReadCase{"hi_cut_before_its_last_byte", kHiPasteboard.substr(0, 71), false, {}},
        ReadCase{"empty_list", U32(0), true, {}},
        ReadCase{"nothing", "", false, {}},
        ReadCase{"trailing_bytes", kHiPasteboard + "trailing", true, {"hi"}},
        ReadCase{"tiff_and_unknown", U32(2) + Item("public.tiff", "II*") + Item("com.example.x", "?"), true,
                 {"II*", "?"}},
        ReadCase{"count_far_above_the_items", U32(0xFFFFFFFF) + kOneItem, false, {"hi"}},
        ReadCase{"uti_length_at_its_maximum", U32(1) + U32(0xFFFFFFFF) + "public", false, {}},
        ReadCase{"tag_count_at_its_maximum", U32(1) + Field("u") + U32(0) + U32(0xFFFFFFFF), false, {}},
        ReadCase{"key_length_at_its_maximum", U32(1) + Field("u") + U32(0) + U32(1) + U32(0xFFFFFFFF) + "k", false,
                 {}},
        ReadCase{"value_length_at_its_maximum",
                 U32(1) + Field("u") + U32(0) + U32(1) + Field("k") + U32(0xFFFFFFFF) + "v", false, {}},
        ReadCase{"data_length_at_its_maximum", U32(1) + Field("u") + U32(0) + U32(0) + U32(0xFFFFFFFF) + "d", false,
                 {}},
        ReadCase{"second_item_broken", U32(2) + kOneItem + Field("u") + U32(0), false, {"hi"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MacPasteboardTest, RecognisesTextRtfAndTiffOnly) {
    MacPasteboard pasteboard;
    // An item with an unrecognised UTI is still read and kept; only its format code is 0.
    ASSERT_TRUE(Read(pasteboard, U32(2) + Item("public.tiff", "II*") + Item("com.example.x", "?")));
    ASSERT_EQ(pasteboard.items().size(), 2u);
    EXPECT_EQ(MacPasteboardFormatOf(pasteboard.items()[0]), 16);
    EXPECT_EQ(MacPasteboardFormatOf(pasteboard.items()[1]), 0);
}

TEST(MacPasteboardTest, APasteboardOverTheLimitIsNotWritten) {
    MacPasteboard pasteboard;
    // The data alone equals the limit, and the other fields add 70 bytes (72 less the two of
    // "hi"), so the whole cannot fit.
    const std::vector<uint8_t> large(kWriteLimit, 'x');
    pasteboard.AddText(large.data(), large.size());
    GrowableMemoryStream stream(kWriteLimit);
    EXPECT_FALSE(pasteboard.Write(stream));
}

TEST(MacPasteboardTest, WrittenItemListsReadBackTheSame) {
    // The fixed seed gives the same lists on each run of a build, so the round number in a failure
    // can be reproduced.
    std::mt19937 random(20261217);
    // Lengths run from 0 to `most` and bytes take any value, zeros included, so a field that
    // stopped at a zero byte would show up.
    const auto text = [&random](size_t most) {
        std::string value(random() % (most + 1), '\0');
        for (char& c : value) c = static_cast<char>(random());
        return value;
    };
    for (int round = 0; round < 300; ++round) {
        MacPasteboard written;
        // Zero items is a possible draw, which covers the empty list.
        const size_t itemCount = random() % 5;
        for (size_t i = 0; i < itemCount; ++i) {
            MacPasteboardItem item;
            item.uti = text(30);
            const size_t tagCount = random() % 4;
            for (size_t t = 0; t < tagCount; ++t) item.tags.emplace_back(text(20), text(20));
            const std::string data = text(300);
            item.data.assign(data.begin(), data.end());
            written.items().push_back(item);
        }
        MacPasteboard read;
        ASSERT_TRUE(Read(read, Written(written)));
        ASSERT_EQ(read.items(), written.items()) << "round " << round;
    }
}

}  // namespace
}  // namespace vopa
