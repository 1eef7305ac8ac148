/*
 * Runs InitLogging once against a temporary folder and reads back what lands on disk. The fixture
 * points LOCALAPPDATA at that folder; the test puts a rule file where the log folder will be, logs
 * through two components and flushes before it reads the daily file. The logger and the
 * application name are process-wide, so the fixture resets them afterwards.
 */
#include "base/logging/init_logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/files/file_info.h"
#include "base/files/make_directories.h"
#include "base/logging/log.h"
#include "base/logging/log_directory.h"
#include "base/logging/log_dispatcher.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using platform::testing::ReadWholeFile;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

class InitLoggingTest : public ::testing::Test {
protected:
    ~InitLoggingTest() override {
        // Flushed while the sinks are still installed and the temporary folder exists, as the
        // members go only after this body.
        LogDispatcher::Flush();
        Logger::Instance()->SetSinks({});
        Logger::Instance()->SetLevelRules({Logger::LevelRule("init_test.*", "info")});
        Logger::Instance()->SetLevelRules({});
        SetApplicationName(previousName_);
    }

    std::vector<std::string> LogFileNames() const {
        std::vector<std::string> names;
        for (const auto& file : ListFiles(folder_, "", ".log")) names.push_back(file.name);
        return names;
    }

    const std::string previousName_ = ApplicationName();
    // Declared before the two members that use its path, and so destroyed after them.
    const ScopedTempDir dir_;
    const ScopedEnvironment localAppData_{"LOCALAPPDATA", dir_.path()};
    const std::string folder_ = dir_.Child("Vopa Desktop/Client/Logs");
};

TEST_F(InitLoggingTest, WritesTheDailyFileAndTakesUpTheRuleFileBesideIt) {
    ASSERT_TRUE(MakeDirectories(folder_, 7));
    const std::string config = folder_ + "/ViewerLogger.cfg";
    {
        // The unnamed stream closes at the end of this statement, so the rules are on disk when
        // InitLogging reads them.
        std::ofstream(config) << R"([{"regex": "init_test\\.quiet", "level": "warn"}])";
    }

    InitLogging("Client", "Viewer");
    EXPECT_EQ(ApplicationName(), "Client");
    const auto loud = Logger::Instance()->GetComponent("init_test.loud");
    const auto quiet = Logger::Instance()->GetComponent("init_test.quiet");
    VOPA_LOG_INFO(loud, "Client started: {}", 42);
    VOPA_LOG_INFO(quiet, "not written: the rule file puts this component at WARN");
    VOPA_LOG_WARN(quiet, "written at WARN");
    LogDispatcher::Flush();

    const auto names = LogFileNames();
    ASSERT_THAT(names, ElementsAre(MatchesRegex(R"(Viewer_[0-9]{4}_[0-9]{2}_[0-9]{2}\.log)")));
    const std::string pid = std::to_string(getpid());
    const std::string header = R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} )" + pid + ":[0-9]+ ";
    // The pattern has to match the whole file, so a line from the INFO call on the quiet component
    // would fail it.
    EXPECT_THAT(ReadWholeFile(folder_ + "/" + names[0]),
                MatchesRegex(header + R"(INFO \[init_test\.loud\] Client started: 42)" + "\r\n" + header +
                             R"(WARN \[init_test\.quiet\] written at WARN)" + "\r\n"));
}

}  // namespace
}  // namespace vopa
