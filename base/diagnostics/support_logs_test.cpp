/*
 * Checks the support text in two ways. The first fixture passes its own folders and account name
 * and can therefore compare the text in full. The second calls the form without arguments,
 * steering it through the application name and LOCALAPPDATA, and compares only the parts that do
 * not depend on the machine.
 */
#include "base/diagnostics/support_logs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/diagnostics/log_anonymizer.h"
#include "base/logging/log_directory.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

class CollectSupportLogsTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the paths in folders_ are ready to
    // use.
    CollectSupportLogsTest() {
        std::filesystem::create_directories(folders_.user);
        std::filesystem::create_directories(folders_.service);
    }

    const ScopedTempDir dir_;
    // The service path runs through "Program/..", so Program itself must exist for it to resolve;
    // create_directories makes it on the way.
    const SupportLogFolders folders_{dir_.Child("Vopa Desktop/Client/Logs"), dir_.Child("Program/../Logs")};
};

TEST_F(CollectSupportLogsTest, PutsAgentServiceAndViewerInOrderUnderTheirHeaders) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log", "viewer line\n");
    dir_.WriteFile("Vopa Desktop/Client/Logs/Agent_2024_03_05.log", "agent line\n");
    dir_.WriteFile("Program/../Logs/Service_2024_03_05.log", "service line\n");
    // Each section ends in three line breaks here: one from the log line itself and two added
    // after the text.
    EXPECT_EQ(CollectSupportLogs(folders_, ""),
              "---Agent Log---\n\nagent line\n\n\n"
              "---Service Logs---\n\nservice line\n\n\n"
              "---Viewer Logs---\n\nviewer line\n\n\n");
}

// The agent and service folders hold no matching file, while the viewer log exists with zero
// bytes, so its header must not appear. "Not available" has no line break of its own, hence two at
// the end instead of three.
TEST_F(CollectSupportLogsTest, AMissingLogIsNotAvailableAndAnEmptyOneLeftOut) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log", "");
    EXPECT_EQ(CollectSupportLogs(folders_, ""),
              "---Agent Log---\n\nNot available\n\n"
              "---Service Logs---\n\nNot available\n\n");
}

// One line holds the account name, an IPv4 address and an e-mail address that itself begins with
// the account name. The address must come out as the plain placeholder, with no trace of a
// separate account replacement.
TEST_F(CollectSupportLogsTest, AnonymisesTheWholeText) {
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log",
                   "config /home/alice/.config from 10.0.0.7 for alice@example.org\n");
    EXPECT_EQ(CollectSupportLogs(folders_, "alice"),
              "---Agent Log---\n\nNot available\n\n"
              "---Service Logs---\n\nNot available\n\n"
              "---Viewer Logs---\n\nconfig /home/USER/.config from xx.xx.xx.xx for " +
                  std::string(LogAnonymizer::kEmailPlaceholder) + "\n\n\n");
}

// The form without arguments finds the per-user logs under LOCALAPPDATA; the
// service logs beside the test program are whatever is there.
class CollectOwnSupportLogsTest : public ::testing::Test {
protected:
    CollectOwnSupportLogsTest() {
        // Gives the process the name that the folder created below is built with.
        SetApplicationName("Client");
        std::filesystem::create_directories(dir_.Child("Vopa Desktop/Client/Logs"));
    }
    ~CollectOwnSupportLogsTest() override { SetApplicationName(previousName_); }

    // Initialized before the constructor body sets the new name, so it holds the old one for the
    // destructor to restore.
    const std::string previousName_ = ApplicationName();
    const ScopedTempDir dir_;
    const ScopedEnvironment localAppData_{"LOCALAPPDATA", dir_.path()};
};

TEST_F(CollectOwnSupportLogsTest, ReadsThisProgramsLogsAndHidesTheRunningAccount) {
    // The expected name is looked up here from the effective user id, without the code under test.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    dir_.WriteFile("Vopa Desktop/Client/Logs/Agent_2024_03_05.log", "agent line\n");
    dir_.WriteFile("Vopa Desktop/Client/Logs/Viewer_2024_03_05.log",
                   "profile /home/" + std::string(user->pw_name) + "/.config\n");

    const std::string text = CollectSupportLogs();
    // Only the start and the end are compared, because the service text between them varies.
    EXPECT_THAT(text, StartsWith("---Agent Log---\n\nagent line\n\n\n---Service Logs---\n\n"));
    EXPECT_THAT(text, EndsWith("---Viewer Logs---\n\nprofile /home/USER/.config\n\n\n"));
}

}  // namespace
}  // namespace vopa
