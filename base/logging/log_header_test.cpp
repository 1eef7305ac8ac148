/*
 * Pins down the text that Logger::FormatHeader puts before a message. MakeEntry builds an entry by
 * hand, without the logger or its pool, and Header formats it into a fresh LogMessage and returns
 * the result as a string. The header shows local time, so each test sets a time zone before it
 * formats.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/scoped_time_zone.h"

namespace vopa {
namespace {

using testing::ScopedTimeZone;

std::string Header(const LogEntry& entry) {
    LogMessage writer;
    Logger::FormatHeader(writer, entry);
    return {writer.data(), writer.size()};
}

// The thread id is fixed so that it can stand in the expected text; the message stays empty
// because the header does not read it.
LogEntry MakeEntry(TimeVal time, int32_t level, std::string component, LogTags tags = {}) {
    LogEntry entry;
    entry.time = time;
    entry.level = level;
    entry.component = std::move(component);
    entry.tags = std::move(tags);
    entry.threadId = 7388;
    return entry;
}

// 2024-03-05 14:07:09.042999 UTC.
constexpr TimeVal kTime{1709647629, 42999};

// The formatter writes the real process id, which differs from run to run, so the expected text is
// built from it.
const std::string kPid = std::to_string(getpid());

TEST(FormatHeaderTest, WritesLocalTimeToTheMillisecondProcessThreadLevelAndComponent) {
    const ScopedTimeZone utc("UTC0");
    // 42999 microseconds are cut to 042 milliseconds, not rounded to 043.
    EXPECT_EQ(Header(MakeEntry(kTime, LogLevel::Info, "main")), "2024-03-05 14:07:09:042 " + kPid + ":7388 INFO [main] ");
}

TEST(FormatHeaderTest, FollowsTheLocalTimeZoneAcrossMidnight) {
    // Eleven hours ahead of UTC: already the next day.
    const ScopedTimeZone ahead("XYZ-11");
    // In a POSIX zone string the offset counts westwards, so -11 lies east of UTC and 14:07
    // becomes 01:07.
    EXPECT_EQ(Header(MakeEntry(kTime, LogLevel::Warn, "main")), "2024-03-06 01:07:09:042 " + kPid + ":7388 WARN [main] ");
    const ScopedTimeZone summer("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2024-07-01 12:03:04.056789 UTC is 14:03 in summer time.
    EXPECT_EQ(Header(MakeEntry(TimeVal{1719835384, 56789}, LogLevel::Error, "rdsess")),
              "2024-07-01 14:03:04:056 " + kPid + ":7388 ERROR [rdsess] ");
}

TEST(FormatHeaderTest, WritesTagValuesInOrderWithoutKeys) {
    const ScopedTimeZone utc("UTC0");
    const auto header = Header(MakeEntry(kTime, LogLevel::Info, "main", {{"sessid", "4711"}, {"cid", "2"}}));
    EXPECT_TRUE(header.ends_with(" INFO [main 4711 2] ")) << header;
}

struct LevelNameCase {
    int32_t level;
    const char* name;
};
void PrintTo(const LevelNameCase& c, std::ostream* out) { *out << c.name; }

class FormatHeaderLevelTest : public ::testing::TestWithParam<LevelNameCase> {};

TEST_P(FormatHeaderLevelTest, NamesTheLevel) {
    const ScopedTimeZone utc("UTC0");
    const auto header = Header(MakeEntry(kTime, GetParam().level, "c"));
    EXPECT_TRUE(header.ends_with(std::string(" ") + GetParam().name + " [c] ")) << header;
}

// 41 lies between INFO and WARN and must not take a neighbour's name. The names also become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, FormatHeaderLevelTest,
                         ::testing::Values(LevelNameCase{10, "SENSITIVE"}, LevelNameCase{20, "TRACE"},
                                           LevelNameCase{30, "DEBUG"}, LevelNameCase{255, "OFF"},
                                           LevelNameCase{256, "ALWAYSLOG"}, LevelNameCase{41, "UNKNOWN"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa
