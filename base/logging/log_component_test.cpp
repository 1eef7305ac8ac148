/*
 * Exercises log components end to end: filtering, formatting, tags, child components and hex
 * dumps. Each test logs through a logger of its own into a capturing sink and compares what
 * arrived. Delivery runs on another thread, so results are read after a flush, which Texts() does
 * itself and the test that needs whole entries does by hand. Two parameterised suites run tables
 * of calls and buffers through the same fixture.
 */
#include "base/logging/log_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/current_thread.h"
#include "base/logging/log.h"
#include "base/logging/log_dispatcher.h"
#include "base/testing/heap_bytes.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

struct Streamable {
    int value;
};
std::ostream& operator<<(std::ostream& out, const Streamable& s) { return out << "S(" << s.value << ")"; }

// Counts how often it is written; a filtered call must never write it.
struct CountingArg {
    // A pointer, because the argument reaches the stream operator as const and the count must
    // still get out to the test.
    int* writes;
};
std::ostream& operator<<(std::ostream& out, const CountingArg& arg) {
    ++*arg.writes;
    return out << "counted";
}

// Puts its stream into the failed state, as a broken operator would.
struct FailingArg {};
std::ostream& operator<<(std::ostream& out, const FailingArg&) {
    out.setstate(std::ios::failbit);
    return out;
}

// GoogleTest builds a new fixture for each test, so level rules, components and captured entries
// do not carry over from one test to the next.
class LogComponentTest : public ::testing::Test {
protected:
    void SetUp() override { logger->SetSinks({sink}); }

    // Flushes first: without it the entries could still be queued and the comparison would depend
    // on timing.
    std::vector<std::string> Texts() {
        LogDispatcher::Flush();
        return sink->texts();
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

TEST_F(LogComponentTest, OnlyCallsAtOrAboveComponentLevelProduceEntries) {
    auto log = logger->GetComponent("main");
    log->Log(LogLevel::Debug, "debug");
    log->Log(LogLevel::Info, "info");
    log->Log(LogLevel::Error, "error {}", 1);
    EXPECT_THAT(Texts(), ElementsAre("info", "error 1"));
}

TEST_F(LogComponentTest, OffDropsErrorButPassesAlways) {
    logger->SetLevelRules({LevelRule("main", "off")});
    auto log = logger->GetComponent("main");
    log->Log(LogLevel::Error, "dropped");
    // Always ranks above the level that "off" sets, so it still passes where Error does not.
    log->Log(LogLevel::Always, "always");
    EXPECT_THAT(Texts(), ElementsAre("always"));
}

TEST_F(LogComponentTest, FilteredCallNeitherFormatsNorEvaluatesArguments) {
    auto log = logger->GetComponent("main");
    int writes = 0;
    // A direct method call does build its argument object, so this half can show only that the
    // object is not written. Skipping the evaluation itself takes the macro, tested below.
    log->Log(LogLevel::Debug, "{}", CountingArg{&writes});
    EXPECT_EQ(writes, 0);

    int evaluations = 0;
    const auto expensive = [&] {
        ++evaluations;
        return 42;
    };
    // The macro puts the level check around the whole call, so expensive() does not run here. At
    // Info it runs exactly once, which also shows that the macro does not expand its arguments
    // twice.
    VOPA_LOG_DEBUG(log, "value {}", expensive());
    EXPECT_EQ(evaluations, 0);
    VOPA_LOG_INFO(log, "value {}", expensive());
    EXPECT_EQ(evaluations, 1);
    EXPECT_THAT(Texts(), ElementsAre("value 42"));
}

struct FormatCase {
    const char* label;
    // A callable rather than a format string with arguments, since literal formats are checked
    // against their argument types at compile time and each row has different types.
    std::function<void(LogComponent&)> call;
    const char* expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the label for a
// parameter, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class LogEntryFormatTest : public LogComponentTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LogEntryFormatTest, MessageText) {
    auto log = logger->GetComponent("main");
    GetParam().call(*log);
    EXPECT_THAT(Texts(), ElementsAre(GetParam().expected));
}

// At namespace scope because the last format case keeps the pointer from c_str(), which must stay
// valid until that test has run.
const std::string kLongText(2000, 'x');

// Text formatted before an error is kept: "a {} b {}" with the single argument 7 gives "a 7 b "
// and then the error. The two brace cases differ by overload: a plain call with text alone takes
// the const char* version and leaves "{}" untouched, while Log<> forces the template, which turns
// "{{}}" into "{}".
INSTANTIATE_TEST_SUITE_P(
    Calls, LogEntryFormatTest,
    ::testing::Values(
        FormatCase{"Placeholders", [](LogComponent& l) { l.Log(LogLevel::Info, "Value {} of {}", 1, 2); },
                   "Value 1 of 2"},
        FormatCase{"MissingArgument", [](LogComponent& l) { l.Log(LogLevel::Info, fmt::runtime("a {} b {}"), 7); },
                   "a 7 b BAD LOG ENTRY: argument not found"},
        FormatCase{"UnclosedBrace", [](LogComponent& l) { l.Log(LogLevel::Info, fmt::runtime("x {"), 7); },
                   "x BAD LOG ENTRY: invalid format string"},
        FormatCase{"PlainTextKeepsBraces", [](LogComponent& l) { l.Log(LogLevel::Info, "{}"); }, "{}"},
        FormatCase{"NoArgumentsStillFormats", [](LogComponent& l) { l.Log<>(LogLevel::Info, "{{}}"); }, "{}"},
        FormatCase{"Specs",
                   [](LogComponent& l) {
                       // Widths pad with zeros: 7 becomes 07 and 0xBEEF becomes 0BEEF. The last
                       // value does not fit into 32 bits, so a narrowing on the way would show.
                       l.Log(LogLevel::Info, "{:02}|{:05X}|{:c}|{}|{}", 7, 0xBEEFu, 'A', true, -3000000000LL);
                   },
                   "07|0BEEF|A|true|-3000000000"},
        FormatCase{"Strings",
                   [](LogComponent& l) { l.Log(LogLevel::Info, "{} {} {}", "c", std::string("s"), 2.5); },
                   "c s 2.5"},
        FormatCase{"StreamOperator", [](LogComponent& l) { l.Log(LogLevel::Info, "got {}", Streamable{3}); },
                   "got S(3)"},
        FormatCase{"FailingStream", [](LogComponent& l) { l.Log(LogLevel::Info, "got {}", FailingArg{}); },
                   "got BAD LOG ENTRY: basic_ios::clear: iostream error"},
        FormatCase{"LongMessageArrivesWhole", [](LogComponent& l) { l.Log(LogLevel::Info, "{}", kLongText); },
                   kLongText.c_str()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LogComponentTest, EntryCarriesLevelComponentTagsAndThread) {
    auto log = logger->GetComponent("rdsess", {{"sessid", "4711"}});
    log->Log(LogLevel::Warn, "x");
    uint64_t otherThread = 0;
    // Joining before the flush makes sure that "y" has been posted and that otherThread can be
    // read without a race.
    std::thread([&] {
        otherThread = CurrentThreadId();
        log->Log(LogLevel::Warn, "y");
    }).join();
    LogDispatcher::Flush();
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LogLevel::Warn);
    EXPECT_EQ(entries[0].component, "rdsess");
    EXPECT_THAT(entries[0].tags, ElementsAre(Pair("sessid", "4711")));
    // The id is that of the thread that logged, not of the delivery thread that hands the entry to
    // the sink.
    EXPECT_EQ(entries[0].threadId, CurrentThreadId());
    EXPECT_EQ(entries[1].threadId, otherThread);
    EXPECT_NE(otherThread, CurrentThreadId());
}

TEST_F(LogComponentTest, ChildrenInheritNamesAndTagsIncludingLaterOnes) {
    auto parent = logger->GetComponent("a", {{"k1", "123"}});
    auto sub = parent->CreateSubComponent("b", {{"k2", "7"}});
    // A grandchild, so the test covers tags that travel two levels down, both at creation and
    // later.
    auto subsub = sub->CreateSubComponent("c");
    auto child = parent->CreateChild("other");
    EXPECT_EQ(sub->name(), "a.b");
    EXPECT_EQ(subsub->name(), "a.b.c");
    EXPECT_EQ(child->name(), "other");
    EXPECT_THAT(sub->tags(), ElementsAre(Pair("k1", "123"), Pair("k2", "7")));

    parent->AddTag({"x", "y"});
    EXPECT_THAT(parent->tags(), ElementsAre(Pair("k1", "123"), Pair("x", "y")));
    // A late tag is appended after the tags the child already has, so "x" follows the child's own
    // "k2" instead of joining the inherited "k1".
    EXPECT_THAT(sub->tags(), ElementsAre(Pair("k1", "123"), Pair("k2", "7"), Pair("x", "y")));
    EXPECT_THAT(subsub->tags(), ElementsAre(Pair("k1", "123"), Pair("k2", "7"), Pair("x", "y")));
    EXPECT_THAT(child->tags(), ElementsAre(Pair("k1", "123"), Pair("x", "y")));
}

TEST_F(LogComponentTest, ChildLevelComesFromRulesAndDeadChildrenArePruned) {
    // The pattern needs a dot after the "a", so it matches "a.b" but not the parent "a", which
    // stays at Info.
    logger->SetLevelRules({LevelRule("a\\..*", "debug")});
    auto parent = logger->GetComponent("a");
    auto child = parent->CreateSubComponent("b");
    EXPECT_EQ(parent->level(), LogLevel::Info);
    EXPECT_EQ(child->level(), LogLevel::Debug);
    // Gives up the last strong reference, which takes the component out of the logger and leaves
    // the parent alone in the count.
    child.reset();
    EXPECT_EQ(logger->ComponentCount(), 1u);
    parent->AddTag({"x", "y"});  // must not touch the released child
    EXPECT_THAT(parent->tags(), ElementsAre(Pair("x", "y")));
}

TEST_F(LogComponentTest, ChildrenThatDiedAreDroppedWhenANewOneIsMade) {
    auto parent = logger->GetComponent("a");
    // Makes one child before the measurement, so that memory allocated on first use counts towards
    // the baseline.
    parent->CreateChild("warm-up");
    const size_t before = testing::HeapBytesInUse();
    // Each returned pointer is dropped at once, so every round finds the previous child expired
    // and can prune it.
    for (int i = 0; i < 100000; ++i) parent->CreateChild("stats_json");
    // Kept, they would take some 5 MB.
    EXPECT_LT(testing::HeapBytesInUse(), before + 64 * 1024);
    EXPECT_EQ(logger->ComponentCount(), 1u);
}

struct HexCase {
    const char* label;
    std::vector<uint8_t> bytes;
    // One expected entry per line of the dump; an empty list means that nothing is logged at all.
    std::vector<std::string> lines;
};
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.label; }

class HexDumpTest : public LogComponentTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexDumpTest, Lines) {
    auto log = logger->GetComponent("main");
    log->LogHexDump(LogLevel::Info, GetParam().bytes.data(), GetParam().bytes.size());
    EXPECT_EQ(Texts(), GetParam().lines);
}

// Consecutive byte values from `first`, wrapping after 0xFF.
std::vector<uint8_t> Counting(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The lengths sit around the line size of 16. Seventeen bytes from 0x30 fill one line up to 0x3F
// and leave 0x40 for a second at offset 0x10, while exactly sixteen must not produce an empty
// second line.
INSTANTIATE_TEST_SUITE_P(
    Buffers, HexDumpTest,
    ::testing::Values(
        HexCase{"Empty", {}, {}},
        HexCase{"ShortLineWithUnprintables", {0x41, 0x0A, 0x42}, {"00000 41 0A 42 A.B"}},
        HexCase{"SpaceAndDelAreUnprintable", {0x20, 0x7E, 0x7F, 0x21}, {"00000 20 7E 7F 21 .~.!"}},
        HexCase{"SeventeenBytes",
                Counting(17, 0x30),
                {"00000 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?", "00010 40 @"}},
        HexCase{"ExactlyOneLine",
                Counting(16, 0x61),
                {"00000 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 abcdefghijklmnop"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Without a level rule the component stands at Info, so the Debug lines of the dump are dropped.
TEST_F(LogComponentTest, HexDumpBelowLevelLogsNothing) {
    auto log = logger->GetComponent("main");
    const uint8_t bytes[] = {1, 2, 3};
    log->LogHexDump(LogLevel::Debug, bytes, sizeof bytes);
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace vopa
