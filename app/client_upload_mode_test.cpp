// The client program's upload copy against the test crash service.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

extern char** environ;

namespace {

using vopa::platform::testing::LineProcess;
using vopa::platform::testing::ReadWholeFile;
using vopa::platform::testing::ScopedEnvironment;
using vopa::platform::testing::ScopedTempDir;

constexpr auto kBound = std::chrono::seconds(30);

// Runs the client to its end (bounded); its exit code, or -1.
int RunClient(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {VOPA_CLIENT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ClientUploadModeTest : public ::testing::Test {
protected:
    ClientUploadModeTest()
        : leakCheck_("ASAN_OPTIONS", ClientSanitizerOptions()),
          appData_("LOCALAPPDATA", temp_.Child("appdata")),
          config_("XDG_CONFIG_HOME", temp_.Child("config")),
          service_({"/usr/bin/python3", CRASH_SERVICE_DIR "/crash_service/__main__.py", "--record",
                    temp_.Child("requests.jsonl"), "--script", temp_.WriteFile("script.json", R"([{"status": 200}])")}) {
        const auto line = service_.ReadLine(std::chrono::seconds(10));
        if (line && line->rfind("listening ", 0) == 0) {
            address_.emplace("VOPA_CRASH_ADDR", "http://127.0.0.1:" + line->substr(10));
        }
        std::filesystem::create_directories(dumps_);
    }
    ~ClientUploadModeTest() override { service_.Terminate(); }

    std::string Dump(const std::string& name) {
        const std::string path = dumps_ + "/" + name + ".dmp";
        std::ofstream(path) << "MDMP";
        return path;
    }
    int Requests() const {
        const std::string record = ReadWholeFile(temp_.Child("requests.jsonl"));
        return static_cast<int>(std::count(record.begin(), record.end(), '\n'));
    }
    std::string ViewerLog() const {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(logs_)) {
            if (entry.is_regular_file()) text += ReadWholeFile(entry.path());
        }
        return text;
    }

    // The client is a sanitizer build, and a Qt GUI program leaves libdbus
    // and sanitizer-runtime buffers at exit whose stacks cannot always be
    // told apart from ours: leaks are checked in the libraries' own tests.
    static std::string ClientSanitizerOptions() { return "detect_leaks=0:abort_on_error=1"; }

    ScopedTempDir temp_;
    ScopedEnvironment leakCheck_;
    ScopedEnvironment appData_;
    ScopedEnvironment config_;
    LineProcess service_;
    std::optional<ScopedEnvironment> address_;
    std::string logs_ = temp_.Child("appdata") + "/Vopa Desktop/Client/Logs";
    std::string dumps_ = logs_ + "/crashdumps";
};

TEST_F(ClientUploadModeTest, UploadCopySendsTheStoredDumpsAndQuits) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    const std::string dump = Dump("0a1b2c3d-0000-4000-8000-000000000001");
    EXPECT_EQ(RunClient({"--crashreport"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_EQ(Requests(), 1);
}

TEST_F(ClientUploadModeTest, UploadCopyWithNothingToSendQuitsAfterSayingSo) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    EXPECT_EQ(RunClient({"--crashreport"}), 0);
    EXPECT_EQ(Requests(), 0);
    EXPECT_NE(ViewerLog().find("Found 0 crash reports"), std::string::npos);
}

TEST_F(ClientUploadModeTest, NormalStartStartsOneUploadCopy) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    const std::string dump = Dump("0a1b2c3d-0000-4000-8000-000000000002");
    EXPECT_EQ(RunClient({}), 0);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::filesystem::exists(dump) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(std::filesystem::exists(dump));
    // The copy quits a second after its pass; then the log says it once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string log = ViewerLog();
    size_t starts = 0;
    for (size_t at = log.find("Uploading crash reports..."); at != std::string::npos;
         at = log.find("Uploading crash reports...", at + 1)) {
        ++starts;
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(Requests(), 1);
}

}  // namespace
