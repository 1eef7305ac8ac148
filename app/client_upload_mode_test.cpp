// The client program against the test crash service: its upload copy, and
// a normal start whose main window is found and closed with real input.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contacts/preferences.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

extern char** environ;

namespace {

using vopa::platform::testing::LineProcess;
using vopa::platform::testing::ReadWholeFile;
using vopa::platform::testing::ScopedEnvironment;
using vopa::platform::testing::ScopedTempDir;

constexpr auto kBound = std::chrono::seconds(30);

// The visible windows of process `pid`, waited for up to the bound when `wait`.
std::vector<std::string> ClientWindows(pid_t pid, bool wait) {
    std::vector<std::string> command = {"timeout", "30", "xdotool", "search"};
    if (wait) command.push_back("--sync");
    for (const char* arg : {"--onlyvisible", "--pid"}) command.push_back(arg);
    command.push_back(std::to_string(pid));
    for (const char* arg : {"--name", "^Vopa Desktop$"}) command.push_back(arg);
    const auto result = vopa::platform::testing::RunProgram(command);
    std::vector<std::string> windows;
    if (!result) return windows;
    size_t start = 0;
    for (size_t end; (end = result->output.find('\n', start)) != std::string::npos; start = end + 1) {
        windows.push_back(result->output.substr(start, end - start));
    }
    return windows;
}

// Waits for the main window and presses Ctrl+Q (Exit) in it.
void ExitThroughTheWindow(pid_t pid) {
    const std::vector<std::string> windows = ClientWindows(pid, true);
    ASSERT_FALSE(windows.empty()) << "no main window";
    vopa::platform::testing::RunProgram({"xdotool", "windowfocus", "--sync", windows.front(), "key", "ctrl+q"});
}

// Runs the client to its end (bounded), doing `whileRunning` with its
// process id first; its exit code, or -1.
int RunClient(const std::vector<std::string>& arguments, const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> args = {VOPA_CLIENT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (whileRunning) whileRunning(pid);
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
        : display_("DISPLAY", xServer_.display()),
          leakCheck_("ASAN_OPTIONS", ClientSanitizerOptions()),
          appData_("LOCALAPPDATA", temp_.Child("appdata")),
          config_("XDG_CONFIG_HOME", temp_.Child("config")),
          data_("XDG_DATA_HOME", temp_.Child("data")),
          // A client of its own, never a second instance of another test's.
          runtime_("XDG_RUNTIME_DIR", temp_.path()),
          // The Connect service at a closed port of this machine.
          serviceAddress_("VOPA_SERVICE_ADDR", std::string("127.0.0.1:1")),
          service_({"/usr/bin/python3", CRASH_SERVICE_DIR "/crash_service/__main__.py", "--record",
                    temp_.Child("requests.jsonl"), "--script", temp_.WriteFile("script.json", R"([{"status": 200}])")}) {
        const auto line = service_.ReadLine(std::chrono::seconds(10));
        if (line && line->rfind("listening ", 0) == 0) {
            address_.emplace("VOPA_CRASH_ADDR", "http://127.0.0.1:" + line->substr(10));
        }
        std::filesystem::create_directories(dumps_);
    }
    ~ClientUploadModeTest() override { service_.Terminate(); }
    void SetUp() override { ASSERT_TRUE(xServer_.ok()) << "Xvfb did not start"; }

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

    // The client's windows and the keys sent to them on an X server of the
    // test's own: on a shared one another test's window can take the focus.
    vopa::platform::testing::PrivateXServer xServer_;
    ScopedEnvironment display_;
    ScopedTempDir temp_;
    ScopedEnvironment leakCheck_;
    ScopedEnvironment appData_;
    ScopedEnvironment config_;
    ScopedEnvironment data_;
    ScopedEnvironment runtime_;
    ScopedEnvironment serviceAddress_;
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
    EXPECT_EQ(RunClient({}, ExitThroughTheWindow), 0);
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

// A crash of the running client: its handler writes a dump and starts a new
// copy, which posts the dump and removes it.
TEST_F(ClientUploadModeTest, ACrashOfTheRunningClientIsPostedByTheCopyItStarts) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    bool shown = false;
    EXPECT_EQ(RunClient({}, [&](pid_t pid) {
                  shown = !ClientWindows(pid, true).empty();
                  kill(pid, SIGSEGV);
              }),
              -1)
        << "the client did not end by its signal";
    EXPECT_TRUE(shown);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    const auto dumpsLeft = [&] { return !std::filesystem::is_empty(dumps_); };
    while ((Requests() == 0 || dumpsLeft()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Requests(), 1);
    EXPECT_FALSE(dumpsLeft());
    // The minidump's "MDMP" signature, base64 in the posted document.
    EXPECT_NE(ReadWholeFile(temp_.Child("requests.jsonl")).find("TURNU"), std::string::npos);
}

using ClientProgramTest = ClientUploadModeTest;

TEST_F(ClientProgramTest, ANormalStartShowsTheMainWindowUntilExit) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    bool shown = false;
    EXPECT_EQ(RunClient({}, [&](pid_t pid) {
                  shown = !ClientWindows(pid, true).empty();
                  ExitThroughTheWindow(pid);
              }),
              0);
    EXPECT_TRUE(shown);
}

TEST_F(ClientProgramTest, TheUploadCopyShowsNoWindow) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    std::vector<std::string> windows;
    EXPECT_EQ(RunClient({"--crashreport"}, [&](pid_t pid) { windows = ClientWindows(pid, false); }), 0);
    EXPECT_TRUE(windows.empty());
}

TEST_F(ClientProgramTest, AnUnknownOptionEndsWithAFailure) {
    const int code = RunClient({"--no-such-option"});
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
}

TEST_F(ClientProgramTest, TheInstallIdIsMadeOnceAndKept) {
    ASSERT_TRUE(address_) << "the crash service did not start";
    ASSERT_EQ(RunClient({}, ExitThroughTheWindow), 0);
    const std::string first = vopa::Preferences().GetCrashReporterId();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef-"), std::string::npos) << first;
    ASSERT_EQ(RunClient({}, ExitThroughTheWindow), 0);
    EXPECT_EQ(vopa::Preferences().GetCrashReporterId(), first);
}

}  // namespace
