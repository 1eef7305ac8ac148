/*
 * Checks DuplicateFilter by feeding it entries and looking at what comes out. The parameterised
 * suite wraps texts with Entry, runs them through a fresh filter in FilterTexts and compares only
 * the delivered texts. The single tests cover what texts alone can't show: level, component,
 * object identity, zero bytes and the fields of a notice. A filter keeps its run between calls, so
 * the order of calls within a test matters.
 */
#include "base/logging/duplicate_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/logging/current_thread.h"
#include "base/logging/log_level.h"

namespace vopa {
namespace {

using ::testing::ElementsAreArray;

std::shared_ptr<LogEntry> Entry(const std::string& text, int32_t level = LogLevel::Info,
                                const std::string& component = "main") {
    auto entry = std::make_shared<LogEntry>();
    entry->level = level;
    entry->component = component;
    entry->message.append(std::string_view(text));
    return entry;
}

// Feeds the texts through one filter and collects the texts it lets out.
std::vector<std::string> FilterTexts(const std::vector<std::string>& texts) {
    DuplicateFilter filter;
    std::vector<std::string> delivered;
    for (const auto& text : texts) {
        // One call may give back no entry, one, or a count notice followed by the new entry, so
        // the results are flattened in order.
        for (const auto& entry : filter.Filter(Entry(text))) delivered.emplace_back(entry->Text());
    }
    return delivered;
}

std::vector<std::string> Repeat(const std::string& text, int times) { return std::vector<std::string>(times, text); }

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::string kSuppressing = "Suppressing duplicate log messages...";

struct SequenceCase {
    const char* label;
    std::vector<std::string> input;
    std::vector<std::string> delivered;
};
// GoogleTest finds this by argument-dependent lookup and prints the label of a failing case
// instead of its raw content.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.label; }

class DuplicateFilterSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(DuplicateFilterSequenceTest, DeliversTheExpectedTexts) {
    EXPECT_THAT(FilterTexts(GetParam().input), ElementsAreArray(GetParam().delivered));
}

// The first entry of a run is no repeat: 5 texts "A" are one entry and four repeats, the 6th turns
// into the notice, and only from the 7th on is anything counted. 106 texts thus give 106 - 6 =
// 100. A count notice needs a different message to set it off, so 20 texts with nothing after them
// end at the first notice.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DuplicateFilterSequenceTest,
    ::testing::Values(
        SequenceCase{"AllDifferent", {"A", "B", "A", "B"}, {"A", "B", "A", "B"}},
        SequenceCase{"FourRepeatsPass", Concat({Repeat("A", 5), {"B"}}), Concat({Repeat("A", 5), {"B"}})},
        SequenceCase{"FifthRepeatBecomesTheNotice", Concat({Repeat("A", 6), {"B"}}),
                     Concat({Repeat("A", 5), {kSuppressing, "B"}})},
        SequenceCase{"SixRepeatsCountOne", Concat({Repeat("A", 7), {"B"}}),
                     Concat({Repeat("A", 5), {kSuppressing, "Suppressed 1 messages: A", "B"}})},
        SequenceCase{"ManyRepeatsCounted", Concat({Repeat("A", 106), {"B"}}),
                     Concat({Repeat("A", 5), {kSuppressing, "Suppressed 100 messages: A", "B"}})},
        SequenceCase{"RunWithoutEndIsNeverReported", Repeat("A", 20), Concat({Repeat("A", 5), {kSuppressing}})},
        SequenceCase{"EachRunCountsAfresh", Concat({Repeat("A", 7), Repeat("B", 7), {"A"}}),
                     Concat({Repeat("A", 5), {kSuppressing, "Suppressed 1 messages: A"}, Repeat("B", 5),
                             {kSuppressing, "Suppressed 1 messages: B", "A"}})},
        SequenceCase{"PrefixIsNoRepeat", {"A", "AB", "A"}, {"A", "AB", "A"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DuplicateFilterTest, LevelAndComponentDoNotMatter) {
    DuplicateFilter filter;
    filter.Filter(Entry("same", LogLevel::Info, "main"));
    // The first entry and these four repeats use up what may pass, so the next call meets the
    // fifth repeat.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(filter.Filter(Entry("same", LogLevel::Error, "rdsess")).size(), 1u);
    const auto notice = filter.Filter(Entry("same", LogLevel::Debug, "other"));
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0]->Text(), kSuppressing);
}

TEST(DuplicateFilterTest, PassesTheEntryObjectsThemselves) {
    DuplicateFilter filter;
    const auto entry = Entry("A");
    const auto delivered = filter.Filter(entry);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], entry);
}

TEST(DuplicateFilterTest, CountNoticeReportsTheTextUpToItsFirstZeroByte) {
    DuplicateFilter filter;
    // The length is given because the literal alone would end at its zero byte.
    const std::string withZero("ab\0cd", 5);
    for (int i = 0; i < 7; ++i) filter.Filter(Entry(withZero));
    const auto delivered = filter.Filter(Entry("next"));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0]->Text(), "Suppressed 1 messages: ab");
}

TEST(DuplicateFilterTest, NoticesAreWarningsOfDupeFromTheDeliveringThread) {
    // The braces must come out as they went in: the text is taken literally, not as a format
    // string.
    const auto notice = DuplicateFilter::MakeEntry("text {}");
    EXPECT_EQ(notice->component, "DUPE");
    EXPECT_EQ(notice->level, LogLevel::Warn);
    EXPECT_TRUE(notice->tags.empty());
    EXPECT_EQ(notice->threadId, CurrentThreadId());
    EXPECT_EQ(notice->Text(), "text {}");
    EXPECT_GT(notice->time.seconds, 1'600'000'000);
}

}  // namespace
}  // namespace vopa
