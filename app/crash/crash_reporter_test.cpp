#include "app/crash/crash_reporter.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ReadWholeFile;
using platform::testing::ScopedTempDir;

constexpr int kHung = -1;
constexpr int kCrashed = -2;

// Runs the helper to its end (bounded): its exit code, kCrashed when it did
// not exit by itself (under a sanitizer the sanitizer ends it after our
// handler), or kHung.
int RunHelper(const std::string& mode, const std::string& relaunch) {
    const pid_t child = fork();
    if (child == 0) {
        execl(CRASH_REPORTER_HELPER, CRASH_REPORTER_HELPER, mode.c_str(), relaunch.c_str(), nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return kHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return exitedNormally ? 0 : kCrashed;
}

class CrashReporterTest : public ::testing::Test {
protected:
    CrashReporterTest() : appData_("LOCALAPPDATA", folder_.Child("appdata")) {
        stub_ = folder_.WriteFile("upload-stub.sh", "#!/bin/sh\necho \"$@\" >> \"$0.starts\"\n");
        chmod(stub_.c_str(), 0700);
    }

    std::vector<std::filesystem::path> Dumps() const {
        std::vector<std::filesystem::path> dumps;
        const std::filesystem::path folder = folder_.Child("appdata") + "/Vopa Desktop/Viewer/Logs/crashdumps";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) dumps.push_back(entry.path());
        return dumps;
    }

    // The upload copy's starts, once they had time to happen.
    std::string Starts() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline && ReadWholeFile(stub_ + ".starts").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return ReadWholeFile(stub_ + ".starts");
    }

    ScopedTempDir folder_;
    platform::testing::ScopedEnvironment appData_;
    std::string stub_;
};

TEST_F(CrashReporterTest, CrashLeavesOneUuidNamedDumpAndStartsOneUploadCopy) {
    EXPECT_EQ(RunHelper("normal", stub_), kCrashed);
    const auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    static const std::regex uuidName("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\.dmp");
    EXPECT_TRUE(std::regex_match(dumps[0].filename().string(), uuidName)) << dumps[0];
    EXPECT_EQ(Starts(), "--crashreport\n");
}

TEST_F(CrashReporterTest, UploadCopyWritesItsDumpButStartsNoCopy) {
    EXPECT_EQ(RunHelper("upload", stub_), kCrashed);
    EXPECT_EQ(Dumps().size(), 1u);
    EXPECT_EQ(Starts(), "");
}

TEST_F(CrashReporterTest, RelaunchForUploadStartsTheCopyOnce) {
    EXPECT_EQ(RunHelper("relaunch", stub_), 0);
    EXPECT_EQ(Starts(), "--crashreport\n");
    EXPECT_TRUE(Dumps().empty());
}

}  // namespace
}  // namespace vopa
