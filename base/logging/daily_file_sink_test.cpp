/*
 * Drives the sink against real files in a temporary directory with a clock that the tests move by
 * hand. The clock and the entries share now_, so moving it changes both the sink's day and the
 * time stamped on entries made afterwards. The pruning fixture builds on the basic one and adds
 * old files with set modification times.
 */
#include "base/logging/daily_file_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/logging/log_level.h"
#include "base/logging/logger.h"
#include "base/testing/scoped_time_zone.h"
#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::UnorderedElementsAreArray;
using platform::testing::FileNames;
using platform::testing::ModeOf;
using platform::testing::ReadWholeFile;
using platform::testing::ScopedTempDir;
using platform::testing::SetModified;
using testing::ScopedTimeZone;

// 2024-03-05 12:00:00 UTC.
constexpr int64_t kMarch5Noon = 1709640000;
constexpr int64_t kDay = 24 * 60 * 60;

class DailyFileSinkTest : public ::testing::Test {
protected:
    std::unique_ptr<DailyFileSink> MakeSink(int maxFiles = 7) {
        // The clock reads now_ through this at each call, so a test can change the time after
        // making the sink, and the sink must not be used after the fixture is gone. The sets 7 and
        // 3 stand for 0700 and 0600.
        return std::make_unique<DailyFileSink>(folder_, "Viewer", "log", maxFiles, 7, 3, [this] { return now_; });
    }

    LogEntry Entry(const std::string& text, int32_t level = LogLevel::Info) const {
        LogEntry entry;
        entry.level = level;
        entry.component = "main";
        entry.threadId = 42;
        entry.time = now_;
        entry.message.append(std::string_view(text));
        return entry;
    }

    // Takes the header from the same FormatHeader the sink uses, so these tests check the order
    // and line end, not the header's layout.
    static std::string Line(const LogEntry& entry) {
        LogMessage header;
        Logger::FormatHeader(header, entry);
        return std::string(header.data(), header.size()) + std::string(entry.Text()) + "\r\n";
    }

    std::string File(const std::string& name) const { return folder_ + "/" + name; }

    // File names follow the local date, so the zone is fixed to keep them the same on each
    // machine.
    const ScopedTimeZone utc_{"UTC0"};
    const ScopedTempDir dir_;
    // Initialised from dir_, which therefore has to be declared before it. None of its three
    // levels exists at first.
    const std::string folder_ = dir_.Child("Vopa Desktop/Client/logs");
    TimeVal now_{kMarch5Noon, 250000};
};

TEST_F(DailyFileSinkTest, FirstLineMakesTheFolderAndTheDayFileOwnerOnly) {
    auto sink = MakeSink();
    const auto first = Entry("Started");
    sink->Log(first);
    // Braces and UTF-8 bytes in the text must reach the file unchanged.
    const auto second = Entry("BAD LOG ENTRY: {} \xC3\xBC", LogLevel::Always);
    sink->Log(second);

    const std::string path = File("Viewer_2024_03_05.log");
    EXPECT_EQ(ReadWholeFile(path), Line(first) + Line(second));
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir_.Child("Vopa Desktop")) & 077, 0u);
}

TEST_F(DailyFileSinkTest, SensitiveEntriesAreNeverWrittenAndOpenNothing) {
    auto sink = MakeSink();
    sink->Log(Entry("password=hunter2", LogLevel::Sensitive));
    EXPECT_FALSE(std::filesystem::exists(folder_));

    const auto info = Entry("visible");
    sink->Log(info);
    // Moves to 6 March, where a sensitive entry must not start the new day's file.
    now_.seconds += kDay;
    sink->Log(Entry("password=hunter2", LogLevel::Sensitive));
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), Line(info));
    EXPECT_FALSE(std::filesystem::exists(File("Viewer_2024_03_06.log")));
}

TEST_F(DailyFileSinkTest, ANewDayGoesIntoANewFileEvenForEntriesMadeTheDayBefore) {
    auto sink = MakeSink();
    now_ = TimeVal{kMarch5Noon + 12 * 60 * 60 - 1, 900000};  // 23:59:59.9
    const auto beforeMidnight = Entry("before");
    sink->Log(beforeMidnight);
    // Made while now_ is still 23:59:59.9, logged after it moves: the clock picks the file, the
    // line keeps the entry's own time.
    const auto queuedOverMidnight = Entry("queued");
    now_ = TimeVal{kMarch5Noon + 12 * 60 * 60, 100000};  // 00:00:00.1 next day
    sink->Log(queuedOverMidnight);

    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), Line(beforeMidnight));
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_06.log")), Line(queuedOverMidnight));
}

TEST_F(DailyFileSinkTest, ADayChangeFollowsTheLocalTimeZone) {
    // POSIX zone offsets count westwards, so -13 means 13 hours ahead of UTC.
    const ScopedTimeZone ahead("XYZ-13");  // 01:00 of the next day at UTC noon
    auto sink = MakeSink();
    sink->Log(Entry("x"));
    EXPECT_TRUE(std::filesystem::exists(File("Viewer_2024_03_06.log")));
}

// Ten matching files, today's among them, one with its prefix in other
// letter case, plus files of other names that pruning must not touch.
class DailyFileSinkPruneTest : public DailyFileSinkTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_);
        for (int day = 1; day <= 9; ++day) {
            const std::string name = (day == 2 ? "viewer" : "Viewer") + std::string("_2024_02_0") +
                                     std::to_string(day) + (day == 3 ? ".LOG" : ".log");
            old_.push_back(name);
            dir_.WriteFile("Vopa Desktop/Client/logs/" + name, "old\n");
            // Day 1 gets noon minus nine days, day 9 noon minus one, so the names run from oldest
            // to newest.
            SetModified(File(name), kMarch5Noon - (10 - day) * kDay);
        }
        dir_.WriteFile("Vopa Desktop/Client/logs/Viewer_2024_03_05.log", "earlier today\n");
        dir_.WriteFile("Vopa Desktop/Client/logs/Other_2020_01_01.log");
        dir_.WriteFile("Vopa Desktop/Client/logs/Viewer_2020_01_01.txt");
        // Oldest of all by time, so these would go first if pruning ignored prefix or extension.
        SetModified(File("Other_2020_01_01.log"), 0);
        SetModified(File("Viewer_2020_01_01.txt"), 0);
    }

    // The keptOld newest old files, today's and the two unrelated ones; Expected(6) holds days 4
    // to 9.
    std::vector<std::string> Expected(std::size_t keptOld) const {
        std::vector<std::string> names(old_.end() - static_cast<std::ptrdiff_t>(keptOld), old_.end());
        names.insert(names.end(), {"Viewer_2024_03_05.log", "Other_2020_01_01.log", "Viewer_2020_01_01.txt"});
        return names;
    }

    std::vector<std::string> old_;  // oldest first
};

TEST_F(DailyFileSinkPruneTest, TheFirstLineKeepsTheNewestSevenFiles) {
    SetModified(File("Viewer_2024_03_05.log"), kMarch5Noon);
    auto sink = MakeSink(7);
    const auto entry = Entry("Started");
    sink->Log(entry);
    // Ten files match; today's and six old ones make seven, so days 1 to 3 go, odd letter case
    // included.
    EXPECT_THAT(FileNames(folder_), UnorderedElementsAreArray(Expected(6)));
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), "earlier today\n" + Line(entry));
}

TEST_F(DailyFileSinkPruneTest, TheOpenFileStaysEvenWhenItLooksOldest) {
    // Pruning runs before the first write, so the file still has this time when the files are
    // sorted.
    SetModified(File("Viewer_2024_03_05.log"), 1);
    auto sink = MakeSink(7);
    const auto entry = Entry("Started");
    sink->Log(entry);
    EXPECT_THAT(FileNames(folder_), UnorderedElementsAreArray(Expected(6)));
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), "earlier today\n" + Line(entry));
}

TEST_F(DailyFileSinkPruneTest, PrunesOnlyWhenTheDayChanges) {
    SetModified(File("Viewer_2024_03_05.log"), kMarch5Noon);
    auto sink = MakeSink(7);
    sink->Log(Entry("first"));
    dir_.WriteFile("Vopa Desktop/Client/logs/Viewer_extra.log");
    SetModified(File("Viewer_extra.log"), 2);
    sink->Log(Entry("same day"));
    EXPECT_TRUE(std::filesystem::exists(File("Viewer_extra.log")));

    now_.seconds += kDay;
    sink->Log(Entry("next day"));
    EXPECT_FALSE(std::filesystem::exists(File("Viewer_extra.log")));
    // Seven matching files, the new day's among them, and the two unrelated ones.
    EXPECT_EQ(FileNames(folder_).size(), 7u + 2u);
}

TEST_F(DailyFileSinkTest, AFolderRemovedWhileRunningIsMadeAgain) {
    auto sink = MakeSink();
    sink->Log(Entry("before"));
    std::filesystem::remove_all(dir_.Child("Vopa Desktop"));

    // Within the same second the sink has not looked yet; in the next it has.
    sink->Log(Entry("same second"));
    // The first entry already used up this second's look, so the second one went into the deleted
    // file and is lost.
    now_.seconds += 1;
    const auto after = Entry("after");
    sink->Log(after);
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), Line(after));
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(File("Viewer_2024_03_05.log")), 0600u);
}

TEST_F(DailyFileSinkTest, AFileWhereTheFolderBelongsDropsEntriesUntilItIsGone) {
    std::filesystem::create_directories(dir_.Child("Vopa Desktop/Client"));
    dir_.WriteFile("Vopa Desktop/Client/logs", "not a folder");
    auto sink = MakeSink();
    sink->Log(Entry("lost"));
    sink->Log(Entry("lost too"));
    EXPECT_EQ(ReadWholeFile(folder_), "not a folder");

    std::filesystem::remove(folder_);
    const auto later = Entry("later");
    // With no file open the sink tries Open for each entry it would write, so this works within
    // the same second.
    sink->Log(later);
    EXPECT_EQ(ReadWholeFile(File("Viewer_2024_03_05.log")), Line(later));
}

}  // namespace
}  // namespace vopa
