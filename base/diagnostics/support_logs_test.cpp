#include "base/diagnostics/support_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/diagnostics/log_anonymizer.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ScopedTempDir;

class CollectSupportLogsTest : public ::testing::Test {
protected:
    CollectSupportLogsTest() {
        std::filesystem::create_directories(folders_.user);
        std::filesystem::create_directories(folders_.service);
    }

    const ScopedTempDir dir_;
    const SupportLogFolders folders_{dir_.Child("Vopa Desktop/Client/Logs"), dir_.Child("Program/../Logs")};
};

TEST_F(CollectSupportLogsTest, PutsAgentServiceAndViewerInOrderUnderTheirHeaders) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log", "viewer line\n");
    dir_.WriteFile("Vopa Desktop/Client/Logs/Agent_2024_03_05.log", "agent line\n");
    dir_.WriteFile("Program/../Logs/Service_2024_03_05.log", "service line\n");
    EXPECT_EQ(CollectSupportLogs(folders_, ""),
              "---Agent Log---\n\nagent line\n\n\n"
              "---Service Logs---\n\nservice line\n\n\n"
              "---Viewer Logs---\n\nviewer line\n\n\n");
}

TEST_F(CollectSupportLogsTest, AMissingLogIsNotAvailableAndAnEmptyOneLeftOut) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log", "");
    EXPECT_EQ(CollectSupportLogs(folders_, ""),
              "---Agent Log---\n\nNot available\n\n"
              "---Service Logs---\n\nNot available\n\n");
}

TEST_F(CollectSupportLogsTest, AnonymisesTheWholeText) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log",
                   "config /home/alice/.config from 10.0.0.7 for alice@example.org\n");
    EXPECT_EQ(CollectSupportLogs(folders_, "alice"),
              "---Agent Log---\n\nNot available\n\n"
              "---Service Logs---\n\nNot available\n\n"
              "---Viewer Logs---\n\nconfig /home/USER/.config from xx.xx.xx.xx for " +
                  std::string(LogAnonymizer::kEmailPlaceholder) + "\n\n\n");
}

}  // namespace
}  // namespace vopa
