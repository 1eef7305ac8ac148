/*
 * Runs the checker against a shell script in a temporary folder and reads back what the script was
 * given. Each start is a real process that ends by leaving one file, so the tests count files to
 * count runs and wait for them to appear. The six-hour interval, in contrast, passes on a manual
 * clock, so no test waits for it.
 */
#include "ui/shell/update_checker.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/instance_capture.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

using platform::testing::ScopedTempDir;
using platform::testing::WaitFor;

// A stand-in updater that writes its arguments, one a line, to a file of its
// own per run ("run.<pid>"), moved into place once complete.
class UpdateCheckerTest : public ::testing::Test {
protected:
    // The script writes to ".run.<pid>" and then renames it to "run.<pid>". Runs matches only the
    // second name, so a file it lists already holds all the arguments.
    std::string WriteStub(const std::string& name = "updater") {
        const std::string path = dir.WriteFile(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.path() +
                                                         "/.run.$$\" && mv \"" + dir.path() + "/.run.$$\" \"" +
                                                         dir.path() + "/run.$$\"\n");
        chmod(path.c_str(), 0700);
        return path;
    }
    UpdateChecker MakeChecker(const std::string& program) {
        // The lambda reads the fixture's field at each call, so a change to updateType also
        // reaches a checker that was made earlier.
        return UpdateChecker(program, "updates.example", [this] { return updateType; },
                             Logger::Instance()->GetComponent("update"), clock.AsClock());
    }
    std::vector<std::string> Runs() const {
        std::vector<std::string> runs;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // rfind with position 0 is a prefix test: it accepts "run.12" but not ".run.12" or the
            // script itself.
            if (entry.path().filename().string().rfind("run.", 0) == 0) runs.push_back(entry.path());
        }
        return runs;
    }
    // The arguments of the one run, once it has written them.
    std::optional<std::vector<std::string>> OnlyRunsArguments() const {
        // Check returns once the process is started, not when it has finished, hence the wait.
        // None is returned on a timeout and also when more than one run is found.
        if (!WaitFor([&] { return !Runs().empty(); })) return std::nullopt;
        const std::vector<std::string> runs = Runs();
        if (runs.size() != 1) return std::nullopt;
        std::ifstream in(runs.front());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ScopedTempDir dir;
    uint32_t updateType = 0;
    // Declared before the runner, which is constructed from it.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
};

TEST_F(UpdateCheckerTest, TheUpdaterGetsTheModeThenTheFeedOfTheUpdateType) {
    struct Case {
        bool silent;
        uint32_t updateType;
        std::vector<std::string> arguments;
    };
    const std::string regular = "https://updates.example/downloads/vdwin/client-win3.txt";
    const std::string beta = "https://updates.example/downloads/vdwin/client-win3-beta.txt";
    // An absent preference reads 0.
    const Case cases[] = {{true, 0, {"/silent", "-url", regular}},    {false, 0, {"/checknow", "-url", regular}},
                          {true, 1, {"/silent", "-url", beta}},       {false, 1, {"/checknow", "-url", beta}},
                          {false, 2, {"/checknow", "-url", regular}}, {true, 7, {"/silent", "-url", regular}}};
    const std::string stub = WriteStub();
    for (const Case& c : cases) {
        // Clears the previous case's file, since OnlyRunsArguments accepts exactly one.
        for (const std::string& run : Runs()) std::filesystem::remove(run);
        updateType = c.updateType;
        UpdateChecker checker = MakeChecker(stub);
        ASSERT_TRUE(checker.Check(c.silent));
        EXPECT_EQ(OnlyRunsArguments(), c.arguments) << c.silent << " " << c.updateType;
    }
}

TEST_F(UpdateCheckerTest, OnlyARegularExecutableFileAtThatPathRuns) {
    const std::string stub = WriteStub();
    std::filesystem::create_directory(dir.Child("folder"));
    // With its execute bit set the folder passes the access check, so only the regular-file test
    // can turn it down.
    chmod(dir.Child("folder").c_str(), 0700);
    const std::string plain = WriteStub("plain");
    // The same script without its execute bit, so here only the access check can fail.
    chmod(plain.c_str(), 0600);
    for (const std::string& program : {dir.Child("missing"), dir.Child("folder"), plain}) {
        // A fresh capture for each program, so that the count of one below covers a single Check.
        const testing::InstanceCapture capture;
        UpdateChecker checker = MakeChecker(program);
        EXPECT_FALSE(checker.Check(true)) << program;
        const auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << program;
        EXPECT_EQ(entries[0].text, "No updater to start at " + program);
    }
    // A run would have written by the time the real stub's run has.
    UpdateChecker checker = MakeChecker(stub);
    ASSERT_TRUE(checker.Check(true));
    ASSERT_TRUE(WaitFor([&] { return !Runs().empty(); }));
    EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(UpdateCheckerTest, EverySixHoursASilentCheckStartsAnotherUpdater) {
    UpdateChecker checker = MakeChecker(WriteStub());
    checker.StartSilentChecks(&runner);
    // One second short of the interval nothing may have started; the next second brings the first
    // run and six more hours the second.
    runner.RunFor(clock, TimeVal{6 * 60 * 60 - 1, 0});
    EXPECT_TRUE(Runs().empty());
    runner.RunFor(clock, TimeVal{1, 0});
    runner.RunFor(clock, TimeVal{6 * 60 * 60, 0});
    // The clock is manual but the two scripts are real processes, so their files still need real
    // time to appear.
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
    for (const std::string& run : Runs()) {
        std::ifstream in(run);
        std::string mode;
        std::getline(in, mode);
        EXPECT_EQ(mode, "/silent");
    }
}

}  // namespace
}  // namespace vopa
